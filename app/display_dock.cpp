/*
 * Builds the Display dock's controls and keeps them in step with one scan view both ways. SetView
 * connects to the view's displaySettingsChanged, so settings changed elsewhere are shown through
 * ShowSettings. The m_showing flag set there makes OnControlChanged only refresh the value labels,
 * so showing a view's settings never writes them back to it. A change by the user goes out through
 * Settings to the view's SetDisplaySettings and is then saved, and Reset does the same with
 * default settings. Gamma sits on its slider as a logarithm, converted by GammaToSlider and
 * SliderToGamma.
 */
#include "app/display_dock.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

#include "view/scan_view.h"

namespace {

QSlider* MakeSlider(int low, int high, QWidget* parent) {
  auto* slider = new QSlider(Qt::Horizontal, parent);
  slider->setRange(low, high);
  slider->setPageStep(10);
  slider->setTickPosition(QSlider::TicksBelow);
  slider->setTickInterval(50);
  return slider;
}

}  // namespace

CDisplayDock::CDisplayDock(QWidget* parent) : QDockWidget(QStringLiteral("Display"), parent) {
  setObjectName(QStringLiteral("DisplayDock"));  // the window layout keeps the dock by this name
  m_controls = new QWidget(this);
  auto* grid = new QGridLayout;
  m_brightness = MakeSlider(-100, 100, m_controls);
  m_contrast = MakeSlider(-100, 100, m_controls);
  m_gamma = MakeSlider(-100, 100, m_controls);
  m_brightnessValue = new QLabel(m_controls);
  m_contrastValue = new QLabel(m_controls);
  m_gammaValue = new QLabel(m_controls);
  const std::pair<const char*, std::pair<QSlider*, QLabel*>> rows[] = {
      {"&Brightness", {m_brightness, m_brightnessValue}},
      {"&Contrast", {m_contrast, m_contrastValue}},
      {"&Gamma", {m_gamma, m_gammaValue}},
  };
  int row = 0;
  for (const auto& [text, controls] : rows) {
    auto* label = new QLabel(QString::fromLatin1(text), m_controls);
    label->setBuddy(controls.first);
    // As wide as "-100", the widest value of the -100..100 range, so the grid keeps its width as
    // the numbers change.
    controls.second->setMinimumWidth(
        controls.second->fontMetrics().horizontalAdvance(QStringLiteral("-100")));
    grid->addWidget(label, row, 0);
    grid->addWidget(controls.first, row, 1);
    grid->addWidget(controls.second, row, 2);
    ++row;
  }
  m_normalise = new QCheckBox(QStringLiteral("&Normalise across track"), m_controls);
  m_normalise->setToolTip(
      QStringLiteral("Evens out the fall-off of the echoes with range, from the mean level of every "
                     "distance across the track over the whole recording"));
  m_hideWaterColumn = new QCheckBox(QStringLiteral("&Hide water column"), m_controls);
  m_hideWaterColumn->setToolTip(
      QStringLiteral("Draws the samples nearer than the first sea-floor return dark"));
  auto* reset = new QPushButton(QStringLiteral("&Reset"), m_controls);
  grid->addWidget(m_normalise, row++, 0, 1, 3);
  grid->addWidget(m_hideWaterColumn, row++, 0, 1, 3);
  grid->addWidget(reset, row++, 0, 1, 1);
  auto* layout = new QVBoxLayout(m_controls);
  layout->addLayout(grid);
  layout->addStretch(1);
  setWidget(m_controls);

  for (QSlider* slider : {m_brightness, m_contrast, m_gamma})
    connect(slider, &QSlider::valueChanged, this, &CDisplayDock::OnControlChanged);
  for (QCheckBox* box : {m_normalise, m_hideWaterColumn})
    connect(box, &QCheckBox::toggled, this, &CDisplayDock::OnControlChanged);
  connect(reset, &QPushButton::clicked, this, &CDisplayDock::OnReset);
  UpdateLabels();
  // The early return in SetView skips a null view only while the controls are already disabled, so
  // this first call does disable them until a window becomes active.
  SetView(nullptr);
}

// The clamp keeps the result within -100..100: gamma 2 gives log10 0.301, times 100 is 30.1,
// rounded to 30; gamma 50 is clamped to 10 and gives 100.
int CDisplayDock::GammaToSlider(double gamma) {
  return static_cast<int>(std::lround(std::log10(std::clamp(gamma, 0.1, 10.0)) * 100.0));
}

// Slider 30 gives 10^0.3 = 1.995, times 100 is 199.5, rounded to 200, so gamma 2.00, which
// GammaToSlider turns back into 30.
double CDisplayDock::SliderToGamma(int position) {
  // Two decimals, as the settings store keeps it, so a stored gamma shows on the slider where it was.
  return std::round(std::pow(10.0, position / 100.0) * 100.0) / 100.0;
}

void CDisplayDock::SetView(CScanView* view) {
  // The same view again changes nothing, except that a null view still disables controls that are
  // enabled.
  if (m_view == view && (view || !m_controls->isEnabled())) return;
  // Drops the link to the previous view, so its later changes no longer move these controls.
  disconnect(m_viewConnection);
  m_view = view;
  m_controls->setEnabled(view != nullptr);
  if (!view) return;
  m_viewConnection = connect(view, &CScanView::displaySettingsChanged, this, [this] {
    // m_view is a QPointer and reads as null once the view is destroyed, so a late signal shows
    // nothing.
    if (m_view) ShowSettings(m_view->GetDisplaySettings());
  });
  ShowSettings(view->GetDisplaySettings());
}

DisplaySettings CDisplayDock::Settings() const {
  DisplaySettings settings;
  settings.brightness = m_brightness->value();
  settings.contrast = m_contrast->value();
  // Slider 0 stands for gamma 1, the middle of the range.
  settings.gamma = m_gamma->value() == 0 ? 1.0 : SliderToGamma(m_gamma->value());
  settings.normalise = m_normalise->isChecked();
  settings.hideWaterColumn = m_hideWaterColumn->isChecked();
  return settings;
}

void CDisplayDock::ShowSettings(const DisplaySettings& settings) {
  // Each setValue and setChecked below emits into OnControlChanged; with the flag set, those calls
  // stop before touching the view.
  m_showing = true;
  m_brightness->setValue(settings.brightness);
  m_contrast->setValue(settings.contrast);
  m_gamma->setValue(GammaToSlider(settings.gamma));
  m_normalise->setChecked(settings.normalise);
  m_hideWaterColumn->setChecked(settings.hideWaterColumn);
  m_showing = false;
  UpdateLabels();
}

void CDisplayDock::OnControlChanged() {
  UpdateLabels();
  // The labels follow every move, but settings reach the view only from the user's changes and
  // only while a view is attached.
  if (m_showing || !m_view) return;
  const DisplaySettings settings = Settings();
  // Switching on the normalisation or the hidden water column tracks the bottom of the whole
  // recording first, which takes a moment on a long one.
  const bool slow = settings.normalise != m_view->GetDisplaySettings().normalise ||
                    settings.hideWaterColumn != m_view->GetDisplaySettings().hideWaterColumn;
  if (slow) QApplication::setOverrideCursor(Qt::WaitCursor);
  m_view->SetDisplaySettings(settings);
  if (slow) {
    (void)m_view->DisplayRendering();
    QApplication::restoreOverrideCursor();
  }
  // Saved after every change, so the last settings changed are the stored ones a new window starts
  // with.
  m_view->SaveDisplaySettings();
}

void CDisplayDock::OnReset() {
  if (!m_view) {
    // With no view attached, Reset only puts the defaults into the controls, which are disabled
    // then.
    ShowSettings({});
    return;
  }
  // The view takes the defaults first; ShowSettings then moves the controls under m_showing, so
  // their signals do not set the view a second time.
  m_view->SetDisplaySettings({});
  m_view->SaveDisplaySettings();
  ShowSettings({});
}

void CDisplayDock::UpdateLabels() {
  m_brightnessValue->setText(QString::number(m_brightness->value()));
  m_contrastValue->setText(QString::number(m_contrast->value()));
  m_gammaValue->setText(
      QString::number(m_gamma->value() == 0 ? 1.0 : SliderToGamma(m_gamma->value()), 'f', 2));
}
