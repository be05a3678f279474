#pragma once

#include <QDialog>
#include <QProgressDialog>
#include <QString>

#include "mosaic/mosaic_export.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class CScanSet;

// File > Export Mosaic...: the choices of one export (resolution, colours, Google Earth files).
class CMosaicExportDialog : public QDialog {
  Q_OBJECT
 public:
  explicit CMosaicExportDialog(QWidget* parent);
  // The choices made; the colour map is the application's current one unless grey was chosen.
  MosaicExportOptions Options() const;

 private:
  QDoubleSpinBox* m_resolution;
  QCheckBox* m_automatic;
  QComboBox* m_colors;
  QCheckBox* m_kml;
};

// Runs one export under a progress dialog with Cancel, keeping the window painted meanwhile.
class CMosaicExportRun {
 public:
  explicit CMosaicExportRun(QWidget* parent);
  MosaicExportResult Run(CScanSet& set, const QString& tifPath, const MosaicExportOptions& options);
  QProgressDialog& Dialog() { return m_dialog; }

 private:
  QProgressDialog m_dialog;
};

// What the export wrote, for the message that closes it: the file, its grid, the lines left out.
QString MosaicExportSummary(const QString& path, const MosaicExportResult& result);

// The whole command for one recording: the options, the file name, the export and its outcome.
// `suggestedPath` is the recording's path; the mosaic is proposed beside it.
void ExportMosaicInteractively(QWidget* parent, CScanSet& set, const QString& suggestedPath);
