// The display controls of a scan view: what every picture of the view is drawn through.
#include <cmath>

#include "base/settings_registry.h"
#include "scan/scan_set.h"
#include "view/scan_view.h"

void CScanView::SetDisplaySettings(const DisplaySettings& settings) {
  const DisplaySettings clamped = settings.Clamped();
  const DisplaySettings& now = m_displaySettings;
  if (clamped.brightness == now.brightness && clamped.contrast == now.contrast &&
      clamped.gamma == now.gamma && clamped.normalise == now.normalise &&
      clamped.hideWaterColumn == now.hideWaterColumn)
    return;
  // The table needs no more than the settings; the bottom track and the normalisation are worked out
  // again only when the new settings need them and the old ones had none.
  const bool keepsPrepared = m_display && clamped.normalise == now.normalise &&
                             (clamped.hideWaterColumn == now.hideWaterColumn || now.normalise);
  m_displaySettings = clamped;
  m_fitAllTimer.stop();
  m_fitAllImage.DestroyBitmap();  // drawn through the old rendering, which goes now
  m_fitAllImage.SetDisplay(nullptr);
  if (!keepsPrepared) m_display.reset();
  m_displayLineCount = keepsPrepared ? m_displayLineCount : -1;
  if (keepsPrepared) m_display->SetSettings(clamped);
  m_cacheImage = QImage();
  viewport()->update();
  emit displaySettingsChanged();
}

const CDisplayRendering* CScanView::DisplayRendering() const {
  if (m_displaySettings.IsNeutral()) return nullptr;
  const CScanSet* set = GetScanSet();
  if (!set) return nullptr;
  if (!m_display || m_displaySet != set || m_displayLineCount != set->LineCount()) {
    m_display = std::make_unique<CDisplayRendering>(*set, m_displaySettings);
    m_displaySet = set;
    m_displayLineCount = set->LineCount();
  }
  return m_display.get();
}

void CScanView::LoadDisplaySettings() {
  Profile& profile = GetProfile();
  DisplaySettings settings;
  settings.brightness = ReadIntSetting(profile, kBrightnessSetting);
  settings.contrast = ReadIntSetting(profile, kContrastSetting);
  settings.gamma = ReadIntSetting(profile, kGammaSetting) / 100.0;
  settings.normalise = ReadBoolSetting(profile, kNormaliseSetting);
  settings.hideWaterColumn = ReadBoolSetting(profile, kHideWaterColumnSetting);
  SetDisplaySettings(settings);  // clamps what a hand-edited file may hold
}

void CScanView::SaveDisplaySettings() {
  Profile& profile = GetProfile();
  const DisplaySettings& s = m_displaySettings;
  WriteIntSetting(profile, kBrightnessSetting, s.brightness);
  WriteIntSetting(profile, kContrastSetting, s.contrast);
  WriteIntSetting(profile, kGammaSetting, static_cast<int>(std::lround(s.gamma * 100.0)));
  WriteBoolSetting(profile, kNormaliseSetting, s.normalise);
  WriteBoolSetting(profile, kHideWaterColumnSetting, s.hideWaterColumn);
}
