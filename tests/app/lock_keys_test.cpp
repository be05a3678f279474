// The lock-key panes on an X11 display. CTest runs these under xvfb-run with the xcb platform;
// offscreen there is no display to ask and they are skipped.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdlib>

#include "app/lock_key_state.h"
#include "app/main_status_bar.h"

#ifdef QZ_HAVE_XKB
#include <X11/XKBlib.h>
#endif

namespace {

#ifdef QZ_HAVE_XKB

Display* QtDisplay() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->display() : nullptr;
}

void SetCapsLock(Display* display, bool on) {
  XkbLockModifiers(display, XkbUseCoreKbd, LockMask, on ? LockMask : 0);
  XSync(display, False);
}

// Without /sys/class/leds (a container, a remote display) the panes used to stay empty for good.
TEST(LockKeys, ComeFromTheDisplayServersIndicators) {
  Display* display = QtDisplay();
  if (display == nullptr) {
    if (std::getenv("QZ_REQUIRE_X11"))
      FAIL() << "no X11 display on platform " << qGuiApp->platformName().toStdString();
    GTEST_SKIP() << "needs an X11 display (platform " << qGuiApp->platformName().toStdString() << ")";
  }
  for (LockKey key : {LockKey::CAPS, LockKey::NUM, LockKey::SCROLL})
    EXPECT_TRUE(IsLockKeyOn(key).has_value()) << static_cast<int>(key);
  SetCapsLock(display, true);
  EXPECT_EQ(IsLockKeyOn(LockKey::CAPS), std::optional<bool>(true));
  CMainStatusBar bar;
  EXPECT_EQ(bar.PaneText(1), "CAP");
  SetCapsLock(display, false);
  EXPECT_EQ(IsLockKeyOn(LockKey::CAPS), std::optional<bool>(false));
}

#endif

TEST(LockKeys, WithoutADisplayTheXkbReadingAnswersNothing) {
  EXPECT_FALSE(XkbLockKeyState(nullptr, LockKey::CAPS).has_value());
}

}  // namespace
