/*
 * Imports a native scan file in one streamed pass and keeps its samples on disk. CScanFile hands
 * over each record in order; the navigation is stored, and a gain is fitted for each channel and
 * smoothed by one CAlongTrackGainFilter per channel. After the pass, every channel that did not
 * keep its own fit gets the file's mean floor. A CNativeBlockReader is then attached so the set's
 * cache can read samples back later through the CSampleFile opened at the start. That reader
 * compares each record's navigation with what the import stored, so a rewritten file is refused.
 */
#include "scan/io/native_import.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "scan/chunked_array.h"
#include "scan/io/file_block_reader.h"
#include "scan/io/sample_file.h"
#include "scan/io/scan_file.h"
#include "scan/line_gain.h"

namespace {

constexpr int kProgressEvery = 256;  // lines

class CNativeBlockReader final : public CFileBlockReader {
 public:
  CNativeBlockReader(std::unique_ptr<CSampleFile> file, const CScanFile& header,
                     const CChunkedArray<CScanLine>& lines)
      : CFileBlockReader(std::move(file), lines, static_cast<uint64_t>(header.RecordSize())),
        m_recordSize(static_cast<uint32_t>(header.RecordSize())),
        m_portCount(header.PortPresent() ? static_cast<uint32_t>(header.SamplesPerChannel()) : 0),
        m_starboardCount(header.StarboardPresent() ? static_cast<uint32_t>(header.SamplesPerChannel()) : 0) {}

  // Fetches count consecutive records with a single ReadAt into the block's buffer, then describes
  // each line as spans within that buffer. Record k starts at k * m_recordSize and its port
  // samples follow its navigation.
  bool ReadRun(int64_t first, int count, SampleBlock& block) override {
    const size_t bytes = size_t{m_recordSize} * static_cast<size_t>(count);
    uint8_t* p = block.Reserve(bytes);
    const uint64_t offset = CScanFile::kHeaderSize + static_cast<uint64_t>(first) * m_recordSize;
    if (!File().ReadAt(offset, p, bytes)) return false;
    block.lines.resize(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
      const uint8_t* record = p + size_t{m_recordSize} * static_cast<size_t>(k);
      // A record whose navigation differs from the imported line means the file no longer holds
      // what was imported, so the whole run is refused through NotAsImported.
      if (!SameNavigation(CScanFile::RecordNavigation(record), Record(first + k).m_nav))
        return NotAsImported(first + k);
      const auto start = static_cast<uint32_t>(record - p) + CScanFile::kNavigationSize;
      // A channel missing from the header has count 0 and so an empty span; starboard always
      // starts right after port.
      block.lines[static_cast<size_t>(k)] = {start, start + m_portCount, m_portCount, m_starboardCount};
    }
    return true;
  }

 private:
  uint32_t m_recordSize;
  uint32_t m_portCount;
  uint32_t m_starboardCount;
};

}  // namespace

NativeImportResult ImportNativeFile(CScanSet& set, const std::string& path, const ReadProgress& progress) {
  NativeImportResult result;
  // Opened before the pass, so that a change made while it runs is noticed too.
  auto samples = std::make_unique<CSampleFile>();
  samples->Open(path);
  CScanFile file;
  if (!file.OpenHeader(path)) {
    result.error = file.Error();
    return result;
  }
  // An absent channel gets count 0, which below also skips its fit and leaves its span empty.
  const auto n = static_cast<int32_t>(file.SamplesPerChannel());
  const int32_t portCount = file.PortPresent() ? n : 0;
  const int32_t starboardCount = file.StarboardPresent() ? n : 0;
  const float spacing = file.SampleSpacing();
  set.ReserveRecords(static_cast<size_t>(file.LineCount()));

  // The filters carry their smoothed state from one line to the next, so they depend on
  // StreamRecords visiting records in file order.
  CAlongTrackGainFilter portFilter;
  CAlongTrackGainFilter starboardFilter;
  double portFloorSum = 0.0;
  double starboardFloorSum = 0.0;
  // Channels whose smoothed level came out exactly 0.0 keep their own fit, floor included, because
  // that is what PrepareLines would fit them to again from their samples.
  std::vector<bool> ownFit;
  const int lineCount = file.LineCount();
  const int read = file.StreamRecords([&](int i, const uint8_t* record) {
    if (progress && i % kProgressEvery == 0 && !progress(static_cast<double>(i) / lineCount)) {
      result.cancelled = true;
      return false;
    }
    const std::span<const uint8_t> port(record + CScanFile::kNavigationSize, static_cast<size_t>(portCount));
    const std::span<const uint8_t> starboard(port.data() + portCount, static_cast<size_t>(starboardCount));
    const ChannelGain rawPort = portCount != 0 ? FitChannelGain(port) : ChannelGain{};
    const ChannelGain rawStarboard = starboardCount != 0 ? FitChannelGain(starboard) : ChannelGain{};
    // The raw floors are summed, before smoothing, for the file-wide mean taken after the pass.
    portFloorSum += rawPort.floor;
    starboardFloorSum += rawStarboard.floor;
    CScanLine& line = set.AppendRecord();
    line.m_nav = CScanFile::RecordNavigation(record);
    line.m_sampleSpacing = spacing;
    line.m_port.count = portCount;
    line.m_starboard.count = starboardCount;
    line.m_portGain = portFilter.Next(rawPort);
    line.m_starboardGain = starboardFilter.Next(rawStarboard);
    const bool ownPort = portCount != 0 && line.m_portGain.level == 0.0;
    const bool ownStarboard = starboardCount != 0 && line.m_starboardGain.level == 0.0;
    if (ownPort) line.m_portGain = rawPort;
    if (ownStarboard) line.m_starboardGain = rawStarboard;
    // Two entries per line, port then starboard, read back below at 2 * i and 2 * i + 1.
    ownFit.push_back(ownPort);
    ownFit.push_back(ownStarboard);
    return true;
  });
  result.error = file.Error();
  // Bytes after the last whole record: a recording still being written, or copied in part.
  std::error_code sizeError;
  const uint64_t size = std::filesystem::file_size(path, sizeError);
  // Only a pass that completed and read every counted line can report a tail. Example: file size =
  // header + 5000 with a 2024-byte record gives 5000 % 2024 = 952, so two lines were read and a
  // partial third is reported.
  if (!sizeError && result.error.empty() && !result.cancelled && read == lineCount && file.RecordSize() > 0 &&
      size > CScanFile::kHeaderSize &&
      (size - CScanFile::kHeaderSize) % static_cast<uint64_t>(file.RecordSize()) != 0)
    result.stoppedEarly = "the file ends in the middle of a line";
  // A cancelled or empty pass drops the lines already appended; this also keeps the mean below
  // from dividing by zero.
  if (result.cancelled || read == 0) {
    set.Clear();
    return result;
  }
  // One floor per channel for the whole file: the mean of the fitted floors, truncated.
  const auto portFloor = static_cast<int32_t>(portFloorSum / read);
  const auto starboardFloor = static_cast<int32_t>(starboardFloorSum / read);
  // Example: fitted floors 3, 4 and 4 give 11 / 3 = 3.67, which truncates to 3 for every line that
  // did not keep its own fit.
  for (int i = 0; i < read; ++i) {
    CScanLine& line = *set.Line(i);
    if (!ownFit[2 * static_cast<size_t>(i)]) line.m_portGain.floor = portFloor;
    if (!ownFit[2 * static_cast<size_t>(i) + 1]) line.m_starboardGain.floor = starboardFloor;
  }
  // The header supplies the record size and channel counts that ReadRun uses to locate samples.
  set.AttachSampleReader(std::make_unique<CNativeBlockReader>(std::move(samples), file, set.Records()));
  return result;
}
