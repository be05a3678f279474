#include "app/lock_key_state.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <QDir>
#include <QFile>
#endif

#ifdef _WIN32

std::optional<bool> IsLockKeyOn(LockKey key) {
  const int virtualKey = key == LockKey::CAPS ? VK_CAPITAL : key == LockKey::NUM ? VK_NUMLOCK : VK_SCROLL;
  return (GetKeyState(virtualKey) & 1) != 0;
}

#else

std::optional<bool> IsLockKeyOn(LockKey key) {
  // Every keyboard has its own LED entries ("input3::capslock"); any one lit counts as on.
  const char* suffix = key == LockKey::CAPS  ? "::capslock"
                       : key == LockKey::NUM ? "::numlock"
                                             : "::scrolllock";
  const QDir leds(QStringLiteral("/sys/class/leds"));
  const QStringList names =
      leds.entryList({QLatin1Char('*') + QLatin1String(suffix)}, QDir::Dirs | QDir::System);
  if (names.isEmpty()) return std::nullopt;
  for (const QString& name : names) {
    QFile brightness(leds.filePath(name + QStringLiteral("/brightness")));
    if (brightness.open(QIODevice::ReadOnly) && brightness.read(8).trimmed().toInt() > 0) return true;
  }
  return false;
}

#endif
