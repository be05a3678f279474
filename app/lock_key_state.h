#pragma once

#include <optional>

enum class LockKey { CAPS, NUM, SCROLL };

// Whether the lock key is on, or nothing where the platform does not tell. Qt has no portable way
// to ask: on X11 this asks the display server for the keyboard indicators (XKB), elsewhere on Linux
// it reads the keyboard LEDs under /sys/class/leds, on Windows the key state.
std::optional<bool> IsLockKeyOn(LockKey key);

// The XKB indicator of the key on an X11 display (a Display*), or nothing when the display has no
// such indicator. Without XKB support in the build it always answers nothing.
std::optional<bool> XkbLockKeyState(void* display, LockKey key);
