#include "scan/ping_time.h"

#include <gtest/gtest.h>

#include <ctime>

#include "scan/io/xtf_reader.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xtf_fixture.h"

namespace {

// The C library's own calendar, as the reference for the count of milliseconds.
int64_t ReferenceMilliseconds(const PingTime& t) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  return static_cast<int64_t>(timegm(&tm)) * 1000 + t.hundredths * 10;
}

bool Same(const PingTime& a, const PingTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second && a.hundredths == b.hundredths;
}

}  // namespace

// Dates across leap days, the epoch itself (which must not read as unknown), before it and far after.
TEST(PingTime, MillisecondsMatchTheCalendarAndReadBack) {
  const PingTime times[] = {
      {1970, 1, 1, 0, 0, 0, 0},       {1969, 12, 31, 23, 59, 59, 99}, {1900, 3, 1, 12, 0, 0, 1},
      {2000, 2, 29, 6, 7, 8, 9},      {2024, 5, 3, 10, 22, 41, 25},   {2100, 2, 28, 23, 59, 59, 50},
      {9999, 12, 31, 23, 59, 59, 99},
  };
  for (const PingTime& t : times) {
    const std::string text = PingTimeText(t);
    SCOPED_TRACE(text);
    const int64_t ms = PingTimeMilliseconds(t);
    EXPECT_NE(ms, kNoPingTime);
    EXPECT_EQ(ms, ReferenceMilliseconds(t));
    EXPECT_TRUE(Same(PingTimeFromMilliseconds(ms), t));
    EXPECT_EQ(PingTimeText(PingTimeFromMilliseconds(ms)), text);
  }
  EXPECT_EQ(PingTimeText({2024, 5, 3, 10, 2, 4, 5}), "2024-05-03 10:02:04.05");
  EXPECT_EQ(PingTimeMilliseconds(PingTime{}), kNoPingTime);
  for (const int64_t ms : {kNoPingTime, ReferenceMilliseconds({10000, 1, 1, 0, 0, 0, 0})}) {
    EXPECT_FALSE(PingTimeFromMilliseconds(ms).Known()) << ms;
  }
  EXPECT_EQ(PingTimeText(PingTime{}), "");
}

// Every line of an XTF recording keeps the time of its own ping record; a ping whose date is out of
// range has none, and its neighbours keep theirs.
TEST(PingTime, EachXtfLineKeepsItsPingsTime) {
  struct Case {
    int year, month, day, hour, minute, second, hundredths;
  };
  const Case cases[] = {
      {2024, 2, 29, 23, 59, 59, 99}, {2024, 3, 1, 0, 0, 0, 0},   {2024, 13, 1, 0, 0, 0, 0},  // no such month
      {1999, 12, 31, 12, 30, 5, 42}, {2024, 3, 1, 0, 0, 1, 100},  // no such hundredth
  };
  static const std::vector<uint8_t> echo(20, 40);
  XtfFixture file;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    XtfPingHeader header = PingHeader(static_cast<int32_t>(i), 48.5 + static_cast<double>(i) * 1e-4);
    header.time = {static_cast<uint8_t>(c.month), static_cast<uint8_t>(c.day), static_cast<uint8_t>(c.hour),
                   static_cast<uint8_t>(c.minute), static_cast<uint8_t>(c.second)};
    const size_t at = file.Size();
    file.Ping(header, {XtfChannelBlock::Bytes(0, 20, echo), XtfChannelBlock::Bytes(1, 20, echo)});
    file.Bytes()[at + 14] = static_cast<uint8_t>(c.year & 0xff);  // the year, little-endian
    file.Bytes()[at + 15] = static_cast<uint8_t>(c.year >> 8);
    file.Bytes()[at + 21] = static_cast<uint8_t>(c.hundredths);
  }
  TempDir dir;
  CScanSet low;
  CScanSet high;
  ReadXtfFile(file.Write(dir.File("times.xtf")), low, high);
  ASSERT_EQ(low.LineCount(), static_cast<int>(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    const PingTime expected{c.year, c.month, c.day, c.hour, c.minute, c.second, c.hundredths};
    const int64_t stored = low.Line(static_cast<int>(i))->m_pingTime;
    if (c.month > 12 || c.hundredths > 99) {
      EXPECT_EQ(stored, kNoPingTime);
      continue;
    }
    EXPECT_EQ(stored, ReferenceMilliseconds(expected));
    EXPECT_TRUE(Same(PingTimeFromMilliseconds(stored), expected));
  }
}
