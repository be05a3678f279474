#pragma once

#include <cstdint>
#include <string>

// The time a ping was recorded, as the recording's format gives it (XTF: in every ping's record
// header, to the hundredth of a second; the native format records none). All zero when unknown.
struct PingTime {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;

  bool Known() const { return year != 0; }
};

// A line keeps its ping time in 8 bytes: milliseconds from 1970-01-01 00:00 of the recording's own
// clock (no time zone is applied; the formats record none). Every line of a long recording carries
// one, so it is a count rather than the broken-down PingTime.
inline constexpr int64_t kNoPingTime = INT64_MIN;

// kNoPingTime for an unknown time.
int64_t PingTimeMilliseconds(const PingTime& time);
// Unknown (all zero) for kNoPingTime or a count outside the years 1..9999; the hundredths are the
// milliseconds cut to hundredths.
PingTime PingTimeFromMilliseconds(int64_t milliseconds);
// "2024-05-03 10:22:41.25"; empty for an unknown time.
std::string PingTimeText(const PingTime& time);
