/*
 * Writes a short synthesised recording in each Lowrance and JSF layout the synthesiser offers,
 * imports it through ImportScan into a CScanSet, and checks it line by line against pings
 * regenerated by a fresh CSynthRecording built from the same options. Each case supplies the
 * writer, the sample depth, the number of frequencies and a position tolerance. Navigation is
 * compared in degrees, and both sides' bytes against what the importer should derive from the raw
 * amplitudes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/units.h"
#include "scan/import_scan.h"
#include "scan/io/jsf_reader.h"
#include "scan/io/lowrance_format.h"
#include "tests/support/temp_dir.h"
#include "tools/synth_recording.h"
#include "tools/synth_writer.h"

namespace {

// Synthesised, then read back through the viewer's import: every line's position and every sample
// against the synthesiser's own pings, in each format and layout it writes.
TEST(SynthFormats, WrittenSurveysReadBackAsSynthesised) {
  const struct {
    const char* name;
    int bits;
    int frequencies;
    // Returns an error message, which is empty on success.
    std::function<std::string(const std::string&, const SynthOptions&)> write;
    double positionDegrees;  // what the format's position integers can hold
  } cases[] = {
      {"composite.sl2", 8, 1,
       [](const std::string& p, const SynthOptions& o) {
         return WriteSynthLowrance(p, o, kSlFormatSl2, true);
       },
       1e-5},
      {"split.sl2", 8, 1,
       [](const std::string& p, const SynthOptions& o) {
         return WriteSynthLowrance(p, o, kSlFormatSl2, false);
       },
       1e-5},
      {"composite.sl3", 8, 1,
       [](const std::string& p, const SynthOptions& o) {
         return WriteSynthLowrance(p, o, kSlFormatSl3, true);
       },
       1e-5},
      {"sixteen.jsf", 16, 1, [](const std::string& p, const SynthOptions& o) { return WriteSynthJsf(p, o); },
       2e-6},
      {"thirtytwo.jsf", 32, 1,
       [](const std::string& p, const SynthOptions& o) { return WriteSynthJsf(p, o); }, 2e-6},
      {"two.jsf", 16, 2, [](const std::string& p, const SynthOptions& o) { return WriteSynthJsf(p, o); },
       2e-6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    SynthOptions options;
    options.lines = 40;
    options.samples = 120;
    options.bits = c.bits;
    options.frequencies = c.frequencies;
    // A fixed seed lets the CSynthRecording below rebuild exactly the pings that were written.
    options.seed = 9;
    const std::string path = dir.File(c.name);
    ASSERT_EQ(c.write(path, options), "");
    CScanSet set;
    int asked = 0;
    const ImportResult result = ImportScan(set, path, [&](const std::string&) {
      ++asked;
      return false;  // the high frequency where there are two
    });
    ASSERT_TRUE(result.error.empty());
    // The frequency prompt must come once only for the two-frequency file and never for
    // single-frequency ones.
    EXPECT_EQ(asked, c.frequencies - 1);
    ASSERT_EQ(set.LineCount(), options.lines);
    const bool jsf = std::string(c.name).ends_with(".jsf");
    // Index of the frequency the import kept: 0 with one frequency, 1 with two, matching the
    // callback's answer.
    const int frequency = c.frequencies - 1;
    CSynthRecording synth(options);
    SynthPing ping;
    for (int i = 0; i < options.lines; ++i) {
      SCOPED_TRACE(i);
      synth.MakePing(i, ping);
      const CScanLine& line = *set.Line(i);
      // The importer keeps navigation in radians, so it is converted back before comparing against
      // the format's positional precision.
      EXPECT_NEAR(line.m_nav.latitude * kDegreesPerRadian, ping.latitude, c.positionDegrees);
      EXPECT_NEAR(line.m_nav.longitude * kDegreesPerRadian, ping.longitude, c.positionDegrees);
      EXPECT_NEAR(line.m_nav.heading * kDegreesPerRadian, ping.headingDegrees, 0.01);
      EXPECT_NEAR(line.m_sensorAltitude, ping.altitude, 0.01);
      const ScanSamples samples = set.Samples(i);
      ASSERT_TRUE(samples);
      for (int side = 0; side < 2; ++side) {
        // Channels come in port/starboard pairs per frequency, so the second frequency's port side
        // is channels[2].
        const std::vector<uint16_t>& amplitudes = ping.channels[2 * frequency + side];
        std::vector<uint8_t> expected;
        for (uint16_t a : amplitudes) {
          // For 32-bit JSF the expected magnitude is 5 * (a / 10) with integer division, so an
          // amplitude of 1234 gives 615 before JsfSampleLevel.
          const uint32_t magnitude = c.bits == 32 ? 5u * (a / 10u) : a;
          expected.push_back(jsf ? JsfSampleLevel(magnitude, 1) : CSynthRecording::ToByte(a));
        }
        const auto got = side == 0 ? samples.Port() : samples.Starboard();
        ASSERT_EQ(std::vector<uint8_t>(got.begin(), got.end()), expected) << "side " << side;
      }
    }
  }
}

}  // namespace
