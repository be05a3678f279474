#pragma once

#include <functional>

// Told how far a long read has come (0..1 of the file); returning false cancels the read.
using ReadProgress = std::function<bool(double fraction)>;
