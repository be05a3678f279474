#pragma once

#include <cstdint>
#include <span>

#include "scan/scan_line.h"
#include "scan/scan_samples.h"

// Row columns: a line rendered as one row has P + S columns (P port, S starboard samples).
// Column c < P shows port sample P - 1 - c (farthest port sample at column 0); column P + j shows
// starboard sample j. The across-track offset of column c is (c - P) x spacing: negative to port.
inline int RowColumnOfPortSample(const CScanLine& line, int j) { return line.m_port.count - 1 - j; }
inline int RowColumnOfStarboardSample(const CScanLine& line, int j) { return line.m_port.count + j; }
inline int RowWidth(const CScanLine& line) { return line.m_port.count + line.m_starboard.count; }

// Fits floor, slope and level of one channel from its samples.
ChannelGain FitChannelGain(const SampleBuffer& channel);
ChannelGain FitChannelGain(std::span<const uint8_t> samples);

// Fits any channel that has samples but no gain yet and stores the fit in the line.
void EnsureLineGains(CScanLine& line);

// Renders the line into row[0 .. P + S - 1] with the gain applied (fitting unfitted channels first).
void RenderLineRow(CScanLine& line, uint8_t* row);

// The same for samples handed out apart from the line (CScanSet::Samples): P = port.size() and
// S = starboard.size(). A channel without a gain is fitted for this call only and the line is left
// as it is, so threads may render lines of one set side by side. The bytes equal those of the
// form above.
void RenderLineRow(const CScanLine& line, std::span<const uint8_t> port, std::span<const uint8_t> starboard,
                   uint8_t* row);
void RenderLineRow(const CScanLine& line, const ScanSamples& samples, uint8_t* row);
