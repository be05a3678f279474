#pragma once

#include <cstdint>

#include "scan/scan_line.h"

// Fits floor, slope and level of one channel from its samples.
ChannelGain FitChannelGain(const SampleBuffer& channel);

// Fits any channel that has samples but no gain yet and stores the fit in the line.
void EnsureLineGains(CScanLine& line);

// Renders the line into row[0 .. RowWidth - 1], in row columns (line_geometry.h), with the gain applied
// (fitting unfitted channels first).
void RenderLineRow(CScanLine& line, uint8_t* row);
