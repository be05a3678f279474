#pragma once

#include <QDockWidget>
#include <QPointer>

#include "scan/display_adjust.h"

class QCheckBox;
class QLabel;
class QSlider;
class CScanView;

// The "Display" panel: brightness, contrast and gamma sliders, "Normalise across track", "Hide water
// column" and Reset, acting on the active scan window at once. A window keeps its own settings; the
// last ones changed are stored, and the next window starts with them.
class CDisplayDock : public QDockWidget {
  Q_OBJECT
 public:
  explicit CDisplayDock(QWidget* parent = nullptr);

  // The window the controls act on; nullptr disables them.
  void SetView(CScanView* view);

  // The controls' values as settings, and showing settings in the controls (no signal to the view).
  DisplaySettings Settings() const;
  void ShowSettings(const DisplaySettings& settings);

  QSlider* BrightnessSlider() const { return m_brightness; }
  QSlider* ContrastSlider() const { return m_contrast; }
  QSlider* GammaSlider() const { return m_gamma; }
  QCheckBox* NormaliseBox() const { return m_normalise; }
  QCheckBox* HideWaterColumnBox() const { return m_hideWaterColumn; }

  // Gamma on the slider: -100..100 in steps of 1/100 of a decade, 0 being gamma 1.
  static int GammaToSlider(double gamma);
  static double SliderToGamma(int position);

 private:
  void OnControlChanged();
  void OnReset();
  void UpdateLabels();

  QPointer<CScanView> m_view;
  QMetaObject::Connection m_viewConnection;
  bool m_showing = false;  // the controls are being set from the view, not by the user
  QSlider* m_brightness = nullptr;
  QSlider* m_contrast = nullptr;
  QSlider* m_gamma = nullptr;
  QLabel* m_brightnessValue = nullptr;
  QLabel* m_contrastValue = nullptr;
  QLabel* m_gammaValue = nullptr;
  QCheckBox* m_normalise = nullptr;
  QCheckBox* m_hideWaterColumn = nullptr;
  QWidget* m_controls = nullptr;
};
