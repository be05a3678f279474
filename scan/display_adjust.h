#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "scan/bottom_track.h"
#include "scan/scan_samples.h"
#include "scan/scan_set.h"

// What the analyst sets on top of the gain: brightness, contrast and gamma as one table from display
// byte to display byte, the across-track normalisation and the hidden water column. Every control at
// its neutral value draws exactly the rows RenderLineRow draws.

struct DisplaySettings {
  int brightness = 0;  // -100..100: percent of full scale added after contrast
  int contrast = 0;    // -100..100: the slope about mid-grey, x 0.25 at -100 to x 4 at 100
  double gamma = 1.0;  // 0.1..10: values above 1 lift the dark levels
  bool normalise = false;
  bool hideWaterColumn = false;

  bool TableIsIdentity() const { return brightness == 0 && contrast == 0 && gamma == 1.0; }
  bool IsNeutral() const { return TableIsIdentity() && !normalise && !hideWaterColumn; }
  // Brings every value into its range (NaN gamma to 1).
  DisplaySettings Clamped() const;
};

using DisplayTable = std::array<uint8_t, 256>;

// Display byte v drawn as table[v]: never decreasing in v, every value in 0..255, the identity for
// neutral brightness, contrast and gamma.
DisplayTable BuildDisplayTable(const DisplaySettings& settings);

// The mean display level of every across-track bin of each side over a recording. Bins are ground
// range where the line's altitude is known: the fall-off follows the grazing angle, which ground range
// tracks whatever the altitude of the line, and the water column (slant range below the altitude)
// falls in no bin, so its noise neither drags the nearest bins down nor gets amplified. Lines without
// an altitude are binned by slant range.
class CAcrossTrackTable {
 public:
  static constexpr int kBins = 256;
  static constexpr double kMaxFactor = 8.0;  // a bin of almost no echo is not lifted beyond this
  // A longer recording is averaged over this many lines, in kSampleRuns runs of neighbours spread evenly
  // from its first line to its last: the means are then as steady as the speckle allows, and building
  // the table reads a fixed part of the file however long it is.
  static constexpr int kSampleRuns = 64;
  static constexpr int kSampleRunLines = 16;

  bool Empty() const { return m_overall <= 0.0; }
  double Overall() const { return m_overall; }
  double BinWidth() const { return m_binWidth; }
  // Mean display level of bin `bin` of side 0 (port) or 1 (starboard); 0 when no sample fell in it.
  double Mean(int side, int bin) const { return m_mean[side][static_cast<size_t>(bin)]; }

  // The bins of samples 0 .. count - 1 of a line with this spacing and altitude (0: unknown), -1 in
  // the water column: sample k belongs to the highest bin whose near edge its range reaches.
  void Bins(int count, double spacing, double altitude, int* bins) const;
  // The factor each of the first `count` samples of one side is multiplied by: the recording's overall
  // level over its bin's mean, 1 in the water column and in bins that hold nothing.
  void Factors(int side, int count, double spacing, double altitude, float* factors) const;

  // One pass over the set's lines (every line of a short recording, the sampled runs of a long one;
  // samples that cannot be read are left out); `bottom` (one pick per line, may be empty) gives
  // altitudes where the sensor recorded none.
  static CAcrossTrackTable Build(const CScanSet& set, const std::vector<BottomPick>& bottom);

 private:
  std::array<std::vector<double>, 2> m_mean{std::vector<double>(kBins, 0.0), std::vector<double>(kBins, 0.0)};
  double m_binWidth = 1.0;
  double m_overall = 0.0;
};

// The altitude a line is binned and hidden by: the tracked bottom where there is one, else the sensor's.
double LineAltitude(const CScanLine& line, const BottomPick* pick);

// Everything drawing a row needs for the settings: the table, the normalisation and the tracked
// bottom, prepared once for a recording. Rows may be drawn from several threads at once.
class CDisplayRendering {
 public:
  CDisplayRendering() = default;
  // Tracks the bottom and builds the normalisation only when a setting needs them.
  CDisplayRendering(const CScanSet& set, const DisplaySettings& settings);

  const DisplaySettings& Settings() const { return m_settings; }
  // Other brightness, contrast and gamma (or fewer of the other controls) on what was prepared: the
  // bottom track and the normalisation table stay as they are.
  void SetSettings(const DisplaySettings& settings);
  bool IsNeutral() const { return m_settings.IsNeutral(); }
  const DisplayTable& Table() const { return m_table; }
  const CAcrossTrackTable& AcrossTrack() const { return m_across; }
  const std::vector<BottomPick>& Bottom() const { return m_bottom; }

  // Line `index` of the set as a row of display bytes (RenderLineRow's layout); at neutral exactly
  // RenderLineRow. Outputs that average display bytes or write them out take these: the table does not
  // commute with an average.
  void RenderRow(const CScanLine& line, int index, const ScanSamples& samples, uint8_t* row) const;

  // For drawing through a colour lookup: the row as indices whose display byte is ColourIndexTable()[i],
  // so that ColourIndexTable()[index] equals RenderRow's byte in every column. The brightness, contrast
  // and gamma table is left out of the row, and a caller composes ColourIndexTable() into its colours
  // once per setting (colours[ColourIndexTable()[i]]), which makes the table free per pixel.
  void RenderColourIndices(const CScanLine& line, int index, const ScanSamples& samples, uint8_t* row) const;
  const DisplayTable& ColourIndexTable() const { return m_indexTable; }

 private:
  // The row through `table` (nullptr: none), its quotients kept within low .. high, the hidden water
  // column written as `hidden`.
  void Render(const CScanLine& line, int index, const ScanSamples& samples, const uint8_t* table, uint8_t low,
              uint8_t high, uint8_t hidden, uint8_t* row) const;
  void PrepareColourIndices();

  DisplaySettings m_settings;
  uint64_t m_id = 0;  // tells this rendering's cached factors from another's
  DisplayTable m_table = BuildDisplayTable({});
  // RenderColourIndices' way of drawing: the table it composes, the range its quotients are clamped to,
  // the index of the hidden water column, and whether the table must stay in the row after all.
  DisplayTable m_indexTable = m_table;
  uint8_t m_indexLow = 0;
  uint8_t m_indexHigh = 255;
  uint8_t m_hiddenIndex = 0;
  bool m_tableInRow = false;
  CAcrossTrackTable m_across;
  std::vector<BottomPick> m_bottom;
};

// RenderRow through `display` when there is one, RenderLineRow otherwise.
void RenderDisplayRow(const CDisplayRendering* display, const CScanLine& line, int index,
                      const ScanSamples& samples, uint8_t* row);
