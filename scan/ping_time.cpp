/*
 * Converts between a broken-down ping time and a millisecond count from 1970-01-01 using
 * std::chrono civil dates, and formats it as text. Unknown times map to kNoPingTime or an all-zero
 * PingTime in both directions.
 */
#include "scan/ping_time.h"

#include <chrono>
#include <cstdio>

namespace {

constexpr int64_t kMillisecondsPerDay = 86'400'000;

}  // namespace

int64_t PingTimeMilliseconds(const PingTime& time) {
  if (!time.Known()) return kNoPingTime;
  using namespace std::chrono;
  const year_month_day date{year{time.year}, month{static_cast<unsigned>(time.month)},
                            day{static_cast<unsigned>(time.day)}};
  const int64_t days = sys_days{date}.time_since_epoch().count();
  // Example: 1970-01-02 00:00:01.25 is day 1, so 86,400,000 + 1,000 + 250 = 86,401,250.
  return days * kMillisecondsPerDay + ((time.hour * 60 + time.minute) * 60 + time.second) * int64_t{1000} +
         time.hundredths * int64_t{10};
}

PingTime PingTimeFromMilliseconds(int64_t milliseconds) {
  using namespace std::chrono;
  // Days from the epoch to 0001-01-01 and to 10000-01-01: outside them no date of four digits.
  constexpr int64_t kFirstDay = -719'162;
  constexpr int64_t kEndDay = 2'932'897;
  if (milliseconds == kNoPingTime) return {};
  int64_t days = milliseconds / kMillisecondsPerDay;
  int64_t rest = milliseconds % kMillisecondsPerDay;
  // Floors toward earlier days for negative counts: -1 gives day -1 and rest 86,399,999, that is
  // 1969-12-31 23:59:59.99.
  if (rest < 0) {
    rest += kMillisecondsPerDay;
    --days;
  }
  if (days < kFirstDay || days >= kEndDay) return {};
  const year_month_day date{sys_days{std::chrono::days{days}}};
  PingTime t;
  t.year = static_cast<int>(date.year());
  t.month = static_cast<int>(static_cast<unsigned>(date.month()));
  t.day = static_cast<int>(static_cast<unsigned>(date.day()));
  t.hour = static_cast<int>(rest / 3'600'000);
  t.minute = static_cast<int>(rest / 60'000 % 60);
  t.second = static_cast<int>(rest / 1000 % 60);
  t.hundredths = static_cast<int>(rest % 1000 / 10);
  return t;
}

std::string PingTimeText(const PingTime& time) {
  if (!time.Known()) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%02d", time.year, time.month, time.day,
                time.hour, time.minute, time.second, time.hundredths);
  return text;
}
