#pragma once

#include <functional>
#include <string>

#include "tools/synth_recording.h"

// Told after each written ping: pings done, pings in all.
using SynthProgress = std::function<void(int done, int total)>;

// Writes a synthetic recording as a native scan file (one frequency of 8-bit samples) or as XTF
// (the sensor's altitude in every ping header), complete or not at all. Empty, or why writing failed.
std::string WriteSynthNative(const std::string& path, const SynthOptions& options,
                             const SynthProgress& progress = {});
std::string WriteSynthXtf(const std::string& path, const SynthOptions& options,
                          const SynthProgress& progress = {});
