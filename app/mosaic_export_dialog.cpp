/*
 * Lets the user choose a mosaic export and then runs it under a progress dialog.
 * CMosaicExportDialog collects the scope, overlap rule, resolution, colours and overlay option. On
 * each change it asks a planner callback for a plan, shows the resulting grid, and enables OK only
 * when the plan reports no error. ExportMosaicInteractively backs that callback with
 * CMosaicSources, which reads and bottom-tracks a scope's recordings the first time they are
 * needed and keeps them. The later Prepare for the export therefore reuses the same sets and
 * picks. CMosaicExportRun draws the sources, turning progress reports into label text and turning
 * a Cancel click into a stop.
 */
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
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <map>
#include <memory>
#include <thread>

#include "app/survey_session.h"
#include "base/string_printf.h"
#include "render/color_map.h"
#include "scan/bottom_track.h"
#include "scan/import_scan.h"
#include "survey/survey_mosaic.h"

CMosaicExportDialog::CMosaicExportDialog(QWidget* parent, MosaicPlanner planner, bool allOpen,
                                         const QString& survey)
    : QDialog(parent),
      m_planner(std::move(planner)),
      m_scope(new QComboBox(this)),
      m_overlap(new QComboBox(this)),
      m_resolution(new QDoubleSpinBox(this)),
      m_automatic(new QCheckBox(QStringLiteral("&Automatic (about the distance between pings)"), this)),
      m_planned(new QLabel(this)),
      m_colors(new QComboBox(this)),
      m_kml(new QCheckBox(
          QStringLiteral("Also write an overlay for &Google Earth (PNG and KML; tiled KMZ if large)"),
          this)) {
  setWindowTitle(QStringLiteral("Export Mosaic"));
  m_scope->addItem(QStringLiteral("This recording"), static_cast<int>(MosaicScope::Front));
  if (allOpen)
    m_scope->addItem(QStringLiteral("All open recordings"), static_cast<int>(MosaicScope::AllOpen));
  if (!survey.isEmpty())
    m_scope->addItem(QStringLiteral("The survey (%1)").arg(survey), static_cast<int>(MosaicScope::Survey));
  // The scope box is enabled only when more than "This recording" is on offer.
  m_scope->setEnabled(m_scope->count() > 1);
  m_overlap->addItem(QStringLiteral("Nearest its own track (nadir)"), static_cast<int>(MosaicOverlap::Nadir));
  m_overlap->addItem(QStringLiteral("Newest recording"), static_cast<int>(MosaicOverlap::Newest));
  m_overlap->addItem(QStringLiteral("Mean of the recordings"), static_cast<int>(MosaicOverlap::Mean));
  m_resolution->setRange(0.01, 1000.0);
  m_resolution->setDecimals(2);
  m_resolution->setSuffix(QStringLiteral(" m per pixel"));
  m_resolution->setValue(0.25);
  m_automatic->setChecked(true);
  // The number shows only when it is the one the export uses: the automatic resolution is worked out
  // from the recording during the export, and a greyed-out 0.25 read as what would be written.
  m_resolution->setVisible(false);
  // This is the first of two slots on the same toggle; UpdatePlan is connected to it later.
  connect(m_automatic, &QCheckBox::toggled, m_resolution, [this](bool on) { m_resolution->setVisible(!on); });
  m_planned->setWordWrap(true);
  // Without a planner the label stays hidden, and UpdatePlan returns at once.
  m_planned->setVisible(static_cast<bool>(m_planner));
  m_colors->addItem(
      QStringLiteral("Current colour map (%1)").arg(QString::fromLatin1(CurrentColorMapName().c_str())));
  m_colors->addItem(QStringLiteral("8-bit grey"));
  auto* form = new QFormLayout(this);
  form->addRow(QStringLiteral("&Draw:"), m_scope);
  form->addRow(QStringLiteral("&Overlaps:"), m_overlap);
  form->addRow(QStringLiteral("Resolution:"), m_automatic);
  form->addRow(QString(), m_resolution);
  form->addRow(QString(), m_planned);
  form->addRow(QStringLiteral("Colours:"), m_colors);
  form->addRow(QString(), m_kml);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  m_ok = buttons->button(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
  // The overlap rule matters only where recordings meet.
  m_overlap->setEnabled(Scope() != MosaicScope::Front);
  connect(m_scope, &QComboBox::currentIndexChanged, this, [this] {
    m_overlap->setEnabled(Scope() != MosaicScope::Front);
    UpdatePlan();
  });
  connect(m_automatic, &QCheckBox::toggled, this, &CMosaicExportDialog::UpdatePlan);
  connect(m_resolution, &QDoubleSpinBox::valueChanged, this, &CMosaicExportDialog::UpdatePlan);
  // The first item, the front recording, is selected here. With CMosaicSources as the planner,
  // this call tracks the front's bottom before the dialog appears.
  UpdatePlan();
}

MosaicScope CMosaicExportDialog::Scope() const {
  return static_cast<MosaicScope>(m_scope->currentData().toInt());
}

MosaicExportOptions CMosaicExportDialog::Options() const {
  MosaicExportOptions options;
  // A resolution of 0 means automatic; UpdatePlan and MosaicPlannedText test for this with `<= 0`.
  options.mosaic.resolution = m_automatic->isChecked() ? 0.0 : m_resolution->value();
  options.mosaic.overlap = static_cast<MosaicOverlap>(m_overlap->currentData().toInt());
  // Index 1 is the grey item added second; index 0 uses the current palette.
  options.colors = m_colors->currentIndex() == 1 ? MosaicColors::Gray() : MosaicColors::Map(g_palette);
  options.kml = m_kml->isChecked();
  return options;
}

QString CMosaicExportDialog::PlannedText() const { return m_planned->text(); }

void CMosaicExportDialog::UpdatePlan() {
  if (!m_planner) return;
  const MosaicExportOptions options = Options();
  const std::optional<MosaicPlan> plan = m_planner(Scope(), options);
  if (!plan) {
    // Not worked out: the export works it out itself, from the same recordings.
    m_planned->setText(QStringLiteral("The resolution is worked out when the export starts."));
    m_ok->setEnabled(true);
    return;
  }
  double natural = 0;
  // For an automatic resolution, plans a second time with a very large pixel limit. This finds the
  // resolution the recordings would give without the limit, and it is skipped when the limited
  // plan already failed.
  if (options.mosaic.resolution <= 0 && plan->error.empty()) {
    MosaicExportOptions unlimited = options;
    unlimited.mosaic.maxPixels = INT64_MAX / 128;
    if (const std::optional<MosaicPlan> free = m_planner(Scope(), unlimited); free && free->error.empty())
      natural = free->grid.resolution;
  }
  m_planned->setText(MosaicPlannedText(*plan, options.mosaic.resolution <= 0, natural));
  // OK follows the plan: any error disables it.
  m_ok->setEnabled(plan->error.empty());
}

QString MosaicPlannedText(const MosaicPlan& plan, bool automatic, double natural) {
  if (!plan.error.empty())
    return QStringLiteral("No mosaic can be made: %1.").arg(QString::fromLocal8Bit(plan.error.c_str()));
  const MosaicGrid& grid = plan.grid;
  QString how;
  // Example: natural 0.12 and grid 0.30 give " (automatic: 0.12 m, coarsened to stay within the
  // pixel limit)". A natural of 0, meaning the unlimited plan failed, gives just " (automatic)".
  if (automatic && natural > 0 && natural < grid.resolution)
    how = QStringLiteral(" (automatic: %1 m, coarsened to stay within the pixel limit)")
              .arg(natural, 0, 'f', 2);
  else if (automatic)
    how = QStringLiteral(" (automatic)");
  // Resolutions below 0.01 m get three decimals, so 0.005 shows as "0.005" rather than "0.01". %L
  // adds locale digit grouping to the sizes, and the hemisphere letter follows the zone number
  // directly.
  return QStringLiteral("Resolution: %1 m%2\n%L3 x %L4 pixels, WGS 84 / UTM zone %5%6")
      .arg(grid.resolution, 0, 'f', grid.resolution < 0.01 ? 3 : 2)
      .arg(how)
      .arg(grid.width)
      .arg(grid.height)
      .arg(grid.zone)
      .arg(QChar::fromLatin1(grid.hemisphere));
}

// The range is 0..1000, and Report multiplies the fraction by 1000. With auto-reset and auto-close
// off, reaching the maximum does not reset the dialog; it stays up until Run resets it.
CMosaicExportRun::CMosaicExportRun(QWidget* parent)
    : m_dialog(QStringLiteral("Exporting the mosaic..."), QStringLiteral("Cancel"), 0, 1000, parent) {
  m_dialog.setWindowTitle(QStringLiteral("Export Mosaic"));
  m_dialog.setWindowModality(Qt::WindowModal);
  m_dialog.setMinimumDuration(300);
  m_dialog.setAutoClose(false);
  m_dialog.setAutoReset(false);
  m_dialog.setValue(0);
}

// Tracking shows its own line counts. Drawing and writing show the lines drawn plus tile progress,
// which reads "no tile written yet" during drawing.
QString MosaicProgressText(const MosaicExportProgress& progress, int64_t linesDrawn, int64_t lines) {
  if (progress.stage == MosaicExportProgress::kTracking)
    return QStringLiteral("Finding the sea floor: lines %L1 of %L2")
        .arg(progress.linesDone)
        .arg(progress.lines);
  const QString tiles =
      progress.stage == MosaicExportProgress::kWriting
          ? QStringLiteral("tiles %L1 of %L2 written").arg(progress.tilesDone).arg(progress.tiles)
          : QStringLiteral("no tile written yet");
  return QStringLiteral("Lines %L1 of %L2 drawn, %3").arg(linesDrawn).arg(lines).arg(tiles);
}

bool CMosaicExportRun::Report(const MosaicExportProgress& progress) {
  if (m_dialog.wasCanceled()) return false;
  if (progress.stage != MosaicExportProgress::kTracking) {
    // Writing comes after every line is drawn; its progress carries no line count.
    if (progress.stage == MosaicExportProgress::kDrawing) {
      m_lines = progress.lines;
      m_linesDrawn = progress.linesDone;
    } else {
      m_linesDrawn = m_lines;
    }
  }
  m_dialog.setLabelText(MosaicProgressText(progress, m_linesDrawn, m_lines));
  m_dialog.setValue(static_cast<int>(progress.fraction * 1000));
  // Processing events lets a Cancel click register; returning false tells the export to stop.
  QApplication::processEvents();
  return !m_dialog.wasCanceled();
}

MosaicExportResult CMosaicExportRun::Run(CScanSet& set, const QString& tifPath,
                                         const MosaicExportOptions& options) {
  // Clears the counts so a second run on the same object does not start from the previous totals.
  m_lines = m_linesDrawn = 0;
  MosaicExportResult result =
      ExportMosaic(set, QFile::encodeName(tifPath).toStdString(), options,
                   MosaicExportProgressFn([this](const MosaicExportProgress& p) { return Report(p); }));
  m_dialog.reset();
  return result;
}

MosaicExportResult CMosaicExportRun::Run(const std::vector<MosaicSource>& sources, const QString& tifPath,
                                         const MosaicExportOptions& options) {
  m_lines = m_linesDrawn = 0;
  MosaicExportResult result =
      ExportSurveyMosaic(sources, QFile::encodeName(tifPath).toStdString(), options,
                         MosaicExportProgressFn([this](const MosaicExportProgress& p) { return Report(p); }));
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
  // The verb follows the total count: one line left out gives "was", anything more gives "were".
  // Two reasons read as "... without navigation and ... without a known altitude were left out."
  if (!leftOut.isEmpty()) {
    const int count =
        result.plan.linesWithoutNav + result.plan.linesWithoutBottom + result.plan.linesWithoutGeometry;
    text += QLatin1Char('\n') + leftOut.join(QStringLiteral(" and ")) +
            (count == 1 ? QStringLiteral(" was left out.") : QStringLiteral(" were left out."));
  }
  // The KMZ path takes precedence over the KML path when both are set.
  const std::string& overlay = result.kmzPath.empty() ? result.kmlPath : result.kmzPath;
  if (!overlay.empty()) text += QStringLiteral("\nGoogle Earth: %1").arg(QFile::decodeName(overlay.c_str()));
  return text;
}

namespace {

// Example: "dir/run.ext" becomes "dir/run-mosaic.tif"; completeBaseName drops only the last
// suffix.
QString ProposedPath(const QString& recordingPath) {
  const QFileInfo info(recordingPath);
  return info.dir().filePath(info.completeBaseName() + QStringLiteral("-mosaic.tif"));
}

// The recordings of each choice, read and bottom-tracked once, when a choice first needs them, under
// a progress dialog of their own: the plan the dialog shows needs the bottom as the export does, and
// the export then draws with the very picks the plan was made from.
class CMosaicSources {
 public:
  CMosaicSources(QWidget* parent, CScanSet& front, const QString& frontPath,
                 const std::vector<std::pair<CScanSet*, QString>>& open, CSurveySession* survey)
      : m_parent(parent), m_front(front), m_frontPath(frontPath), m_open(open), m_survey(survey) {}

  // The plan of `scope`, nothing when the reading or tracking was cancelled.
  std::optional<MosaicPlan> Plan(MosaicScope scope, const MosaicExportOptions& options) {
    // Works on a copy, so the lists Prepare appends to do not pile up across repeated plans.
    MosaicExportOptions full = options;
    std::vector<MosaicSource> sources;
    if (!Prepare(scope, sources, full)) return std::nullopt;
    // A survey's mosaic with some of its recordings left out would pass for the whole survey.
    if (sources.empty() || (scope == MosaicScope::Survey && !m_problem.isEmpty())) {
      MosaicPlan plan;
      plan.error =
          m_problem.isEmpty() ? "the survey holds no recording" : m_problem.toLocal8Bit().toStdString();
      return plan;
    }
    return PlanMosaicExport(sources, full);
  }

  // The sources of `scope` with their bottoms, and what the options need to know of them; false when
  // cancelled.
  bool Prepare(MosaicScope scope, std::vector<MosaicSource>& sources, MosaicExportOptions& options) {
    // Front gives one pair and AllOpen copies the caller's list. Survey reads once through
    // ReadSurvey.
    std::vector<std::pair<CScanSet*, QString>> sets;
    if (scope == MosaicScope::Front) sets.emplace_back(&m_front, m_frontPath);
    if (scope == MosaicScope::AllOpen) sets = m_open;
    if (scope == MosaicScope::Survey && !ReadSurvey(sets)) return false;
    for (const auto& [set, path] : sets) {
      // A null bottom, after a cancel or an incomplete track, abandons the whole preparation.
      const std::vector<BottomPick>* bottom = BottomOf(*set, path);
      if (!bottom) return false;
      MosaicSource source;
      source.set = set;
      source.bottom = bottom;
      sources.push_back(source);
      // sourceNames gets exactly one entry per source, in source order.
      options.sourceNames.push_back(QFileInfo(path).fileName().toStdString());
    }
    // Several recordings are planned from their coverage outlines, as qztool mosaic plans them, so that
    // the viewer and the command give the same grid; the survey's own outlines where it keeps them.
    if (sources.size() > 1 || scope == MosaicScope::Survey) {
      options.outlineOf = SurveyMosaicOutlineOf;
      for (const auto& [set, path] : sets) {
        // Outlines are keyed by the encoded path. Only the Survey scope uses the stored ones;
        // every other set gets an empty outline, so the outline list lines up with the sources.
        const auto stored = m_outlines.find(QFile::encodeName(path).toStdString());
        const bool kept = scope == MosaicScope::Survey && stored != m_outlines.end();
        options.sourceOutlines.push_back(kept ? stored->second : MosaicOutline{});
      }
    }
    return true;
  }

 private:
  // The survey's recordings, read once; those it cannot find are left out and named in m_problem.
  bool ReadSurvey(std::vector<std::pair<CScanSet*, QString>>& sets) {
    // Only the first successful read is kept, and later calls copy the cached list.
    if (!m_surveyRead) {
      // With no survey file, the set list stays empty, and Plan then reports that the survey holds
      // no recording.
      if (!m_survey || !m_survey->File()) return true;
      m_cancelled = false;  // asked again after a cancelled read
      SurveyMosaicContents contents = SurveyMosaicContentsOf(*m_survey->File());
      QStringList missing;
      std::vector<std::pair<CScanSet*, QString>> read;
      for (const SurveyEntry& entry : contents.entries) {
        const QString path = QFile::decodeName(entry.path.c_str());
        // Entries the survey already marks as missing are named without any attempt to read them.
        if (entry.state == SurveyEntry::MISSING) {
          missing << QFileInfo(path).fileName();
          continue;
        }
        // A recording the viewer holds open is reused; only the others are imported.
        CScanSet* set = OpenSet(path);
        if (!set) set = ImportSet(path, entry.frequency);
        if (!set) {
          // A cancel returns before anything is cached, so the next request reads the survey
          // again.
          if (m_cancelled) return false;
          missing << QFileInfo(path).fileName();
          continue;
        }
        read.emplace_back(set, path);
      }
      if (!missing.isEmpty())
        m_problem =
            QStringLiteral("%1 of the survey could not be read").arg(missing.join(QStringLiteral(", ")));
      m_surveySets = std::move(read);
      m_outlines = std::move(contents.outlines);
      m_surveyRead = true;
    }
    sets = m_surveySets;
    return true;
  }

  // The open recording at `path`, whose set the viewer already holds.
  CScanSet* OpenSet(const QString& path) const {
    // canonicalFilePath is empty for a file that does not exist, so such a path never matches.
    const QString wanted = QFileInfo(path).canonicalFilePath();
    for (const auto& [set, openPath] : m_open)
      if (!wanted.isEmpty() && QFileInfo(openPath).canonicalFilePath() == wanted) return set;
    return nullptr;
  }

  CScanSet* ImportSet(const QString& path, const std::string& frequency) {
    QProgressDialog progress(QStringLiteral("Reading %1...").arg(QFileInfo(path).fileName()),
                             QStringLiteral("Cancel"), 0, 1000, m_parent);
    Show(progress);
    auto set = std::make_unique<CScanSet>();
    // The survey read the frequency it names; a file with one frequency has none.
    const ImportResult imported = ImportScan(
        *set, QFile::encodeName(path).toStdString(), [&](const std::string&) { return frequency != "high"; },
        [&](double fraction) { return Step(progress, fraction); });
    // A cancel counts whether the import reports it or the dialog's own flag shows it.
    if (imported.cancelled || progress.wasCanceled()) m_cancelled = true;
    // A failed or empty import returns null, and ReadSurvey then names the file as missing.
    if (m_cancelled || !imported.error.empty() || set->LineCount() == 0) return nullptr;
    // m_imported owns the set. The unique_ptr keeps its address stable, which the pointers in
    // m_bottoms and m_surveySets rely on.
    m_imported.push_back(std::move(set));
    return m_imported.back().get();
  }

  // TrackBottom of the set, once; null when cancelled.
  const std::vector<BottomPick>* BottomOf(CScanSet& set, const QString& path) {
    auto found = m_bottoms.find(&set);
    if (found != m_bottoms.end()) return &found->second;
    QProgressDialog progress(QStringLiteral("Finding the sea floor of %1...").arg(QFileInfo(path).fileName()),
                             QStringLiteral("Cancel"), 0, 1000, m_parent);
    Show(progress);
    std::vector<BottomPick> bottom =
        TrackBottom(set, {}, [&](double fraction) { return Step(progress, fraction); });
    // A result without one pick per line, as after a cancel, returns null and is not kept, so a
    // later request tracks again.
    if (bottom.size() != static_cast<size_t>(set.LineCount())) return nullptr;
    return &m_bottoms.emplace(&set, std::move(bottom)).first->second;
  }

  static void Show(QProgressDialog& progress) {
    progress.setWindowTitle(QStringLiteral("Export Mosaic"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    progress.setValue(0);
  }
  // Maps a fraction in 0..1 to 0..1000 and returns false once Cancel was pressed.
  static bool Step(QProgressDialog& progress, double fraction) {
    progress.setValue(static_cast<int>(fraction * 1000));
    QApplication::processEvents();
    return !progress.wasCanceled();
  }

  QWidget* m_parent;
  CScanSet& m_front;
  QString m_frontPath;
  std::vector<std::pair<CScanSet*, QString>> m_open;
  CSurveySession* m_survey;
  // Keyed by set address. Open sets belong to the caller and imported ones to m_imported, and both
  // must outlive this object.
  std::map<const CScanSet*, std::vector<BottomPick>> m_bottoms;
  std::vector<std::unique_ptr<CScanSet>> m_imported;  // the survey's recordings that are not open
  std::vector<std::pair<CScanSet*, QString>> m_surveySets;
  std::map<std::string, MosaicOutline> m_outlines;
  QString m_problem;
  bool m_surveyRead = false;
  bool m_cancelled = false;
};

}  // namespace

// The open list holds only this set, so the `open.size() > 1` test leaves out "All open
// recordings".
void ExportMosaicInteractively(QWidget* parent, CScanSet& set, const QString& suggestedPath) {
  ExportMosaicInteractively(parent, set, suggestedPath, {{&set, suggestedPath}}, nullptr);
}

void ExportMosaicInteractively(QWidget* parent, CScanSet& front, const QString& frontPath,
                               const std::vector<std::pair<CScanSet*, QString>>& open,
                               CSurveySession* survey) {
  CMosaicSources sources(parent, front, frontPath, open, survey);
  // An empty name keeps the Survey scope out of the dialog.
  const QString surveyName =
      survey && survey->IsOpen() ? QFileInfo(survey->Path()).completeBaseName() : QString();
  CMosaicExportDialog choices(
      parent,
      [&](MosaicScope scope, const MosaicExportOptions& options) { return sources.Plan(scope, options); },
      open.size() > 1, surveyName);
  if (choices.exec() != QDialog::Accepted) return;
  const MosaicScope scope = choices.Scope();
  // For a survey, the proposed file goes beside the survey file; otherwise it goes beside the
  // front recording.
  const QString proposed = scope == MosaicScope::Survey ? survey->Path() : frontPath;
  QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("Export Mosaic"), ProposedPath(proposed),
                                              QStringLiteral("GeoTIFF (*.tif *.tiff)"));
  if (path.isEmpty()) return;
  const QString suffix = QFileInfo(path).suffix().toLower();
  // A name without a tif or tiff suffix gets ".tif" added, so "out.png" becomes "out.png.tif".
  if (suffix != QStringLiteral("tif") && suffix != QStringLiteral("tiff")) path += QStringLiteral(".tif");

  MosaicExportOptions options = choices.Options();
  std::vector<MosaicSource> drawn;
  // Prepare runs again with the fresh options from Options(). It mostly reuses cached sets and
  // picks, and it returns silently on a cancel.
  if (!sources.Prepare(scope, drawn, options) || drawn.empty()) return;
  // hardware_concurrency may report 0, so at least one job is used.
  options.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  CMosaicExportRun run(parent);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const MosaicExportResult result = run.Run(drawn, path, options);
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
