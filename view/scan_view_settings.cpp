// The scan view's settings: what it offers to edit, applying the user's choices, and the view's values
// in the settings store.
#include <QApplication>
#include <algorithm>

#include "base/settings_registry.h"
#include "geo/coordinate_format.h"
#include "render/display_formats.h"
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
  LoadDisplaySettings();
}

void CScanView::SaveViewSettings() {
  WriteIntSetting(GetProfile(), kPlaybackSpeedSetting, m_playbackSpeed);
  SavePaletteSetting(GetProfile());
}

ScanViewSettings CScanView::Settings() const {
  ScanViewSettings settings;
  settings.colorMap = CurrentColorMapName();
  for (int id = 0; id < kColorMapCount; ++id) settings.colorMaps.emplace_back(ColorMapName(id));
  settings.playbackSpeed = m_playbackSpeed;
  settings.minimumPlaybackSpeed = kMinPlaybackSpeed;
  settings.maximumPlaybackSpeed = kMaxPlaybackSpeed;
  settings.lengthFormat = GetLengthFormatChoices(g_displayFormats.length, settings.lengthFormats);
  settings.coordinateFormat =
      GetCoordinateFormatChoices(g_displayFormats.coordinates, settings.coordinateFormats);
  return settings;
}

void CScanView::ApplySettings(const ScanViewSettings& settings) {
  m_playbackSpeed = std::clamp(settings.playbackSpeed, kMinPlaybackSpeed, kMaxPlaybackSpeed);
  SetCoordinateFormatByName(settings.coordinateFormat, g_displayFormats.coordinates);
  SetLengthFormatByName(settings.lengthFormat, g_displayFormats.length);
  ApplyColorMapByName(settings.colorMap, g_palette);
  if (m_fitAllImage.HasBitmap()) m_fitAllImage.RefreshColorTable();
  SaveViewSettings();
  RefreshAllViewColors();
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
