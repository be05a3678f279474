#pragma once

#include <optional>

enum class LockKey { CAPS, NUM, SCROLL };

// Whether the lock key is on, or nothing where the platform does not tell. Qt has no portable way
// to ask, so this reads the keyboard LEDs (Linux) or the key state (Windows).
std::optional<bool> IsLockKeyOn(LockKey key);
