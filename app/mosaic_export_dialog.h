#pragma once

#include <QDialog>
#include <QProgressDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "mosaic/mosaic_export.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class CScanSet;
class CSurveySession;

// What File > Export Mosaic... draws: the recording in front, every open one, or the open survey's.
enum class MosaicScope { Front, AllOpen, Survey };

// Works out the plan of an export of `scope` with `options`, as the export will make it; nothing when
// it could not be worked out (the reading or the bottom tracking it needs was cancelled).
using MosaicPlanner = std::function<std::optional<MosaicPlan>(MosaicScope, const MosaicExportOptions&)>;

// File > Export Mosaic...: the choices of one export (what to draw, how overlaps join, resolution,
// colours, Google Earth files) and the resolution they will write.
class CMosaicExportDialog : public QDialog {
  Q_OBJECT
 public:
  // `allOpen` offers every open recording, a non-empty `survey` (its name) the open survey's. The
  // planner, when given, shows the resolution and grid each choice will write.
  explicit CMosaicExportDialog(QWidget* parent, MosaicPlanner planner = {}, bool allOpen = false,
                               const QString& survey = {});
  MosaicScope Scope() const;
  // The choices made; the colour map is the application's current one unless grey was chosen.
  MosaicExportOptions Options() const;
  // What the resolution line says now.
  QString PlannedText() const;

 private:
  void UpdatePlan();

  MosaicPlanner m_planner;
  QComboBox* m_scope;
  QComboBox* m_overlap;
  QDoubleSpinBox* m_resolution;
  QCheckBox* m_automatic;
  QLabel* m_planned;
  QComboBox* m_colors;
  QCheckBox* m_kml;
  QPushButton* m_ok = nullptr;
};

// Runs one export under a progress dialog with Cancel that counts the lines drawn and the tiles
// written, keeping the window painted meanwhile.
class CMosaicExportRun {
 public:
  explicit CMosaicExportRun(QWidget* parent);
  MosaicExportResult Run(CScanSet& set, const QString& tifPath, const MosaicExportOptions& options);
  // Several recordings on one grid (ExportSurveyMosaic).
  MosaicExportResult Run(const std::vector<MosaicSource>& sources, const QString& tifPath,
                         const MosaicExportOptions& options);
  QProgressDialog& Dialog() { return m_dialog; }

 private:
  bool Report(const MosaicExportProgress& progress);

  QProgressDialog m_dialog;
  int64_t m_lines = 0, m_linesDrawn = 0;
};

// The progress dialog's text: the lines drawn (or bottom-tracked, first) and the tiles written.
QString MosaicProgressText(const MosaicExportProgress& progress, int64_t linesDrawn, int64_t lines);

// What the export wrote, for the message that closes it: the file, its grid, the lines left out.
QString MosaicExportSummary(const QString& path, const MosaicExportResult& result);

// The resolution line of the dialog for a plan: the figure the export writes and how it was chosen.
// `natural` is the automatic resolution before the pixel limit coarsened it (0 when not automatic).
QString MosaicPlannedText(const MosaicPlan& plan, bool automatic, double natural);

// The whole command for one recording: the options, the file name, the export and its outcome.
// `suggestedPath` is the recording's path; the mosaic is proposed beside it.
void ExportMosaicInteractively(QWidget* parent, CScanSet& set, const QString& suggestedPath);

// The same with the choice of what to draw: `front` (with its path), every set of `open` (with their
// paths, the front one among them), or the recordings of `survey` when one is open.
void ExportMosaicInteractively(QWidget* parent, CScanSet& front, const QString& frontPath,
                               const std::vector<std::pair<CScanSet*, QString>>& open,
                               CSurveySession* survey);
