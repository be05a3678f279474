// The bottom-track overlay on a synthesised recording whose first sea-floor return is known: the
// picks, the inverted pixels they draw and nothing else, in both row modes, and the tracking again
// after the set changed.
#include <gtest/gtest.h>

#include <QTest>

#include "geo/measure_label.h"
#include "render/display_formats.h"
#include "scan/line_geometry.h"
#include "tests/support/view_test_support.h"

namespace {

constexpr int kSide = 200;  // samples per channel
constexpr float kSpacing = 0.1f;

// First sea-floor sample of line i on each side: steps of 20 lines, starboard 4 samples further out.
int PortReturn(int i) { return 40 + 12 * ((i / 20) % 2); }
int StarboardReturn(int i) { return PortReturn(i) + 4; }

// Quiet water down to the first return, then a bright floor fading slowly, with a little texture.
void AddSurvey(CScanSet& set, int from, int to) {
  for (int i = from; i < to; ++i) {
    auto line = std::make_unique<CScanLine>();
    for (int side = 0; side < 2; ++side) {
      SampleBuffer& channel = side == 0 ? line->m_port : line->m_starboard;
      const int first = side == 0 ? PortReturn(i) : StarboardReturn(i);
      channel.Resize(kSide);
      for (int j = 0; j < kSide; ++j)
        channel.begin()[j] =
            static_cast<uint8_t>(j < first ? 4 + (i + j) % 3 : 200 - j / 4 + (i * 7 + j) % 9);
    }
    line->m_nav = {0.5 + i * 1e-6, 0.2, 2.0f, 0.0f};
    line->m_sampleSpacing = kSpacing;
    set.m_maxSampleCount = 2 * kSide;
    set.Append(std::move(line));
  }
}

// The x of every pixel of row y that differs between the two shots; each must be inverted.
std::vector<int> ChangedPixels(const QImage& with, const QImage& without, int y) {
  std::vector<int> xs;
  for (int x = 0; x < with.width(); ++x) {
    if (with.pixel(x, y) == without.pixel(x, y)) continue;
    EXPECT_EQ(with.pixel(x, y) & 0xFFFFFF, ~without.pixel(x, y) & 0xFFFFFF) << x << "," << y;
    xs.push_back(x);
  }
  return xs;
}

TEST(BottomTrackOverlay, IsOffByDefaultAndTracksTheKnownAltitudeOnceShown) {
  CScanSet set;
  AddSurvey(set, 0, 120);
  ViewHarness h(&set, 400, 300, FIT_WIDTH);
  EXPECT_FALSE(h.view.ShowsBottomTrack());
  EXPECT_TRUE(h.view.BottomTrack().empty()) << "nothing tracked while the overlay is off";
  h.view.SetShowBottomTrack(true);
  ASSERT_EQ(h.view.BottomTrack().size(), 120u);
  for (int i = 0; i < 120; ++i) {
    const BottomPick& pick = h.view.BottomTrack()[static_cast<size_t>(i)];
    EXPECT_NEAR(pick.port, PortReturn(i) * kSpacing, 1e-4) << i;
    EXPECT_NEAR(pick.starboard, StarboardReturn(i) * kSpacing, 1e-4) << i;
  }
}

// Rows are 400 columns; at 400 pixels in Fit Width and in Actual Size a column is a pixel, so the
// first-return sample j lies at x = 199 - j to port and 200 + j to starboard.
TEST(BottomTrackOverlay, InvertsOneUnbrokenLinePerSideAndNothingElse) {
  for (const FitMode mode : {FIT_WIDTH, FIT_ACTUAL_SIZE}) {
    SCOPED_TRACE(mode);
    CScanSet set;
    AddSurvey(set, 0, 120);
    ViewHarness h(&set, 400, 300, mode);
    const QImage without = Shot(h.view);
    h.view.SetShowBottomTrack(true);
    const QImage with = Shot(h.view);
    const int ruler = h.view.RulerHeight();
    for (int y = 0; y < ruler; ++y) EXPECT_TRUE(ChangedPixels(with, without, y).empty()) << y;
    for (int y = ruler; y < 300; ++y) {
      const int line = LineIndexAtRow(120, ruler, y);
      const std::vector<int> xs = ChangedPixels(with, without, y);
      if (line < 0) {
        EXPECT_TRUE(xs.empty()) << "row " << y << " shows no line";
        continue;
      }
      const int port = kSide - 1 - PortReturn(line), starboard = kSide + StarboardReturn(line);
      if (line + 1 >= 120 || PortReturn(line + 1) == PortReturn(line)) {
        EXPECT_EQ(xs, std::vector<int>({port, starboard})) << "row " << y;
      } else {
        // Where the floor steps, the row joins its pick to the one above with a horizontal run.
        const int portAbove = kSide - 1 - PortReturn(line + 1);
        const int starboardAbove = kSide + StarboardReturn(line + 1);
        std::vector<int> expected;
        for (int x = std::min(port, portAbove + 1); x <= std::max(port, portAbove - 1); ++x)
          expected.push_back(x);
        for (int x = std::min(starboard, starboardAbove + 1); x <= std::max(starboard, starboardAbove - 1);
             ++x)
          expected.push_back(x);
        EXPECT_EQ(xs, expected) << "row " << y;
      }
    }
    h.view.SetShowBottomTrack(false);
    EXPECT_EQ(Shot(h.view), without) << "hidden again, the waterfall is as it was";
  }
}

// The height rule takes the first click's distance from the track as the sonar's height: with the
// overlay shown that click snaps to the first return it marks on the clicked side, without it the
// click counts where it was made. Rows are 400 columns on 400 pixels, so sample j of a side lies at
// x = 199 - j to port and 200 + j to starboard.
TEST(BottomTrackOverlay, TheFirstHeightClickSnapsToTheReturnShownOnItsSide) {
  struct Case {
    FitMode mode;
    bool shown, starboard;
  };
  const Case cases[] = {{FIT_WIDTH, true, false},
                        {FIT_ACTUAL_SIZE, true, true},
                        {FIT_WIDTH, false, true},
                        {FIT_ACTUAL_SIZE, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.shown ? " shown" : " hidden")
                                    << (c.starboard ? " starboard" : " port"));
    CScanSet set;
    AddSurvey(set, 0, 120);
    ViewHarness h(&set, 400, 300, c.mode);
    h.view.SetShowBottomTrack(c.shown);
    h.view.SetMode(MODE_MEASURE_HEIGHT);
    const auto x = [&](int j) { return c.starboard ? kSide + j : kSide - 1 - j; };
    const int y = 100, line = LineIndexAtRow(120, h.view.RulerHeight(), y);
    ASSERT_TRUE(set.Line(line));
    const int returnSample = c.starboard ? StarboardReturn(line) : PortReturn(line);
    // The marks of the measurement start where the overlay draws the return.
    const std::optional<BottomTrackMark> mark = h.view.BottomTrackMarkAt({x(20), y});
    ASSERT_EQ(mark.has_value(), c.shown);
    if (mark) {
      EXPECT_EQ(mark->point, QPoint(x(returnSample), y));
    }
    h.Click({x(20), y});  // in the water column, well inside the first return
    h.Click({x(120), y});
    h.Move({x(160), y});
    const int bottom = c.shown ? returnSample : 20;
    const ShadowDistances expected = MeasureShadow(*set.Line(line), x(bottom), x(120), x(160));
    EXPECT_NEAR(expected.across, bottom * kSpacing, 1.01 * kSpacing) << "within a sample of the return";
    EXPECT_EQ(h.view.MeasureText(), FormatShadowEndLabel(expected, g_displayFormats.length));
  }
}

TEST(BottomTrackOverlay, IsNotDrawnInFitAll) {
  CScanSet set;
  AddSurvey(set, 0, 120);
  ViewHarness h(&set, 400, 300, FIT_ALL);
  const QImage without = Shot(h.view);
  h.view.SetShowBottomTrack(true);
  EXPECT_EQ(Shot(h.view), without);
}

TEST(BottomTrackOverlay, IsTrackedAgainWhenTheSetChanges) {
  CScanSet set;
  AddSurvey(set, 0, 60);
  ViewHarness h(&set, 400, 300, FIT_WIDTH);
  h.view.SetShowBottomTrack(true);
  ASSERT_EQ(h.view.BottomTrack().size(), 60u);
  AddSurvey(set, 60, 100);
  h.view.OnUpdate();
  ASSERT_TRUE(WaitUntil([&] { return h.view.BottomTrack().size() == 100u; }));
  EXPECT_NEAR(h.view.BottomTrack()[90].port, PortReturn(90) * kSpacing, 1e-4);
  // The newest line is on the top row under the ruler band.
  const QImage shot = Shot(h.view);
  h.view.SetShowBottomTrack(false);
  const std::vector<int> xs = ChangedPixels(shot, Shot(h.view), h.view.RulerHeight());
  EXPECT_EQ(xs, std::vector<int>({kSide - 1 - PortReturn(99), kSide + StarboardReturn(99)}));
}

}  // namespace
