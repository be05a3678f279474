#pragma once

#include <QPalette>
#include <QPixmap>
#include <QString>

// The nine application looks, by the command id of their menu item.
enum ApplicationLook {
  ID_VIEW_APPLOOK_WIN_2000 = 210,
  ID_VIEW_APPLOOK_OFF_XP = 211,
  ID_VIEW_APPLOOK_WIN_XP = 212,
  ID_VIEW_APPLOOK_OFF_2003 = 213,
  ID_VIEW_APPLOOK_VS_2005 = 214,
  ID_VIEW_APPLOOK_OFF_2007_BLUE = 215,
  ID_VIEW_APPLOOK_OFF_2007_BLACK = 216,
  ID_VIEW_APPLOOK_OFF_2007_SILVER = 217,
  ID_VIEW_APPLOOK_OFF_2007_AQUA = 218,
};

inline constexpr int kFirstLook = ID_VIEW_APPLOOK_WIN_2000;
inline constexpr int kLastLook = ID_VIEW_APPLOOK_OFF_2007_AQUA;
// The look of a first run, and of a stored value that names no look.
inline constexpr int kDefaultLook = ID_VIEW_APPLOOK_OFF_2007_BLACK;

bool IsApplicationLook(int id);
// The menu text of a look, with its mnemonic ("Windows &2000"); empty for an unknown id.
QString LookMenuText(int id);
// The Qt widget style a look draws with ("Windows" or "Fusion").
QString LookStyleName(int id);
// The colours of a look; an unknown id gets the default look's.
QPalette LookPalette(int id);

// Switches the whole application to the look (style and palette) and remembers it as current.
// An unknown id applies the default look.
void ApplyApplicationLook(int id);
// The look applied last (the default one before any was applied).
int CurrentApplicationLook();

// How every look draws a disabled icon: grey, at half the contrast and a third of the opacity.
QPixmap DisabledIconPixmap(const QPixmap& pixmap);
