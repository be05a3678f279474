#include "scan/display_adjust.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

#include "scan/io/sample_cache.h"
#include "scan/line_gain.h"
#include "scan/line_geometry.h"

DisplaySettings DisplaySettings::Clamped() const {
  DisplaySettings out = *this;
  out.brightness = std::clamp(brightness, -100, 100);
  out.contrast = std::clamp(contrast, -100, 100);
  out.gamma = std::isnan(gamma) ? 1.0 : std::clamp(gamma, 0.1, 10.0);
  return out;
}

DisplayTable BuildDisplayTable(const DisplaySettings& settings) {
  const DisplaySettings s = settings.Clamped();
  DisplayTable table{};
  for (int v = 0; v < 256; ++v) table[static_cast<size_t>(v)] = static_cast<uint8_t>(v);
  if (s.TableIsIdentity()) return table;
  // Each step is non-decreasing in x and the clamp keeps the order, so the table never decreases.
  const double slope = std::exp2(s.contrast / 50.0);
  for (int v = 0; v < 256; ++v) {
    double x = std::pow(v / 255.0, 1.0 / s.gamma);
    x = (x - 0.5) * slope + 0.5 + s.brightness / 100.0;
    table[static_cast<size_t>(v)] = static_cast<uint8_t>(std::lround(std::clamp(x, 0.0, 1.0) * 255.0));
  }
  return table;
}

double LineAltitude(const CScanLine& line, const BottomPick* pick) {
  const double tracked = pick ? pick->Altitude() : 0.0;
  if (tracked > 0.0 && std::isfinite(tracked)) return tracked;
  const double sensor = line.m_sensorAltitude;
  return sensor > 0.0 && std::isfinite(sensor) ? sensor : 0.0;
}

namespace {

// Metres per sample, or one unit per sample for a line that records no spacing.
double SpacingOf(const CScanLine& line) {
  const double spacing = line.m_sampleSpacing;
  return spacing > 0.0 && std::isfinite(spacing) ? spacing : 1.0;
}

const BottomPick* PickOf(const std::vector<BottomPick>& bottom, int index) {
  return index >= 0 && static_cast<size_t>(index) < bottom.size() ? &bottom[static_cast<size_t>(index)]
                                                                  : nullptr;
}

}  // namespace

void CAcrossTrackTable::Bins(int count, double spacing, double altitude, int* bins) const {
  // Walks out from the track comparing squares, so no sample needs a square root: the bin only grows
  // with k, and its near edge b * width is reached when (b * width)^2 <= slant^2 - altitude^2.
  const double altitude2 = altitude > 0.0 ? altitude * altitude : 0.0;
  double nextEdge = m_binWidth;
  int bin = 0;
  for (int k = 0; k < count; ++k) {
    const double slant = (k + 0.5) * spacing;
    if (altitude > 0.0 && slant <= altitude) {
      bins[k] = -1;
      continue;
    }
    const double range2 = slant * slant - altitude2;
    while (bin < kBins - 1 && nextEdge * nextEdge <= range2) {
      ++bin;
      nextEdge = (bin + 1) * m_binWidth;
    }
    bins[k] = bin;
  }
}

void CAcrossTrackTable::Factors(int side, int count, double spacing, double altitude, float* factors) const {
  if (Empty()) {
    std::fill(factors, factors + count, 1.0f);
    return;
  }
  thread_local std::vector<int> bins;
  bins.resize(static_cast<size_t>(std::max(count, 0)));
  Bins(count, spacing, altitude, bins.data());
  for (int k = 0; k < count; ++k) {
    const int bin = bins[static_cast<size_t>(k)];
    const double mean = bin >= 0 ? Mean(side, bin) : 0.0;
    factors[k] = mean > 0.0 ? static_cast<float>(std::min(kMaxFactor, m_overall / mean)) : 1.0f;
  }
}

namespace {

// The lines the table is averaged over, as runs of neighbours (first line, count): all of a short
// recording, else kSampleRuns runs of kSampleRunLines spread evenly over it. No run is longer than
// kSampleRunLines, so a run read on its own never holds much.
std::vector<std::pair<int, int>> SampledRuns(int lineCount) {
  constexpr int runs = CAcrossTrackTable::kSampleRuns, run = CAcrossTrackTable::kSampleRunLines;
  std::vector<std::pair<int, int>> sampled;
  if (lineCount <= runs * run) {
    for (int first = 0; first < lineCount; first += run)
      sampled.emplace_back(first, std::min(run, lineCount - first));
    return sampled;
  }
  for (int r = 0; r < runs; ++r)
    sampled.emplace_back(static_cast<int>(static_cast<int64_t>(r) * (lineCount - run) / (runs - 1)), run);
  return sampled;
}

}  // namespace

namespace {

// The column sums of the lines that share one binning (the same sample counts, spacing and altitude).
// The tracked bottom puts altitudes on whole samples, so a handful of binnings serve most lines: each
// line then costs one add per sample, which vectorises, and the bins are found and its sums shared out
// to them once per binning rather than one scattered add per sample.
struct BinningSums {
  int port = -1, starboard = -1;
  double spacing = 0.0, altitude = 0.0;
  int64_t lines = 0;
  uint64_t lastUse = 0;
  std::vector<uint32_t> columns;  // row columns, as RenderLineRow lays them out

  // 255 per line fits 32 bits for this many lines.
  static constexpr int64_t kMaxLines = int64_t{1} << 24;
};

}  // namespace

CAcrossTrackTable CAcrossTrackTable::Build(const CScanSet& set, const std::vector<BottomPick>& bottom) {
  CAcrossTrackTable table;
  double reach = 0.0;  // the longest slant range of any side: the bins share it out
  for (int i = 0; i < set.LineCount(); ++i) {
    const CScanLine* line = set.Line(i);
    if (!line) continue;
    const int count = std::max(line->m_port.count, line->m_starboard.count);
    reach = std::max(reach, count * SpacingOf(*line));
  }
  if (!(reach > 0.0)) return table;
  table.m_binWidth = reach / kBins;

  // Whole numbers all: the sums are exact in any order, as if each sample were added to its bin.
  std::array<std::vector<double>, 2> sums{std::vector<double>(kBins, 0.0), std::vector<double>(kBins, 0.0)};
  std::array<std::vector<int64_t>, 2> counts{std::vector<int64_t>(kBins, 0), std::vector<int64_t>(kBins, 0)};
  std::vector<int> bins;
  const auto shareOut = [&](BinningSums& b) {
    if (b.lines == 0) return;
    const int P = b.port, S = b.starboard, n = std::max(P, S);
    bins.resize(static_cast<size_t>(n));
    table.Bins(n, b.spacing, b.altitude, bins.data());
    for (int k = 0; k < n; ++k) {
      const int bin = bins[static_cast<size_t>(k)];
      if (bin < 0) continue;
      if (k < P) {
        sums[0][static_cast<size_t>(bin)] += b.columns[static_cast<size_t>(P - 1 - k)];
        counts[0][static_cast<size_t>(bin)] += b.lines;
      }
      if (k < S) {
        sums[1][static_cast<size_t>(bin)] += b.columns[static_cast<size_t>(P + k)];
        counts[1][static_cast<size_t>(bin)] += b.lines;
      }
    }
    std::fill(b.columns.begin(), b.columns.end(), 0u);
    b.lines = 0;
  };

  constexpr size_t kBinnings = 16;
  std::array<BinningSums, kBinnings> binnings;
  uint64_t use = 0;
  std::vector<uint8_t> row;
  const auto add = [&](int i, const CScanLine& line, const ScanSamples& samples) {
    const int P = static_cast<int>(samples.Port().size()), S = static_cast<int>(samples.Starboard().size());
    row.resize(static_cast<size_t>(P + S));
    RenderLineRow(line, samples, row.data());
    const double spacing = SpacingOf(line), altitude = LineAltitude(line, PickOf(bottom, i));
    auto found = std::find_if(binnings.begin(), binnings.end(), [&](const BinningSums& b) {
      return b.port == P && b.starboard == S && b.spacing == spacing && b.altitude == altitude;
    });
    if (found == binnings.end()) {
      found =
          std::min_element(binnings.begin(), binnings.end(),
                           [](const BinningSums& a, const BinningSums& b) { return a.lastUse < b.lastUse; });
      shareOut(*found);
      found->port = P;
      found->starboard = S;
      found->spacing = spacing;
      found->altitude = altitude;
      found->columns.assign(static_cast<size_t>(P + S), 0u);
    }
    found->lastUse = ++use;
    uint32_t* columns = found->columns.data();
    const uint8_t* bytes = row.data();
    for (int c = 0; c < P + S; ++c) columns[c] += bytes[c];
    if (++found->lines == BinningSums::kMaxLines) shareOut(*found);
  };

  // A run whose lines are not all cached is read on its own, past the cache: through the cache, each
  // run of a long recording would read and copy the whole block around it, several times the lines
  // wanted, and push out blocks a view may still want. Cached runs, and runs whose read fails (a file
  // changed since opening, whose cached lines are still handed out), go line by line through the cache.
  CSampleCache* cache = set.SampleCache();
  SampleBlock run;
  for (const auto& [first, count] : SampledRuns(set.LineCount())) {
    bool held = true;
    for (int i = first; cache && held && i < first + count; ++i) held = cache->Holds(i);
    const bool read = cache && !held && cache->ReadLines(first, count, run);
    for (int k = 0; k < count; ++k) {
      const int i = first + k;
      const CScanLine* line = set.Line(i);
      if (!line) continue;
      if (read) {
        const SampleBlock::LineSpan& span = run.lines[static_cast<size_t>(k)];
        add(i, *line,
            ScanSamples({run.bytes.get() + span.port, span.portCount},
                        {run.bytes.get() + span.starboard, span.starboardCount}));
        continue;
      }
      const ScanSamples samples = set.Samples(i);
      if (samples) add(i, *line, samples);
    }
  }
  for (BinningSums& b : binnings) shareOut(b);

  double total = 0.0;
  int64_t number = 0;
  for (size_t side = 0; side < 2; ++side)
    for (size_t bin = 0; bin < kBins; ++bin) {
      total += sums[side][bin];
      number += counts[side][bin];
      if (counts[side][bin] > 0)
        table.m_mean[side][bin] = sums[side][bin] / static_cast<double>(counts[side][bin]);
    }
  table.m_overall = number > 0 ? total / static_cast<double>(number) : 0.0;
  return table;
}

namespace {

// The factors of the last few (spacing, altitude, sample counts) a thread drew with a rendering. The
// tracked bottom puts the altitude on whole samples, so neighbouring lines share a handful of values and
// a row's factors are mostly found here rather than worked out sample by sample.
struct CachedFactors {
  uint64_t id = 0;
  int port = -1, starboard = -1;
  double spacing = 0.0, altitude = 0.0;
  std::vector<float> factors;
};
constexpr size_t kCachedFactorSets = 32;

uint64_t NextRenderingId() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

CDisplayRendering::CDisplayRendering(const CScanSet& set, const DisplaySettings& settings)
    : m_settings(settings.Clamped()), m_id(NextRenderingId()), m_table(BuildDisplayTable(m_settings)) {
  if (m_settings.normalise || m_settings.hideWaterColumn) m_bottom = TrackBottom(set);
  if (m_settings.normalise) m_across = CAcrossTrackTable::Build(set, m_bottom);
  PrepareColourIndices();
}

void CDisplayRendering::SetSettings(const DisplaySettings& settings) {
  m_settings = settings.Clamped();
  m_table = BuildDisplayTable(m_settings);
  PrepareColourIndices();
}

void CDisplayRendering::PrepareColourIndices() {
  m_indexTable = m_table;
  m_indexLow = 0;
  m_indexHigh = 255;
  m_hiddenIndex = 0;
  m_tableInRow = false;
  // The hidden water column shows the colour map's first entry, so it needs an index the composed
  // table sends to 0. Index 0 is one while table[0] is 0. Otherwise an end of the table whose two last
  // entries are equal gives its index up: the quotients are clamped off it onto its neighbour, which
  // draws the same, and the hidden samples take it. A table without such an end stays in the row.
  if (!m_settings.hideWaterColumn || m_table[0] == 0) return;
  if (m_table[0] == m_table[1]) {
    m_indexLow = 1;
    m_indexTable[0] = 0;
  } else if (m_table[254] == m_table[255]) {
    m_indexHigh = 254;
    m_hiddenIndex = 255;
    m_indexTable[255] = 0;
  } else {
    m_tableInRow = true;
    for (int v = 0; v < 256; ++v) m_indexTable[static_cast<size_t>(v)] = static_cast<uint8_t>(v);
  }
}

void CDisplayRendering::RenderRow(const CScanLine& line, int index, const ScanSamples& samples,
                                  uint8_t* row) const {
  Render(line, index, samples, m_settings.TableIsIdentity() ? nullptr : m_table.data(), 0, 255, 0, row);
}

void CDisplayRendering::RenderColourIndices(const CScanLine& line, int index, const ScanSamples& samples,
                                            uint8_t* row) const {
  Render(line, index, samples, m_tableInRow && !m_settings.TableIsIdentity() ? m_table.data() : nullptr,
         m_indexLow, m_indexHigh, m_hiddenIndex, row);
}

void CDisplayRendering::Render(const CScanLine& line, int index, const ScanSamples& samples,
                               const uint8_t* table, uint8_t low, uint8_t high, uint8_t hidden,
                               uint8_t* row) const {
  if (!table && !m_settings.normalise && !m_settings.hideWaterColumn) {
    RenderLineRow(line, samples, row);
    return;
  }
  const std::span<const uint8_t> port = samples.Port(), starboard = samples.Starboard();
  const int P = static_cast<int>(port.size()), S = static_cast<int>(starboard.size());
  const BottomPick* pick = PickOf(m_bottom, index);
  const double spacing = SpacingOf(line);
  const float* factors = nullptr;
  if (m_settings.normalise && !m_across.Empty()) {
    const double altitude = LineAltitude(line, pick);
    thread_local std::array<CachedFactors, kCachedFactorSets> cache;
    thread_local size_t replace = 0;
    auto found = std::find_if(cache.begin(), cache.end(), [&](const CachedFactors& c) {
      return c.id == m_id && c.port == P && c.starboard == S && c.spacing == spacing &&
             c.altitude == altitude;
    });
    if (found == cache.end()) {
      found = cache.begin() + static_cast<std::ptrdiff_t>(replace++ % kCachedFactorSets);
      *found = {m_id, P, S, spacing, altitude, std::vector<float>(static_cast<size_t>(P + S))};
      m_across.Factors(0, P, spacing, altitude, found->factors.data());
      m_across.Factors(1, S, spacing, altitude, found->factors.data() + P);
    }
    factors = found->factors.data();
  }
  const RowAdjustment adjustment{factors, factors ? factors + P : nullptr, table};
  RenderLineRow(line, port, starboard, adjustment, row);
  if (low > 0 || high < 255)
    for (int c = 0; c < P + S; ++c) row[c] = std::clamp(row[c], low, high);
  if (m_settings.hideWaterColumn && pick) {
    // The tracked return is a whole sample index times the spacing: round back to that sample.
    const auto firstSample = [&](float metres) {
      return metres > 0.0f ? static_cast<int>(std::lround(metres / spacing)) : 0;
    };
    const int port0 = std::min(P, firstSample(pick->port)),
              starboard0 = std::min(S, firstSample(pick->starboard));
    std::fill(row + (P - port0), row + P, hidden);
    std::fill(row + P, row + P + starboard0, hidden);
  }
}

void RenderDisplayRow(const CDisplayRendering* display, const CScanLine& line, int index,
                      const ScanSamples& samples, uint8_t* row) {
  if (display)
    display->RenderRow(line, index, samples, row);
  else
    RenderLineRow(line, samples, row);
}
