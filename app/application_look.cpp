#include "app/application_look.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>

#include "base/settings_registry.h"

static_assert(kApplicationLookSetting.intDefault == kDefaultLook);

namespace {

// The colours that give each look its character; everything else is derived from them.
struct LookColors {
  int id;
  const char* menuText;
  const char* style;
  QRgb window;     // frames, menus, toolbar, dialogs
  QRgb base;       // input fields and lists
  QRgb text;       // text on window and base
  QRgb highlight;  // selection, active tab
};

// clang-format off
const LookColors kLooks[] = {
  {ID_VIEW_APPLOOK_WIN_2000, "Windows &2000", "Windows", 0xd4d0c8, 0xffffff, 0x000000, 0x0a246a},
  {ID_VIEW_APPLOOK_OFF_XP, "Office &XP", "Fusion", 0xf7f6f3, 0xffffff, 0x000000, 0xb6bdd2},
  {ID_VIEW_APPLOOK_WIN_XP, "&Windows XP", "Fusion", 0xece9d8, 0xffffff, 0x000000, 0x316ac5},
  {ID_VIEW_APPLOOK_OFF_2003, "Office 200&3", "Fusion", 0xc3daf9, 0xffffff, 0x000000, 0xffc669},
  {ID_VIEW_APPLOOK_VS_2005, "Visual Studio.NET 200&5", "Fusion", 0xeeede5, 0xffffff, 0x000000, 0x316ac5},
  {ID_VIEW_APPLOOK_OFF_2007_BLUE, "&Blue Style", "Fusion", 0xbfdbff, 0xffffff, 0x15428b, 0xffd36a},
  {ID_VIEW_APPLOOK_OFF_2007_BLACK, "B&lack Style", "Fusion", 0x3f3f3f, 0x2a2a2a, 0xf0f0f0, 0xf2a33a},
  {ID_VIEW_APPLOOK_OFF_2007_SILVER, "&Silver Style", "Fusion", 0xd0d4dd, 0xffffff, 0x1c1c1c, 0xffd36a},
  {ID_VIEW_APPLOOK_OFF_2007_AQUA, "&Aqua Style", "Fusion", 0xcfdce8, 0xffffff, 0x0c2e4e, 0x4fa3c7},
};
// clang-format on

int g_currentLook = kDefaultLook;

const LookColors& Find(int id) {
  for (const LookColors& look : kLooks)
    if (look.id == id) return look;
  return Find(kDefaultLook);
}

// Black text on light highlights, white text on dark ones.
QColor ContrastingText(const QColor& background) {
  return background.lightness() > 140 ? QColor(Qt::black) : QColor(Qt::white);
}

// The style a look names, with disabled icons alike in every look: grey and faded. The base styles
// tint them with the window colour, which on the light blue, silver and aqua looks leaves them
// looking enabled.
class CLookStyle : public QProxyStyle {
 public:
  explicit CLookStyle(QStyle* base) : QProxyStyle(base) {}

  QPixmap generatedIconPixmap(QIcon::Mode mode, const QPixmap& pixmap,
                              const QStyleOption* option) const override {
    if (mode == QIcon::Disabled) return DisabledIconPixmap(pixmap);
    return QProxyStyle::generatedIconPixmap(mode, pixmap, option);
  }
};

}  // namespace

QPixmap DisabledIconPixmap(const QPixmap& pixmap) {
  QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      // Grey at half the contrast around the middle, at a third of the opacity.
      const int grey = 128 + (qGray(row[x]) - 128) / 2;
      row[x] = qRgba(grey, grey, grey, qAlpha(row[x]) / 3);
    }
  }
  QPixmap result = QPixmap::fromImage(image);
  result.setDevicePixelRatio(pixmap.devicePixelRatio());
  return result;
}

bool IsApplicationLook(int id) { return id >= kFirstLook && id <= kLastLook; }

QString LookMenuText(int id) {
  return IsApplicationLook(id) ? QString::fromLatin1(Find(id).menuText) : QString();
}

QString LookStyleName(int id) { return QString::fromLatin1(Find(id).style); }

QPalette LookPalette(int id) {
  const LookColors& look = Find(id);
  const QColor window(look.window), text(look.text), highlight(look.highlight);
  QPalette palette(window);  // derives light, mid, dark and shadow from the window colour
  palette.setColor(QPalette::Window, window);
  palette.setColor(QPalette::Button, window);
  palette.setColor(QPalette::Base, QColor(look.base));
  palette.setColor(QPalette::AlternateBase, QColor(look.base).darker(106));
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
    palette.setColor(role, text);
  palette.setColor(QPalette::Highlight, highlight);
  palette.setColor(QPalette::HighlightedText, ContrastingText(highlight));
  palette.setColor(QPalette::ToolTipBase, QColor(0xffffe1));
  palette.setColor(QPalette::ToolTipText, Qt::black);
  palette.setColor(QPalette::Link, window.lightness() > 128 ? QColor(0x0645ad) : QColor(0x8ab4f8));
  const QColor disabled = window.lightness() > 128 ? window.darker(170) : window.lighter(170);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
    palette.setColor(QPalette::Disabled, role, disabled);
  return palette;
}

void ApplyApplicationLook(int id) {
  if (!IsApplicationLook(id)) id = kDefaultLook;
  g_currentLook = id;
  if (QStyle* style = QStyleFactory::create(LookStyleName(id))) QApplication::setStyle(new CLookStyle(style));
  QApplication::setPalette(LookPalette(id));
}

int CurrentApplicationLook() { return g_currentLook; }
