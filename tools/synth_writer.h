#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tools/synth_recording.h"

// Told after each written ping: pings done, pings in all.
using SynthProgress = std::function<void(int done, int total)>;

// Writes a synthetic recording as a native scan file (one frequency of 8-bit samples) or as XTF
// (the sensor's altitude in every ping header), complete or not at all. Each writer answers empty, or
// why writing failed.
std::string WriteSynthNative(const std::string& path, const SynthOptions& options,
                             const SynthProgress& progress = {});
std::string WriteSynthXtf(const std::string& path, const SynthOptions& options,
                          const SynthProgress& progress = {});
// A Lowrance log (format 2 = SL2, 3 = SL3) of 8-bit samples: one composite frame per ping, or a left
// and a right frame; a down-scan frame before each ping, as sonars write them.
std::string WriteSynthLowrance(const std::string& path, const SynthOptions& options, uint16_t format,
                               bool composite, const SynthProgress& progress = {});
// An EdgeTech JSF file: a port and a starboard sonar data message per ping and frequency, 16-bit envelope
// values (options.bits 16) or 32-bit real and imaginary pairs (32).
std::string WriteSynthJsf(const std::string& path, const SynthOptions& options,
                          const SynthProgress& progress = {});
