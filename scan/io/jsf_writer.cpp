/*
 * Builds JSF messages as byte vectors. BuildJsfMessage puts the message header before any body,
 * and the NMEA and ping builders make their bodies and pass them to it. PingBody zero-fills a ping
 * header and stores only the chosen fields, each at its offset in host byte order. The ping
 * builders then copy the samples in after that header.
 */
#include "scan/io/jsf_writer.h"

#include <cmath>
#include <cstring>

namespace {

// Copies the value's raw bytes in host order; the caller must have sized `bytes` so that offset
// plus sizeof value fits.
template <typename T>
void Put(std::vector<uint8_t>& bytes, size_t offset, T value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

std::vector<uint8_t> PingBody(const JsfPingFields& f, int16_t format, uint16_t count, size_t dataBytes) {
  std::vector<uint8_t> body(kJsfPingHeaderSize + dataBytes, 0);
  Put(body, kJsfPingNumberOffset, f.pingNumber);
  // Zero leaves both time fields zero. Otherwise the whole seconds and the milliseconds into the
  // current day are written: 90,061,500 ms gives 90,061 s and 3,661,500 ms today.
  if (f.timeMilliseconds > 0) {
    Put(body, kJsfTimeOffset, static_cast<int32_t>(f.timeMilliseconds / 1000));
    Put(body, kJsfMillisecondsTodayOffset, static_cast<int32_t>(f.timeMilliseconds % 86'400'000));
  }
  Put(body, kJsfDataFormatOffset, format);
  // Degrees times 600000 gives 10000ths of a minute (60 minutes × 10000), so 1.5° is written as
  // 900000.
  Put(body, kJsfXOffset, static_cast<int32_t>(std::lround(f.longitude * 600000.0)));
  Put(body, kJsfYOffset, static_cast<int32_t>(std::lround(f.latitude * 600000.0)));
  Put(body, kJsfCoordinateUnitsOffset, kJsfUnitsMinutes);
  Put(body, kJsfSampleCountOffset, count);
  Put(body, kJsfSampleIntervalOffset, f.sampleIntervalNs);
  // Altitude is stored in millimetres, heading in hundredths of a degree and speed in tenths of a
  // knot, each rounded to the nearest.
  Put(body, kJsfAltitudeOffset, static_cast<int32_t>(std::lround(f.altitudeMetres * 1000.0)));
  Put(body, kJsfSoundSpeedOffset, f.soundSpeed);
  Put(body, kJsfWeightingOffset, f.weighting);
  Put(body, kJsfHeadingOffset, static_cast<uint16_t>(std::lround(f.headingDegrees * 100.0)));
  Put(body, kJsfSpeedOffset, static_cast<int16_t>(std::lround(f.speedKnots * 10.0)));
  return body;
}

}  // namespace

std::vector<uint8_t> BuildJsfMessage(uint16_t type, uint8_t subsystem, uint8_t channel,
                                     std::span<const uint8_t> body) {
  // Zero-filled, so every header byte not set below stays 0.
  std::vector<uint8_t> m(kJsfMessageHeaderSize + body.size(), 0);
  Put(m, kJsfMarkerOffset, kJsfMarker);
  m[kJsfVersionOffset] = 16;
  Put(m, kJsfTypeOffset, type);
  m[kJsfSubsystemOffset] = subsystem;
  m[kJsfChannelOffset] = channel;
  Put(m, kJsfBodySizeOffset, static_cast<int32_t>(body.size()));
  if (!body.empty()) std::memcpy(m.data() + kJsfMessageHeaderSize, body.data(), body.size());
  return m;
}

std::vector<uint8_t> BuildJsfNmea(int32_t seconds, std::string_view sentence) {
  // The seconds fill the first four bytes, and the bytes up to the text offset stay zero. The text
  // is copied without a terminator, and the body ends with it.
  std::vector<uint8_t> body(kJsfNmeaTextOffset + sentence.size(), 0);
  Put(body, 0, seconds);
  if (!sentence.empty()) std::memcpy(body.data() + kJsfNmeaTextOffset, sentence.data(), sentence.size());
  return BuildJsfMessage(kJsfNmeaString, 0, 0, body);
}

std::vector<uint8_t> BuildJsfPing16(const JsfPingFields& f, std::span<const uint16_t> samples) {
  std::vector<uint8_t> body =
      PingBody(f, kJsfFormatEnvelope, static_cast<uint16_t>(samples.size()), samples.size_bytes());
  if (!samples.empty()) std::memcpy(body.data() + kJsfPingHeaderSize, samples.data(), samples.size_bytes());
  return BuildJsfMessage(kJsfSonarData, f.subsystem, f.channel, body);
}

std::vector<uint8_t> BuildJsfPing32(const JsfPingFields& f, std::span<const int16_t> realImaginary) {
  // Each sample is a real and imaginary pair, so the count is half the values: 200 int16 values
  // give 100 samples and 400 data bytes.
  std::vector<uint8_t> body = PingBody(f, kJsfFormatAnalytic, static_cast<uint16_t>(realImaginary.size() / 2),
                                       realImaginary.size_bytes());
  if (!realImaginary.empty())
    std::memcpy(body.data() + kJsfPingHeaderSize, realImaginary.data(), realImaginary.size_bytes());
  return BuildJsfMessage(kJsfSonarData, f.subsystem, f.channel, body);
}
