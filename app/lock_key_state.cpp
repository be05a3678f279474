#include "app/lock_key_state.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#endif

// Last: the X11 headers define macros (None, Bool, Status) that clash with Qt's names.
#ifdef QZ_HAVE_XKB
#include <X11/XKBlib.h>
#endif

#ifdef _WIN32

std::optional<bool> IsLockKeyOn(LockKey key) {
  const int virtualKey = key == LockKey::CAPS ? VK_CAPITAL : key == LockKey::NUM ? VK_NUMLOCK : VK_SCROLL;
  return (GetKeyState(virtualKey) & 1) != 0;
}

std::optional<bool> XkbLockKeyState(void* /*display*/, LockKey /*key*/) { return std::nullopt; }

#else

namespace {

std::optional<bool> LedLockKeyState(LockKey key) {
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

// The X11 connection Qt already has, or none (another platform, such as offscreen or Wayland).
void* QtX11Display() {
#if defined(QZ_HAVE_XKB) && QT_CONFIG(xcb)
  if (auto* app = qGuiApp) {
    if (auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>()) return x11->display();
  }
#endif
  return nullptr;
}

}  // namespace

std::optional<bool> XkbLockKeyState(void* display, LockKey key) {
#ifdef QZ_HAVE_XKB
  if (display == nullptr) return std::nullopt;
  auto* x = static_cast<Display*>(display);
  const char* name = key == LockKey::CAPS ? "Caps Lock" : key == LockKey::NUM ? "Num Lock" : "Scroll Lock";
  const Atom atom =
      XInternAtom(x, name, True);  // only an existing name: the keymap has no such indicator otherwise
  int index = 0;
  int on = 0;
  if (atom == None || !XkbGetNamedIndicator(x, atom, &index, &on, nullptr, nullptr)) return std::nullopt;
  return on != 0;
#else
  (void)display;
  (void)key;
  return std::nullopt;
#endif
}

std::optional<bool> IsLockKeyOn(LockKey key) {
  if (const std::optional<bool> state = XkbLockKeyState(QtX11Display(), key)) return state;
  return LedLockKeyState(key);
}

#endif
