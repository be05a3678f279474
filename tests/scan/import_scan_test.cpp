/*
 * Checks scan import from end to end, and the two passes that follow it on a CScanSet. Helpers
 * write XTF files through XtfFixture and native files through CScanFileWriter into a TempDir.
 * ImportScan then reads them, given a question callback (true keeps the low frequency) and, in one
 * test, a progress callback whose false return cancels the import. The tests check the
 * ImportResult fields (error, noLinesReason, cutShortReason, askedFrequency, the ping times,
 * cancelled) together with the lines left in the set. PrepareLines is checked on lines whose gains
 * GainLine presets, ComputeScanSummary on lines built by PositionLine, and the sample-recording
 * tests skip themselves when that directory is absent.
 */
#include "scan/import_scan.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>

#include "base/units.h"
#include "geo/great_circle.h"
#include "scan/io/file_reader.h"
#include "scan/io/scan_file_writer.h"
#include "scan/line_gain.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xtf_fixture.h"

namespace {

// Compared with the exact text the question callback receives. The cases below show that answering
// true keeps the low-frequency channels of 30 samples each, and false keeps the high ones of 50.
constexpr char kQuestion[] =
    "Do you want to import the low frequency data (Yes) or the high frequency data(No)";

// A falling echo, so that gain fits give non-zero levels.
std::vector<uint8_t> Echo(int n, int seed) {
  std::vector<uint8_t> s(static_cast<size_t>(n));
  // Sample j is 220 - seed - 3j, held at 10 or more. Echo(30, 0) runs 220, 217, ... down to 133,
  // while Echo(500, 0) reaches 10 at j = 70 and stays there.
  for (int j = 0; j < n; ++j)
    s[static_cast<size_t>(j)] = static_cast<uint8_t>(std::max(10, 220 - seed - 3 * j));
  return s;
}

// Selects which channel pairs each ping written by WriteXtf carries: channels 0 and 1 for low, 2
// and 3 for high, or all four.
enum Frequencies { LOW_ONLY, HIGH_ONLY, BOTH };

// Three pings; low-frequency channels carry 30 samples, high-frequency ones 50.
std::string WriteXtf(const std::string& path, Frequencies which) {
  // Static, so the two echoes are built once and shared by every call; their 30 and 50 samples are
  // what the tests later see as m_port.count.
  static const std::vector<uint8_t> low = Echo(30, 0), high = Echo(50, 5);
  XtfFixture file;
  for (int i = 0; i < 3; ++i) {
    const XtfPingHeader header = PingHeader(i, 10.0 + i * 1e-4, 20.0);
    // Channels 0 and 1 get the low echo and channels 2 and 3 the high one; only the blocks a ping
    // lists below end up in the file.
    const auto l0 = XtfChannelBlock::Bytes(0, 15, low), l1 = XtfChannelBlock::Bytes(1, 15, low);
    const auto h2 = XtfChannelBlock::Bytes(2, 5, high), h3 = XtfChannelBlock::Bytes(3, 5, high);
    if (which == LOW_ONLY) file.Ping(header, {l0, l1});
    if (which == HIGH_ONLY) file.Ping(header, {h2, h3});
    // With all four blocks in one ping, every ping offers both frequencies, and that is the only
    // case in which ImportScan asks the question.
    if (which == BOTH) file.Ping(header, {l0, l1, h2, h3});
  }
  return file.Write(path);
}

// Uses EXPECT rather than ASSERT because googletest's ASSERT macros can only appear in functions
// returning void. A failed write still returns the path, and the caller's own checks then fail.
std::string WriteNative(const std::string& path, int lines) {
  CScanFileWriter writer;
  // The 40 here matches the 40-sample echo that is written to both sides of every line.
  EXPECT_TRUE(writer.Open(path, {0.25f, 1.0f, 40, true, true}));
  const auto samples = Echo(40, 3);
  // The first navigation value grows by 1e-6 per line so that consecutive lines differ. With lines
  // = 0 the file holds no line at all, which one case below relies on.
  for (int i = 0; i < lines; ++i)
    EXPECT_TRUE(writer.WriteLine({0.2 + i * 1e-6, 0.3, 1.0f, 0.0f}, samples.data(), samples.data()));
  EXPECT_TRUE(writer.Close());
  return path;
}

// A line with preset gains; a non-zero level keeps PrepareLines from fitting it again.
std::unique_ptr<CScanLine> GainLine(ChannelGain port, ChannelGain starboard, int count = 10) {
  auto line = std::make_unique<CScanLine>();
  line->m_port.Resize(count);
  line->m_starboard.Resize(count);
  std::fill_n(line->m_port.begin(), count, uint8_t{50});
  std::fill_n(line->m_starboard.begin(), count, uint8_t{50});
  line->m_portGain = port;
  line->m_starboardGain = starboard;
  return line;
}

// Sets only the channel sizes, the position and the sample spacing, which is all
// ComputeScanSummary reads in the tests below: there a line's swath width is its sample count
// times the spacing.
std::unique_ptr<CScanLine> PositionLine(double latitude, double longitude, int port = 10, int starboard = 10,
                                        float spacing = 0.1f) {
  auto line = std::make_unique<CScanLine>();
  line->m_port.Resize(port);
  line->m_starboard.Resize(starboard);
  line->m_nav.latitude = latitude;
  line->m_nav.longitude = longitude;
  line->m_sampleSpacing = spacing;
  return line;
}

}  // namespace

TEST(ImportScan, AsksTheFrequencyQuestionOnlyWhenBothFrequenciesHaveLines) {
  struct Case {
    Frequencies file;
    bool answer;
    bool asked;
    int keptCount;  // samples per channel of the kept frequency
  };
  // LOW_ONLY is answered false and HIGH_ONLY true, each the opposite of what it keeps. So the
  // first two cases also show that the answer is ignored when only one frequency has lines.
  const Case cases[] = {{LOW_ONLY, false, false, 30},
                        {HIGH_ONLY, true, false, 50},
                        {BOTH, true, true, 30},
                        {BOTH, false, true, 50}};
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "file " << c.file << " answer " << c.answer);
    const std::string path = WriteXtf(dir.File("f.xtf"), c.file);
    std::vector<std::string> questions;
    CScanSet set;
    // The callback stores every question it is shown, so the test can count the calls and compare
    // the text.
    const ImportResult result = ImportScan(set, path, [&](const std::string& q) {
      questions.push_back(q);
      return c.answer;
    });
    EXPECT_EQ(result.askedFrequency, c.asked);
    ASSERT_EQ(questions.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(questions[0], kQuestion);
    }
    // Each file has three pings, so three lines are kept whichever frequency is chosen.
    ASSERT_EQ(set.LineCount(), 3);
    EXPECT_EQ(set.Line(0)->m_port.count, c.keptCount);
    // A non-zero level on the last line shows that the imported lines went through PrepareLines.
    EXPECT_NE(set.Line(2)->m_starboardGain.level, 0.0);  // prepared
    // This is port plus starboard of the widest line: 2 x 30 = 60 for low, 2 x 50 = 100 for high.
    EXPECT_EQ(set.m_maxSampleCount, 2 * c.keptCount);
    EXPECT_TRUE(result.error.empty());
  }
}

// The first and last ping times of the kept frequency come from the record headers; a ping whose
// date is out of range, and every native file, gives an unknown time.
TEST(ImportScan, FirstAndLastPingTimesOfTheKeptFrequency) {
  struct Case {
    const char* name;
    bool lowPings;     // pings 0 and 1 carry the low frequency (else the high one)
    bool bothAtEnd;    // pings 2 and 3 carry both frequencies, so the kept one is chosen
    bool keepLow;      // the answer to the question
    int badMonthPing;  // this ping gets month 13; -1 none
    int firstMinute;   // expected; -1 unknown
    int lastMinute;    // expected; -1 unknown
  };
  // In "low first, then both, high kept", pings 0 and 1 carry only low channels, so the first high
  // ping is ping 2 and the expected first minute is 2. In "last ping has no plausible date" the
  // last time is unknown even though ping 2 has a good date, so the import does not step back to
  // an earlier ping.
  const Case cases[] = {
      {"low only", true, false, true, -1, 0, 3},
      {"high first, then both, high kept", false, true, false, -1, 0, 3},
      {"low first, then both, high kept", true, true, false, -1, 2, 3},
      {"last ping has no plausible date", true, false, true, 3, 0, -1},
      {"first ping has no plausible date", true, false, true, 0, -1, 3},
  };
  // One echo serves every channel, so the pings differ only in which channels they carry.
  static const std::vector<uint8_t> echo = Echo(30, 0);
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XtfFixture file;
    for (int i = 0; i < 4; ++i) {
      XtfPingHeader header = PingHeader(i, 10.0 + i * 1e-4, 20.0);
      header.time.hour = 9;
      header.time.minute = static_cast<uint8_t>(i);
      header.time.second = static_cast<uint8_t>(10 + i);
      // Month 13 lies outside 1..12, and the expected results treat such a ping as having no time.
      if (i == c.badMonthPing) header.time.month = 13;
      const auto l0 = XtfChannelBlock::Bytes(0, 15, echo), l1 = XtfChannelBlock::Bytes(1, 15, echo);
      const auto h2 = XtfChannelBlock::Bytes(2, 5, echo), h3 = XtfChannelBlock::Bytes(3, 5, echo);
      // The file size before this ping is where its record starts, so the byte written after Ping
      // is an offset into this ping's own header.
      const size_t at = file.Size();
      // Pings 2 and 3 take all four channels when bothAtEnd is set. Otherwise they take the low
      // pair, and so do pings 0 and 1 when lowPings is set; only pings 0 and 1 without lowPings
      // take the high pair.
      if (i >= 2 && c.bothAtEnd)
        file.Ping(header, {l0, l1, h2, h3});
      else if (c.lowPings || i >= 2)
        file.Ping(header, {l0, l1});
      else
        file.Ping(header, {h2, h3});
      file.Bytes()[at + 21] = static_cast<uint8_t>(7 * i);  // hundredths of a second
    }
    const std::string path = file.Write(dir.File("t.xtf"));
    CScanSet set;
    const ImportResult result = ImportScan(set, path, [&](const std::string&) { return c.keepLow; });
    ASSERT_GT(set.LineCount(), 0);
    // The first and last times go through one loop, matched index by index with the expected
    // minutes.
    const PingTime times[2] = {result.firstPingTime, result.lastPingTime};
    const int minutes[2] = {c.firstMinute, c.lastMinute};
    for (int k = 0; k < 2; ++k) {
      SCOPED_TRACE(k == 0 ? "first" : "last");
      // Known() must agree with the table's -1 convention, and nothing else is compared for an
      // unknown time.
      EXPECT_EQ(times[k].Known(), minutes[k] >= 0);
      if (minutes[k] < 0) continue;
      EXPECT_EQ(times[k].year, 2024);
      EXPECT_EQ(times[k].month, 6);
      EXPECT_EQ(times[k].day, 15);
      EXPECT_EQ(times[k].hour, 9);
      EXPECT_EQ(times[k].minute, minutes[k]);
      // The second and the hundredths were set from the ping index, which equals the ping's
      // minute. So ping 2 is expected at 9:02:12 with 14 hundredths.
      EXPECT_EQ(times[k].second, 10 + minutes[k]);
      EXPECT_EQ(times[k].hundredths, 7 * minutes[k]);
    }
  }
  CScanSet set;
  // The native file has a single frequency, so no question callback is needed and nullptr is
  // passed.
  const ImportResult native = ImportScan(set, WriteNative(dir.File("n.qsn"), 3), nullptr);
  ASSERT_EQ(set.LineCount(), 3);
  EXPECT_FALSE(native.firstPingTime.Known());
  EXPECT_FALSE(native.lastPingTime.Known());
}

TEST(ImportScan, ChoosesTheReaderByTheLastThreeCharactersOfThePath) {
  TempDir dir;
  const std::string xtf = WriteXtf(dir.File("src.xtf"), LOW_ONLY);
  const std::string native = WriteNative(dir.File("src.qsn"), 4);
  struct Case {
    const char* name;
    const std::string* content;
    int lines;
  };
  // The last three characters decide, in any letter case. "a.XTF" and "a.xTf" read as XTF and
  // "b.QSF" as native, while "b.qsnf" ends in "snf" and "tf" is too short, so both read nothing.
  // XTF bytes under ".qsn" and native bytes under ".xtf" also give no lines.
  const Case cases[] = {
      {"a.xtf", &xtf, 3},    {"a.XTF", &xtf, 3},    {"a.xTf", &xtf, 3},     {"a.qsn", &xtf, 0},
      {"b.qsn", &native, 4}, {"b.QSF", &native, 4}, {"b.qsnf", &native, 0}, {"b.xtf", &native, 0},
      {"b.dat", &native, 0}, {"tf", &xtf, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(c.name);
    std::filesystem::copy_file(*c.content, path, std::filesystem::copy_options::overwrite_existing);
    CScanSet set;
    // A line put in beforehand must be gone afterwards, so the expected counts of 0 also show that
    // the import clears the set.
    set.Append(std::make_unique<CScanLine>());  // whatever was there goes
    const ImportResult result = ImportScan(set, path, nullptr);
    EXPECT_EQ(set.LineCount(), c.lines);
    // No case gives an error, because an unclaimed name or a format mismatch is not an operating
    // system failure.
    EXPECT_TRUE(result.error.empty()) << result.error;
  }
}

TEST(ImportScan, ReportsOperatingSystemErrorsWithAnEmptySet) {
  TempDir dir;
  // These directories carry scan-file names and pass the name check, so the failure comes from
  // opening them.
  std::filesystem::create_directory(dir.File("folder.xtf"));
  std::filesystem::create_directory(dir.File("folder.qsn"));
  struct Case {
    const char* name;
    const char* error;
  };
  const Case cases[] = {{"missing.xtf", "No such file"},
                        {"missing.qsf", "No such file"},
                        {"folder.xtf", "Is a directory"},
                        {"folder.qsn", "Is a directory"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CScanSet set;
    const ImportResult result = ImportScan(set, dir.File(c.name), nullptr);
    EXPECT_EQ(set.LineCount(), 0);
    // Only part of the system message is matched, because the full error text also holds the path.
    EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
  }
  CScanSet set;
  // A name that no reader claims means no file is opened, so there is no system error to report.
  EXPECT_TRUE(ImportScan(set, dir.File("missing.txt"), nullptr).error.empty());  // nothing was read
}

// Files that gave no lines used to open as if all was well; the import now says why.
TEST(ImportScan, SaysWhyAFileGaveNoLines) {
  TempDir dir;
  // The temporary stream closes at the end of the statement, so the bytes are on disk before the
  // lambda returns the path.
  auto write = [&](const char* name, const std::string& bytes) {
    std::ofstream(dir.File(name), std::ios::binary) << bytes;
    return dir.File(name);
  };
  std::string noise(4096, '\0');
  // A fixed, repeatable 4096-byte pattern, which the cases expect both readers to reject as not
  // their format.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919 + 13) % 251);
  XtfFixture sonarOnHigherChannels;  // pings whose only channel is 4: no side-scan pair
  sonarOnHigherChannels.Ping(PingHeader(0), {XtfChannelBlock::Bytes(4, 10, Echo(20, 0))});
  XtfFixture otherRecords;  // a valid header and records, none of them a sonar ping
  otherRecords.Record(2, 300).Record(3, 200);
  struct Case {
    std::string path;
    const char* reason;
  };
  // A missing file gets no reason: it is an error, and the reason field is kept for files that
  // opened but gave nothing.
  const Case cases[] = {
      {write("empty.xtf", ""), "the file is empty"},
      {write("empty.qsn", ""), "the file is empty"},
      {write("short.xtf", std::string(100, '\x7b')), "the file is too short for an XTF file"},
      {write("short.qsf", "\x01\0\0\0"), "the file is too short for a scan file"},
      {write("noise.xtf", noise), "not an XTF file"},
      {write("noise.qsn", noise), "not a Quorvane ZT scan file"},
      {WriteNative(dir.File("header.qsn"), 0), "the file is too short to hold a scan line"},
      {sonarOnHigherChannels.Write(dir.File("high.xtf")), "an XTF file without side-scan channels"},
      {otherRecords.Write(dir.File("bathy.xtf")), "an XTF file without side-scan channels"},
      {write("notes.txt", "hello"), "the name does not end in .xtf, .jsf, .sl2, .sl3, .qsn or .qsf"},
      {WriteXtf(dir.File("good.xtf"), LOW_ONLY), ""},
      {WriteNative(dir.File("good.qsn"), 3), ""},
      {dir.File("missing.xtf"), ""},  // an error, reported as such
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CScanSet set;
    const ImportResult result = ImportScan(set, c.path, nullptr);
    EXPECT_EQ(result.noLinesReason, c.reason);
    // A set is empty exactly when the case names a reason or the import reported an error;
    // *c.reason != '\0' tests for a non-empty reason.
    EXPECT_EQ(set.LineCount() == 0, *c.reason != '\0' || !result.error.empty());
  }
}

// Root reads a file without read permission anyway, so the refusal is injected.
TEST(ImportScan, AnUnreadableFileIsAnErrorWithTheSystemsReason) {
  TempDir dir;
  for (const std::string& path :
       {WriteXtf(dir.File("locked.xtf"), LOW_ONLY), WriteNative(dir.File("locked.qsn"), 3)}) {
    SCOPED_TRACE(path);
    // The next open of this path fails with EACCES. The reset on the line after the import runs
    // before any check, so a failed expectation cannot leave the injection in place for later
    // imports.
    CFileReader::InjectOpenError(path, EACCES);
    CScanSet set;
    const ImportResult result = ImportScan(set, path, nullptr);
    CFileReader::InjectOpenError({}, 0);
    EXPECT_EQ(set.LineCount(), 0);
    // The error is the path, a colon and the system text for the errno, and an error leaves the
    // no-lines reason empty.
    EXPECT_EQ(result.error, path + ": Permission denied");
    EXPECT_TRUE(result.noLinesReason.empty());
    // Importing the same path a second time must succeed and fill the set with the file's three
    // lines.
    EXPECT_TRUE(ImportScan(set, path, nullptr).error.empty()) << "the injection outlived its reset";
    EXPECT_EQ(set.LineCount(), 3);
  }
}

TEST(ImportScan, CancelledImportLeavesTheSetEmpty) {
  TempDir dir;
  XtfFixture file;
  const auto samples = Echo(500, 0);
  // 300 pings of 500 samples, and 2000 native lines, make both imports long enough to report
  // progress many times before they end.
  for (int i = 0; i < 300; ++i) file.Ping(PingHeader(i), {XtfChannelBlock::Bytes(0, 10, samples)});
  const std::string xtf = file.Write(dir.File("long.xtf"));
  const std::string native = WriteNative(dir.File("long.qsn"), 2000);
  for (const std::string& path : {xtf, native}) {
    SCOPED_TRACE(path);
    CScanSet set;
    double last = 0;
    // The progress callback receives the fraction done and returns whether to go on. It returns
    // false from the first report at or above 0.3.
    const ImportResult result = ImportScan(set, path, nullptr, [&](double f) {
      last = f;
      return f < 0.3;
    });
    EXPECT_TRUE(result.cancelled);
    // The report that stopped the import must lie in [0.3, 0.5), so reports near that point come
    // less than 0.2 apart and the import stops soon after being asked.
    EXPECT_GE(last, 0.3);
    EXPECT_LT(last, 0.5);
    // A cancelled import keeps none of the lines it read before the cancel.
    EXPECT_EQ(set.LineCount(), 0);
  }
}

TEST(PrepareLines, FitsUnfittedChannelsOfASingleLine) {
  CScanSet set;
  auto line = std::make_unique<CScanLine>();
  const auto port = Echo(64, 0), starboard = Echo(64, 30);
  line->m_port.Resize(64);
  line->m_starboard.Resize(64);
  std::copy(port.begin(), port.end(), line->m_port.begin());
  std::copy(starboard.begin(), starboard.end(), line->m_starboard.begin());
  // A non-zero level marks a channel as already fitted, so this starboard gain must come out
  // unchanged. With a single line, the window mean of a value is the value itself.
  line->m_starboardGain = {7, -0.5, 123.0};  // already fitted: kept
  // Computed before the line is moved into the set, from the same samples that PrepareLines will
  // fit.
  const ChannelGain expectedPort = FitChannelGain(line->m_port);
  set.Append(std::move(line));
  PrepareLines(set);
  const CScanLine& prepared = *set.Line(0);
  EXPECT_EQ(prepared.m_portGain.floor, expectedPort.floor);
  EXPECT_EQ(prepared.m_portGain.slope, expectedPort.slope);
  EXPECT_EQ(prepared.m_portGain.level, expectedPort.level);
  EXPECT_EQ(prepared.m_starboardGain.floor, 7);
  EXPECT_EQ(prepared.m_starboardGain.slope, -0.5);
  EXPECT_EQ(prepared.m_starboardGain.level, 123.0);

  CScanSet empty;
  // An empty set must pass through with no effect.
  PrepareLines(empty);
  EXPECT_EQ(empty.LineCount(), 0);
}

// Line i carries slope i, so a window mean is the middle of its window; floors of 2 or 3 average to
// fractions that truncation and rounding would tell apart.
TEST(PrepareLines, TakesWindowMeansOfTheRecordedValues) {
  CScanSet set;
  const int n = 250;
  for (int i = 0; i < n; ++i) {
    // Every fourth line gets floor 2 and the rest get 3. The window 0..100 holds 26 twos among 101
    // lines, so its mean is (303 - 26) / 101 = 2.74, which truncates to 2 where rounding would
    // give 3.
    const int floor = i % 4 != 0 ? 3 : 2;
    set.Append(GainLine({floor, 1.0 * i, 1000.0 + i}, {floor, -2.0 * i, 500.0}));
  }
  PrepareLines(set);
  struct Case {
    int k, lo, hi;
  };
  for (const Case c :
       {Case{0, 0, 100}, Case{1, 0, 101}, Case{99, 0, 199}, Case{120, 20, 220}, Case{249, 149, 249}}) {
    SCOPED_TRACE(c.k);
    const CScanLine& line = *set.Line(c.k);
    const double middle = (c.lo + c.hi) / 2.0;
    EXPECT_NEAR(line.m_portGain.slope, middle, 1e-9);
    EXPECT_NEAR(line.m_portGain.level, 1000.0 + middle, 1e-9);
    EXPECT_NEAR(line.m_starboardGain.slope, -2.0 * middle, 1e-9);
    // Every starboard level is 500, so their mean must come back exactly.
    EXPECT_EQ(line.m_starboardGain.level, 500.0);
    EXPECT_EQ(line.m_portGain.floor, 2);  // a mean between 2.7 and 2.8, truncated
    EXPECT_EQ(line.m_starboardGain.floor, 2);
  }
}

// Values of very different sizes make every order of summation give other bits; the means must be
// those of the plain sums in index order, at the ends of the set and in its middle, for any length.
TEST(PrepareLines, WindowMeansAreThePlainSumsInIndexOrderBitForBit) {
  std::mt19937_64 random(3);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // Values between 0.1 and 1.1 are scaled by powers of two from 2^-30 to 2^29, so adding the same
  // values in another order changes the rounding. The seed of 3 gives the same values on every
  // run.
  auto value = [&] { return std::ldexp(unit(random) + 0.1, static_cast<int>(random() % 60) - 30); };
  // Lengths around 201, the widest window, cover sets smaller than one window, exactly one window
  // and a few lines more; 1, 7 and 433 are included as well.
  for (int n : {1, 7, 200, 201, 202, 204, 205, 206, 207, 433}) {
    SCOPED_TRACE(n);
    CScanSet set;
    std::vector<std::array<double, 6>> original;
    for (int i = 0; i < n; ++i) {
      // Slopes are negative and levels positive, so every level is non-zero and PrepareLines
      // averages the preset gains instead of fitting new ones.
      const ChannelGain port{static_cast<int32_t>(random() % 256), -value(), value()};
      const ChannelGain starboard{static_cast<int32_t>(random() % 256), -value(), value()};
      original.push_back({static_cast<double>(port.floor), port.slope, port.level,
                          static_cast<double>(starboard.floor), starboard.slope, starboard.level});
      set.Append(GainLine(port, starboard));
    }
    PrepareLines(set);
    for (int k = 0; k < n; ++k) {
      // The reference uses the same clipped window, summed in index order and then divided by its
      // length, with floors truncated after the division. ASSERT_EQ then demands the same bits.
      const int lo = std::max(k - 100, 0), hi = std::min(k + 100, n - 1);
      std::array<double, 6> sum{};
      for (int i = lo; i <= hi; ++i)
        for (size_t p = 0; p < sum.size(); ++p) sum[p] += original[static_cast<size_t>(i)][p];
      for (double& v : sum) v /= hi - lo + 1;
      const CScanLine& line = *set.Line(k);
      ASSERT_EQ(line.m_portGain.floor, static_cast<int32_t>(sum[0])) << k;
      ASSERT_EQ(line.m_portGain.slope, sum[1]) << k;
      ASSERT_EQ(line.m_portGain.level, sum[2]) << k;
      ASSERT_EQ(line.m_starboardGain.floor, static_cast<int32_t>(sum[3])) << k;
      ASSERT_EQ(line.m_starboardGain.slope, sum[4]) << k;
      ASSERT_EQ(line.m_starboardGain.level, sum[5]) << k;
    }
  }
}

TEST(PrepareLines, LinesWithoutAChannelCountAsZeroAndReceiveTheMean) {
  CScanSet set;
  set.Append(GainLine({10, -1.0, 300.0}, {20, -3.0, 600.0}));
  auto bare = GainLine({10, -1.0, 300.0}, {}, 10);
  bare->m_starboard.Resize(0);
  set.Append(std::move(bare));
  set.Append(GainLine({10, -1.0, 300.0}, {20, -3.0, 600.0}));
  PrepareLines(set);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(set.Line(i)->m_starboardGain.floor, 13);  // 40 / 3
    EXPECT_DOUBLE_EQ(set.Line(i)->m_starboardGain.slope, -2.0);
    EXPECT_DOUBLE_EQ(set.Line(i)->m_starboardGain.level, 400.0);
    // The port gains are equal on all three lines, so their mean leaves them unchanged.
    EXPECT_DOUBLE_EQ(set.Line(i)->m_portGain.level, 300.0);
  }
}

TEST(ComputeScanSummary, SwathWidthIsTheWidestLineAsAFloat) {
  CScanSet set;
  // Each line's swath width is its samples times its spacing: 3 x 0.1f = 0.3000000045 in double
  // here, 2 x 0.1f on the next line and 0 x 9 on the last. The widest must equal 0.3f widened to
  // double, so the product is rounded to float first.
  set.Append(PositionLine(0.1, 0.1, 2, 1, 0.1f));  // 3 x 0.1f: 0.3000000045 before rounding to float
  set.Append(PositionLine(0.1, 0.1, 0, 2, 0.1f));
  set.Append(PositionLine(0.1, 0.1, 0, 0, 9.0f));
  ComputeScanSummary(set);
  EXPECT_EQ(set.m_maxSwathWidth, static_cast<double>(0.3f));
  EXPECT_EQ(set.m_maxSampleCount, 3);
  // Three lines at one position give a track length of zero.
  EXPECT_EQ(set.m_trackLength, 0.0);

  CScanSet empty;
  empty.m_maxSwathWidth = 5.0;
  empty.m_trackLength = 6.0;
  empty.m_maxSampleCount = 7;
  // An empty set leaves all three summary fields as they were.
  ComputeScanSummary(empty);
  EXPECT_EQ(empty.m_maxSwathWidth, 5.0);
  EXPECT_EQ(empty.m_trackLength, 6.0);
  EXPECT_EQ(empty.m_maxSampleCount, 7);
}

// Lines 10 m apart along a meridian; line i sits at latitude i x d.
TEST(ComputeScanSummary, TrackLengthTable) {
  // 10 m along a great circle of radius kEarthRadiusSphere, expressed as an angle in radians.
  const double d = 10.0 / kEarthRadiusSphere;
  struct Case {
    const char* what;
    int lines;
    int missingLine;  // -1 for none
    int jumpFrom;     // lines from here on are shifted 2 km east; -1 for none
    double expected;  // metres
  };
  const Case cases[] = {
      {"one line", 1, -1, -1, 0.0},
      {"20 lines", 20, -1, -1, 0.0},
      {"21 lines: step 1", 21, -1, -1, 200.0},
      {"45 lines: step 2, lines 0..44", 45, -1, -1, 440.0},
      {"a missing position drops the steps to and from it", 21, 5, -1, 180.0},
      {"a jump is left out but becomes the previous position", 21, -1, 10, 190.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CScanSet set;
    for (int i = 0; i < c.lines; ++i) {
      // 2 km east, expressed as an angle, added to every line from jumpFrom on.
      const double east = (c.jumpFrom >= 0 && i >= c.jumpFrom) ? 2000.0 / kEarthRadiusSphere : 0.0;
      if (i == c.missingLine)
        set.Append(PositionLine(0.0, 0.0));
      else
        set.Append(PositionLine(i * d, 0.001 + east));
    }
    ComputeScanSummary(set);
    EXPECT_NEAR(set.m_trackLength, c.expected, 1e-6);
  }
}

TEST(SampleRecordings, SideScanWreckOpensWithEveryPing) {
  const std::string path = std::string(QZ_SAMPLES_DIR) + "/scotsman-iver2.xtf";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "sample recordings not found at " << QZ_SAMPLES_DIR;
  CScanSet set;
  bool asked = false;
  // The callback records that it was called and returns true; a single-frequency recording must
  // never ask.
  const ImportResult result = ImportScan(set, path, [&](const std::string&) { return asked = true; });
  EXPECT_FALSE(asked);
  EXPECT_TRUE(result.error.empty());
  ASSERT_EQ(set.LineCount(), 461);  // the first ping included
  EXPECT_TRUE(set.Line(0)->m_nav.Position().IsMissing());
  EXPECT_NEAR(set.Line(1)->m_nav.latitude, 48.44545 * std::numbers::pi / 180, 1e-9);
  EXPECT_EQ(set.m_maxSampleCount, 2048);
  EXPECT_NEAR(set.m_maxSwathWidth, 2 * 29.9835, 1e-3);
  for (int i = 0; i < set.LineCount(); ++i) {
    const CScanLine& line = *set.Line(i);
    ASSERT_EQ(line.m_port.count, 1024);
    ASSERT_EQ(line.m_starboard.count, 1024);
    ASSERT_NE(line.m_portGain.level, 0.0);
    ASSERT_NE(line.m_starboardGain.level, 0.0);
  }
  // The sampled track can be no longer than the ping-to-ping path nor much shorter than the
  // distance from the first fix to the last.
  double path_length = 0;
  for (int i = 2; i < set.LineCount(); ++i)
    path_length += GreatCircleDistance(set.Line(i - 1)->m_nav.Position(), set.Line(i)->m_nav.Position());
  const double displacement =
      GreatCircleDistance(set.Line(1)->m_nav.Position(), set.Line(set.LineCount() - 1)->m_nav.Position());
  EXPECT_LE(set.m_trackLength, path_length + 1e-6);
  EXPECT_GE(set.m_trackLength, 0.9 * displacement);
}

TEST(SampleRecordings, BathymetryOnlyFileOpensEmpty) {
  const std::string path = std::string(QZ_SAMPLES_DIR) + "/bathymetry-only.xtf";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "sample recordings not found at " << QZ_SAMPLES_DIR;
  CScanSet set;
  const ImportResult result = ImportScan(set, path, nullptr);
  EXPECT_EQ(set.LineCount(), 0);
  EXPECT_FALSE(result.askedFrequency);
  EXPECT_TRUE(result.error.empty());
  // The file opens without error yet gives no lines, and the result says why.
  EXPECT_EQ(result.noLinesReason, "an XTF file without side-scan channels");
}

namespace {

// A file cut short used to open as if it were whole. The import says why its lines end early, and
// says nothing for a file read to its end, one without lines (whose reason says it all) or one with a
// read error (reported as such).
TEST(ImportScan, SaysWhyTheLinesEndBeforeTheEndOfTheFile) {
  const TempDir dir;
  // appended opens the file in append mode, so the bytes go after what was already written.
  const auto appended = [](const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
    return path;
  };
  // cut removes the given number of bytes from the end of the file.
  const auto cut = [](const std::string& path, uintmax_t bytes) {
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - bytes);
    return path;
  };
  // kept truncates the file to the given total size.
  const auto kept = [](const std::string& path, uintmax_t bytes) {
    std::filesystem::resize_file(path, bytes);
    return path;
  };
  // Cutting 30 bytes off a five-line native file keeps four whole lines, while two extra bytes
  // after five lines keep all five yet earn the same reason. An XTF file cut 20 bytes short keeps
  // its first two pings. A file truncated to the XTF header plus 100 bytes gives no lines and no
  // cut-short reason, since its no-lines reason already explains the empty set.
  struct Case {
    const char* what;
    std::string path;
    int lines;
    const char* reason;
  } cases[] = {
      {"a whole native file", WriteNative(dir.File("whole.qsn"), 5), 5, ""},
      {"a native file cut in its last line", cut(WriteNative(dir.File("cut.qsn"), 5), 30), 4,
       "the file ends in the middle of a line"},
      {"a native file with bytes after its last line", appended(WriteNative(dir.File("more.qsn"), 5), "xx"),
       5, "the file ends in the middle of a line"},
      {"a whole XTF file", WriteXtf(dir.File("whole.xtf"), LOW_ONLY), 3, ""},
      {"an XTF file cut in its last ping", cut(WriteXtf(dir.File("cut.xtf"), LOW_ONLY), 20), 2,
       "the file ends in the middle of a record"},
      {"an XTF file cut in a record header",
       appended(WriteXtf(dir.File("head.xtf"), LOW_ONLY), "\xCE\xFA\x00"), 3,
       "the file ends in the middle of a record"},
      {"an XTF file that goes on with other bytes",
       appended(WriteXtf(dir.File("noise.xtf"), LOW_ONLY), std::string(100, 'x')), 3,
       "what follows is not an XTF record"},
      {"an XTF file without a whole ping",
       kept(WriteXtf(dir.File("none.xtf"), LOW_ONLY), kXtfFileHeaderSize + 100), 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CScanSet set;
    const ImportResult result = ImportScan(set, c.path, nullptr);
    EXPECT_EQ(set.LineCount(), c.lines);
    // None of these files gives an error: a file cut short is read as far as it goes.
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.cutShortReason, c.reason);
  }
}

}  // namespace
