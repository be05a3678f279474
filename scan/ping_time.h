#pragma once

#include <cstdint>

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
