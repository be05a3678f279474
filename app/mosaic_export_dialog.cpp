#include "app/mosaic_export_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QMessageBox>

#include "base/string_printf.h"
#include "render/color_map.h"

CMosaicExportDialog::CMosaicExportDialog(QWidget* parent)
    : QDialog(parent),
      m_resolution(new QDoubleSpinBox(this)),
      m_automatic(new QCheckBox(QStringLiteral("&Automatic (about the distance between pings)"), this)),
      m_colors(new QComboBox(this)),
      m_kml(new QCheckBox(
          QStringLiteral("Also write an overlay for &Google Earth (PNG and KML; tiled KMZ if large)"),
          this)) {
  setWindowTitle(QStringLiteral("Export Mosaic"));
  m_resolution->setRange(0.01, 1000.0);
  m_resolution->setDecimals(2);
  m_resolution->setSuffix(QStringLiteral(" m per pixel"));
  m_resolution->setValue(0.25);
  m_automatic->setChecked(true);
  // The number shows only when it is the one the export uses: the automatic resolution is worked out
  // from the recording during the export, and a greyed-out 0.25 read as what would be written.
  m_resolution->setVisible(false);
  connect(m_automatic, &QCheckBox::toggled, m_resolution, [this](bool on) { m_resolution->setVisible(!on); });
  m_colors->addItem(
      QStringLiteral("Current colour map (%1)").arg(QString::fromLatin1(CurrentColorMapName().c_str())));
  m_colors->addItem(QStringLiteral("8-bit grey"));
  auto* form = new QFormLayout(this);
  form->addRow(QStringLiteral("Resolution:"), m_automatic);
  form->addRow(QString(), m_resolution);
  form->addRow(QStringLiteral("Colours:"), m_colors);
  form->addRow(QString(), m_kml);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
}

MosaicExportOptions CMosaicExportDialog::Options() const {
  MosaicExportOptions options;
  options.mosaic.resolution = m_automatic->isChecked() ? 0.0 : m_resolution->value();
  options.colors = m_colors->currentIndex() == 1 ? MosaicColors::Gray() : MosaicColors::Map(g_palette);
  options.kml = m_kml->isChecked();
  return options;
}

CMosaicExportRun::CMosaicExportRun(QWidget* parent)
    : m_dialog(QStringLiteral("Exporting the mosaic..."), QStringLiteral("Cancel"), 0, 1000, parent) {
  m_dialog.setWindowTitle(QStringLiteral("Export Mosaic"));
  m_dialog.setWindowModality(Qt::WindowModal);
  m_dialog.setMinimumDuration(300);
  m_dialog.setAutoClose(false);
  m_dialog.setAutoReset(false);
  m_dialog.setValue(0);
}

MosaicExportResult CMosaicExportRun::Run(CScanSet& set, const QString& tifPath,
                                         const MosaicExportOptions& options) {
  const auto progress = [this](double fraction) {
    if (m_dialog.wasCanceled()) return false;
    m_dialog.setValue(static_cast<int>(fraction * 1000));
    QApplication::processEvents();
    return !m_dialog.wasCanceled();
  };
  MosaicExportResult result = ExportMosaic(set, QFile::encodeName(tifPath).toStdString(), options, progress);
  m_dialog.reset();
  return result;
}

QString MosaicExportSummary(const QString& path, const MosaicExportResult& result) {
  const MosaicGrid& grid = result.plan.grid;
  QString text = QStringLiteral("%1\n%2 x %3 pixels of %4 m, WGS 84 / UTM zone %5%6 (EPSG:%7).")
                     .arg(path)
                     .arg(grid.width)
                     .arg(grid.height)
                     .arg(grid.resolution)
                     .arg(grid.zone)
                     .arg(QChar::fromLatin1(grid.hemisphere))
                     .arg(grid.Epsg());
  QStringList leftOut;
  if (result.plan.linesWithoutNav > 0)
    leftOut << QString::fromStdString(CountText(result.plan.linesWithoutNav, "line", "lines")) +
                   QStringLiteral(" without navigation");
  if (result.plan.linesWithoutBottom > 0)
    leftOut << QString::fromStdString(CountText(result.plan.linesWithoutBottom, "line", "lines")) +
                   QStringLiteral(" without a known altitude");
  if (result.plan.linesWithoutGeometry > 0)
    leftOut << QString::fromStdString(CountText(result.plan.linesWithoutGeometry, "line", "lines")) +
                   QStringLiteral(" with an infinite or undefined range or position");
  if (!leftOut.isEmpty()) {
    const int count =
        result.plan.linesWithoutNav + result.plan.linesWithoutBottom + result.plan.linesWithoutGeometry;
    text += QLatin1Char('\n') + leftOut.join(QStringLiteral(" and ")) +
            (count == 1 ? QStringLiteral(" was left out.") : QStringLiteral(" were left out."));
  }
  const std::string& overlay = result.kmzPath.empty() ? result.kmlPath : result.kmzPath;
  if (!overlay.empty()) text += QStringLiteral("\nGoogle Earth: %1").arg(QFile::decodeName(overlay.c_str()));
  return text;
}

namespace {

QString ProposedPath(const QString& recordingPath) {
  const QFileInfo info(recordingPath);
  return info.dir().filePath(info.completeBaseName() + QStringLiteral("-mosaic.tif"));
}

}  // namespace

void ExportMosaicInteractively(QWidget* parent, CScanSet& set, const QString& suggestedPath) {
  CMosaicExportDialog choices(parent);
  if (choices.exec() != QDialog::Accepted) return;
  QString path =
      QFileDialog::getSaveFileName(parent, QStringLiteral("Export Mosaic"), ProposedPath(suggestedPath),
                                   QStringLiteral("GeoTIFF (*.tif *.tiff)"));
  if (path.isEmpty()) return;
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix != QStringLiteral("tif") && suffix != QStringLiteral("tiff")) path += QStringLiteral(".tif");

  CMosaicExportRun run(parent);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const MosaicExportResult result = run.Run(set, path, choices.Options());
  QApplication::restoreOverrideCursor();
  if (result.cancelled) return;
  if (!result.error.empty()) {
    QMessageBox::warning(parent, QStringLiteral("Export Mosaic"),
                         QStringLiteral("The mosaic could not be written: %1.")
                             .arg(QString::fromLocal8Bit(result.error.c_str())));
    return;
  }
  QMessageBox::information(parent, QStringLiteral("Export Mosaic"), MosaicExportSummary(path, result));
}
