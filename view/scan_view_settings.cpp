// The scan view's settings: the "Scan View Properties" dialog, applying its choices, and the view's
// values in the settings store.
#include <QApplication>
#include <algorithm>
#include <string>
#include <vector>

#include "base/settings_registry.h"
#include "geo/coordinate_format.h"
#include "props/properties_dialog.h"
#include "view/scan_view.h"

static_assert(kPlaybackSpeedSetting.intDefault == kDefaultPlaybackSpeed);

namespace {

MemoryProfile& FallbackProfile() {
  static MemoryProfile fallback;
  return fallback;
}

Profile*& CurrentProfile() {
  static Profile* profile = &FallbackProfile();
  return profile;
}

}  // namespace

void CScanView::SetProfile(Profile* profile) { CurrentProfile() = profile ? profile : &FallbackProfile(); }

Profile& CScanView::GetProfile() { return *CurrentProfile(); }

void CScanView::LoadViewSettings() {
  // A hand-edited or damaged value outside 1..10 would make playback stand still or run backwards.
  m_playbackSpeed =
      std::clamp(ReadIntSetting(GetProfile(), kPlaybackSpeedSetting), kMinPlaybackSpeed, kMaxPlaybackSpeed);
  LoadPaletteSetting(GetProfile());
}

void CScanView::SaveViewSettings() {
  WriteIntSetting(GetProfile(), kPlaybackSpeedSetting, m_playbackSpeed);
  SavePaletteSetting(GetProfile());
}

bool CScanView::EditSettings() {
  CPropertiesDialog dialog(200, 200, QStringLiteral("Scan View Properties"), this);
  std::string colorMap = CurrentColorMapName();
  std::vector<std::string> mapNames;
  for (int id = 0; id < kColorMapCount; ++id) mapNames.emplace_back(ColorMapName(id));
  std::vector<std::string> lengthChoices, coordinateChoices;
  std::string length = GetLengthFormatChoices(lengthChoices);
  std::string coordinates = GetCoordinateFormatChoices(coordinateChoices);

  dialog.AddGroup(QStringLiteral("Appearance"));
  dialog.AddColorMapProperty(colorMap, QStringLiteral("Colors"),
                             QStringLiteral("Color map used when drawing waterfall"), mapNames);
  dialog.AddSpinProperty(m_playbackSpeed, QStringLiteral("Playback Speed"),
                         QStringLiteral("The scrolling speed during playback of scan files"),
                         kMinPlaybackSpeed, kMaxPlaybackSpeed);
  dialog.EndGroup();
  dialog.AddGroup(QStringLiteral("Coordinates and Units"));
  dialog.AddComboProperty(length, QStringLiteral("Length Format"),
                          QStringLiteral("The format of geographic distance"), lengthChoices);
  dialog.AddComboProperty(coordinates, QStringLiteral("Coordinates Format"),
                          QStringLiteral("The format of geographic coordinates"), coordinateChoices);
  if (dialog.DoModal() != CPropertiesDialog::IDOK) return false;

  dialog.GetValue(m_playbackSpeed);
  m_playbackSpeed = std::clamp(m_playbackSpeed, kMinPlaybackSpeed, kMaxPlaybackSpeed);
  dialog.GetValue(coordinates);
  SetCoordinateFormatByName(coordinates);
  dialog.GetValue(length);
  SetLengthFormatByName(length);
  dialog.GetValue(colorMap);
  ApplyColorMapByName(colorMap, g_palette);
  if (m_fitAllImage.HasBitmap()) m_fitAllImage.RefreshColorTable();
  SaveViewSettings();
  RefreshAllViewColors();
  return true;
}

void CScanView::RefreshAllViewColors() {
  // The palette is the application's: every open window shows the new colours at once, not only
  // the one whose dialog chose them.
  for (QWidget* widget : QApplication::allWidgets()) {
    auto* view = qobject_cast<CScanView*>(widget);
    if (view == nullptr) continue;
    if (view->m_fitAllImage.HasBitmap()) view->m_fitAllImage.RefreshColorTable();
    view->viewport()->update();
  }
}
