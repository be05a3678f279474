#pragma once

#include <cstdint>
#include <span>

#include "scan/scan_line.h"
#include "scan/scan_samples.h"

// Fits floor, slope and level of one channel from its samples.
ChannelGain FitChannelGain(const SampleBuffer& channel);
ChannelGain FitChannelGain(std::span<const uint8_t> samples);
// The same fit of samples held farthest first (a port side as many sonars record it), without
// turning them round: equal to FitChannelGain of the reversed samples.
ChannelGain FitChannelGainFarFirst(std::span<const uint8_t> farFirst);

// Fits any channel that has samples but no gain yet and stores the fit in the line.
void EnsureLineGains(CScanLine& line);

// The reference level each of the first `count` samples of a channel with this gain is divided by
// (before the floor is taken off): the level falls by the slope per sample and never comes closer than
// 10 to the floor. Rendering uses exactly these values.
void ChannelReferenceLevels(const ChannelGain& gain, int count, double* levels);

// The gain a channel is rendered with: its own, or one fitted to `samples` when it has none yet.
ChannelGain RenderingGain(const ChannelGain& stored, std::span<const uint8_t> samples);

// Sample value s of a channel with floor f, gain-normalised against its reference level x: 255 (s - f) /
// (x - f), clamped to 0..255, 0 for a NaN. The byte every rendered row holds for that sample.
inline uint8_t DisplayByte(uint8_t s, double x, int f) {
  const double v = static_cast<double>((s - f) * 255) / (x - static_cast<double>(f));
  const double positive = v > 0.0 ? v : 0.0;  // also maps NaN to 0
  return static_cast<uint8_t>(static_cast<int>(positive < 255.0 ? positive : 255.0));
}

// Renders the line into row[0 .. RowWidth - 1], in row columns (line_geometry.h), with the gain applied
// (fitting unfitted channels first).
void RenderLineRow(CScanLine& line, uint8_t* row);

// The same for samples handed out apart from the line (CScanSet::Samples): P = port.size() and
// S = starboard.size(). A channel without a gain is fitted for this call only and the line is left
// as it is, so threads may render lines of one set side by side. The bytes equal those of the
// form above.
void RenderLineRow(const CScanLine& line, std::span<const uint8_t> port, std::span<const uint8_t> starboard,
                   uint8_t* row);
void RenderLineRow(const CScanLine& line, const ScanSamples& samples, uint8_t* row);

// Per-sample factors (nearest the track first, at least as many as the channel's samples) multiplied
// into the gain-normalised value before it is clamped, and a 256-entry table the clamped byte is
// looked up in: the display controls, applied in the same pass as the gain. No factors means a factor of 1
// for every sample, no table the identity.
struct RowAdjustment {
  const float* portFactors = nullptr;
  const float* starboardFactors = nullptr;
  const uint8_t* table = nullptr;
};
void RenderLineRow(const CScanLine& line, std::span<const uint8_t> port, std::span<const uint8_t> starboard,
                   const RowAdjustment& adjustment, uint8_t* row);
