// What a reader allocates is bounded by the file, never by the counts written in it. This program
// replaces the global operator new to record the largest single allocation made while a file is
// imported the way the viewer imports it.
//
// Native files: one sample buffer per channel of n bytes for each record, and only for records that
// lie wholly inside the file, so a record's buffers never exceed the file's length; the gain table
// holds one entry per record. XTF files: one record buffer of at most min(file length, 1,000,000)
// bytes (4096 for smaller files), and for each ping two lines whose samples were counted inside that
// record. JSF and Lowrance files: one message or frame at a time, whose sizes are 16-bit counts that
// must lie inside the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "scan/chunked_array.h"
#include "scan/import_scan.h"
#include "scan/io/jsf_writer.h"
#include "scan/io/lowrance_writer.h"
#include "scan/io/xtf_writer.h"
#include "scan/scan_line.h"
#include "tests/support/temp_dir.h"

namespace {
std::atomic<size_t> g_largestAllocation{0};

void* Allocate(size_t size) {
  size_t seen = g_largestAllocation.load();
  while (size > seen && !g_largestAllocation.compare_exchange_weak(seen, size)) {
  }
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

template <typename T>
void Put(std::vector<uint8_t>& bytes, size_t offset, T value) {
  if (bytes.size() < offset + sizeof(T)) bytes.resize(offset + sizeof(T));
  std::memcpy(bytes.data() + offset, &value, sizeof value);  // little-endian hosts only, as the readers
}

// A native file: header with sample count n and both channels present, then `tail` bytes of records.
std::vector<uint8_t> NativeFile(int32_t n, uint8_t port, uint8_t starboard, size_t tail) {
  std::vector<uint8_t> bytes(20 + tail, 7);
  Put<int32_t>(bytes, 0, 1);
  Put<float>(bytes, 4, 0.1f);
  Put<int32_t>(bytes, 12, n);
  bytes[16] = port;
  bytes[17] = starboard;
  return bytes;
}

// An XTF file with one ping of `samples` one-byte samples per channel on channels 0 and 1, whose
// numbers the cases then falsify.
std::vector<uint8_t> XtfFile(uint32_t infoCount, uint16_t width, int samples) {
  std::vector<XtfChannelInfo> channels(6);
  for (auto& c : channels) c = {width, infoCount};
  std::vector<uint8_t> bytes = BuildXtfFileHeader(channels);
  const std::vector<uint8_t> data(static_cast<size_t>(samples) * width, 9);
  const XtfChannelBlock blocks[] = {XtfChannelBlock::Bytes(0, 30.0f, data),
                                    XtfChannelBlock::Bytes(1, 30.0f, data)};
  XtfPingHeader header;
  header.latitude = 45.0;
  const std::vector<uint8_t> ping = BuildXtfPing(header, blocks);
  bytes.insert(bytes.end(), ping.begin(), ping.end());
  return bytes;
}

// A JSF file of `pings` pings, port and starboard, of `samples` 16-bit samples a side.
std::vector<uint8_t> JsfFile(int pings, int samples) {
  std::vector<uint8_t> bytes;
  const std::vector<uint16_t> data(static_cast<size_t>(samples), 900);
  for (int i = 0; i < pings; ++i)
    for (uint8_t side = 0; side < 2; ++side) {
      JsfPingFields fields;
      fields.channel = side;
      fields.pingNumber = static_cast<uint32_t>(i);
      const std::vector<uint8_t> message = BuildJsfPing16(fields, data);
      bytes.insert(bytes.end(), message.begin(), message.end());
    }
  return bytes;
}

// A Lowrance log of `frames` composite side-scan frames of `samples` bytes.
std::vector<uint8_t> SlFile(uint16_t format, int frames, int samples) {
  std::vector<uint8_t> bytes = BuildSlFileHeader(format);
  const std::vector<uint8_t> data(static_cast<size_t>(samples), 60);
  for (int i = 0; i < frames; ++i) {
    SlFrameFields fields;
    fields.frameIndex = static_cast<uint32_t>(i);
    fields.lowerLimitFeet = 100.0f;
    const std::vector<uint8_t> frame = BuildSlFrame(format, fields, data);
    bytes.insert(bytes.end(), frame.begin(), frame.end());
  }
  return bytes;
}

struct BoundCase {
  const char* name;
  const char* extension;
  std::vector<uint8_t> bytes;
  int lines;  // lines the import must yield
};

std::vector<BoundCase> Cases() {
  std::vector<BoundCase> cases;
  cases.push_back({"native header claiming 2^31-1 samples", ".qsn", NativeFile(INT32_MAX, 1, 1, 24), 0});
  cases.push_back({"native header claiming 2^31 samples (negative)", ".qsn",
                   NativeFile(static_cast<int32_t>(0x80000000u), 1, 1, 200), 0});
  cases.push_back({"native header claiming the largest accepted count", ".qsn",
                   NativeFile(64 * 1024 * 1024, 1, 1, 5000), 0});
  cases.push_back({"native port only, count larger than the file", ".qsn",
                   NativeFile(64 * 1024 * 1024, 1, 0, 100000), 0});
  cases.push_back({"native of two whole records", ".qsn", NativeFile(3000, 1, 1, 2 * (24 + 6000)), 2});

  cases.push_back(
      {"xtf channel information claiming 2^31 16-bit samples", ".xtf", XtfFile(0x80000000u, 2, 0), 0});
  cases.push_back({"xtf channel information claiming 2^32-1 samples", ".xtf", XtfFile(0xFFFFFFFFu, 1, 0), 0});
  {
    std::vector<uint8_t> bytes = XtfFile(0, 1, 100);
    Put<uint32_t>(bytes, 1024 + 256 + 42, 0x7FFFFFFFu);  // the first block's own count
    cases.push_back({"xtf channel block claiming 2^31-1 samples", ".xtf", bytes, 0});
  }
  {
    std::vector<uint8_t> bytes = XtfFile(0, 1, 100);
    Put<int32_t>(bytes, 1024 + 10, INT32_MAX);  // the ping's record length
    cases.push_back({"xtf ping claiming a record of 2 GiB", ".xtf", bytes, 0});
  }
  {
    std::vector<uint8_t> bytes = XtfFile(0, 1, 100);
    Put<uint16_t>(bytes, 1024 + 4, 0xFFFF);  // channel blocks in the ping
    cases.push_back({"xtf ping claiming 65535 channel blocks", ".xtf", bytes, 1});
  }
  cases.push_back({"xtf ping of 20000 samples per channel", ".xtf", XtfFile(0, 1, 20000), 1});

  {
    std::vector<uint8_t> bytes = JsfFile(2, 64);
    Put<int32_t>(bytes, kJsfBodySizeOffset, INT32_MAX);  // the first message's size
    cases.push_back({"jsf message claiming 2 GiB", ".jsf", bytes, 0});
  }
  {
    std::vector<uint8_t> bytes = JsfFile(2, 64);
    Put<uint16_t>(bytes, kJsfMessageHeaderSize + kJsfSampleCountOffset, 0xFFFF);
    cases.push_back({"jsf ping claiming 65535 samples in a short message", ".jsf", bytes, 2});
  }
  cases.push_back({"jsf pings of 65535 samples a side", ".jsf", JsfFile(1, 65535), 1});
  {
    std::vector<uint8_t> bytes = SlFile(kSlFormatSl2, 3, 200);
    Put<uint16_t>(bytes, kSlFileHeaderSize + kSl2Layout.packetSize, 0xFFFF);
    cases.push_back({"sl2 frame claiming more samples than its block", ".sl2", bytes, 2});
  }
  {
    std::vector<uint8_t> bytes = SlFile(kSlFormatSl3, 3, 200);
    const size_t last = kSlFileHeaderSize + 2 * (kSl3Layout.headerSize + 200);
    Put<uint16_t>(bytes, last + kSl3Layout.blockSize, 0xFFFF);
    Put<uint16_t>(bytes, last + kSl3Layout.packetSize, 60000);
    cases.push_back({"sl3 last frame claiming a block past the end", ".sl3", bytes, 2});
  }
  return cases;
}

TEST(ResourceBounds, NoAllocationExceedsTheFileItCameFrom) {
  TempDir dir;
  for (const BoundCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(std::string("input") + c.extension);
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
    }
    CScanSet set;
    g_largestAllocation = 0;
    ImportScan(set, path, [](const std::string&) { return true; });
    const size_t largest = g_largestAllocation;
    EXPECT_EQ(set.LineCount(), c.lines);
    // A small allowance covers the fixed buffers (the XTF record buffer is at least 4096 bytes, the
    // native import's first chunk of line records is one fixed size whatever the file says).
    const size_t fixed =
        std::max<size_t>(64 * 1024, CChunkedArray<CScanLine>::kChunkSize * sizeof(CScanLine) + 64);
    EXPECT_LE(largest, c.bytes.size() + fixed) << "largest allocation " << largest << " bytes";
  }
}

}  // namespace
