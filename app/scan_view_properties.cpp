/*
 * Builds a property dialog over a copy of the view's settings and, when it is confirmed, reads the
 * edited values back into that copy and applies it to the view.
 */
#include "app/scan_view_properties.h"

#include "props/properties_dialog.h"
#include "view/scan_view.h"

bool EditScanViewSettings(CScanView& view) {
  // The dialog reads its values back by the addresses of these variables, so they live until then.
  ScanViewSettings settings = view.Settings();
  CPropertiesDialog dialog(200, 200, QStringLiteral("Scan View Properties"), &view);
  dialog.AddGroup(QStringLiteral("Appearance"));
  dialog.AddColorMapProperty(settings.colorMap, QStringLiteral("Colors"),
                             QStringLiteral("Color map used when drawing waterfall"), settings.colorMaps);
  dialog.AddSpinProperty(settings.playbackSpeed, QStringLiteral("Playback Speed"),
                         QStringLiteral("The scrolling speed during playback of scan files"),
                         settings.minimumPlaybackSpeed, settings.maximumPlaybackSpeed);
  dialog.EndGroup();
  dialog.AddGroup(QStringLiteral("Coordinates and Units"));
  dialog.AddComboProperty(settings.lengthFormat, QStringLiteral("Length Format"),
                          QStringLiteral("The format of geographic distance"), settings.lengthFormats);
  dialog.AddComboProperty(settings.coordinateFormat, QStringLiteral("Coordinates Format"),
                          QStringLiteral("The format of geographic coordinates"), settings.coordinateFormats);
  // Any answer but IDOK drops the copy, leaving the view as it was.
  if (dialog.DoModal() != CPropertiesDialog::IDOK) return false;

  dialog.GetValue(settings.playbackSpeed);
  dialog.GetValue(settings.coordinateFormat);
  dialog.GetValue(settings.lengthFormat);
  dialog.GetValue(settings.colorMap);
  // ApplySettings runs once, after all four values are read back, so the view never gets a partly
  // edited set.
  view.ApplySettings(settings);
  return true;
}
