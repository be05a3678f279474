/*
 * Shows the open survey's recordings in a dockable table and turns user actions on it into
 * signals. CSurveyTableModel holds a copy of the session's entries, replaced whole by SetEntries,
 * and formats each cell and tooltip from it. CSurveyDock reloads that copy whenever the session
 * signals it opened, changed or closed, and sets the title to name the survey. Double-click and
 * the context menu's Open emit openRecordingRequested with a recording's path, and Re-read emits
 * reReadRequested with the chosen rows' paths; the dock itself opens and reads nothing.
 */
#include "app/survey_dock.h"

#include <QAction>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <set>

#include "app/survey_session.h"

namespace {

// Turns file-system 8-bit names back into text.
QString FromNative(const std::string& text) { return QFile::decodeName(text.c_str()); }

// "2024-06-15 12:30:00 - 12:45:10", to the second: the date once when both ends are on the same day.
QString TimeSpan(const SurveyEntry& e) {
  // Without a first time the cell stays blank, even when a last time exists.
  if (e.firstPingTime.empty()) return {};
  // The first 19 characters keep the date and time to the second, dropping any fraction or zone,
  // and the 'T' separator becomes a space.
  QString first =
      QString::fromStdString(e.firstPingTime.substr(0, 19)).replace(QLatin1Char('T'), QLatin1Char(' '));
  QString last =
      QString::fromStdString(e.lastPingTime.substr(0, 19)).replace(QLatin1Char('T'), QLatin1Char(' '));
  // With no last time, only the start is shown.
  if (last.isEmpty()) return first;
  // On the same day, the date is cut from the end, and mid(11) keeps only its time.
  if (last.left(10) == first.left(10)) last = last.mid(11);
  return first + QStringLiteral(" \u2013 ") + last;
}

QString Length(double metres) {
  // A length of zero or less shows a blank cell. The test comes before rounding, so 9999.6 m shows
  // "10000 m", while 15000 m shows "15.00 km".
  if (metres <= 0.0) return {};
  return metres < 10'000.0 ? QStringLiteral("%1 m").arg(metres, 0, 'f', 0)
                           : QStringLiteral("%1 km").arg(metres / 1000.0, 0, 'f', 2);
}

QString StateText(SurveyEntry::State state) {
  // Present entries leave the cell empty, so only problems stand out.
  return state == SurveyEntry::PRESENT ? QString() : QString::fromLatin1(SurveyStateName(state));
}

}  // namespace

CSurveyTableModel::CSurveyTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void CSurveyTableModel::SetEntries(std::vector<SurveyEntry> entries) {
  beginResetModel();
  m_entries = std::move(entries);
  endResetModel();
}

// Out-of-range rows give nullptr, which every caller checks, so stale indexes do no harm.
const SurveyEntry* CSurveyTableModel::Entry(int row) const {
  return row >= 0 && row < static_cast<int>(m_entries.size()) ? &m_entries[static_cast<size_t>(row)]
                                                              : nullptr;
}

int CSurveyTableModel::rowCount(const QModelIndex& parent) const {
  // A flat table: a valid parent has no rows or columns below it.
  return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

int CSurveyTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : COLUMN_COUNT;
}

QVariant CSurveyTableModel::data(const QModelIndex& index, int role) const {
  const SurveyEntry* e = Entry(index.row());
  if (!e) return {};
  if (role == Qt::ToolTipRole) {
    // The tooltip applies to every column of the row and always shows the full path.
    if (e->state == SurveyEntry::MISSING) return QStringLiteral("Not found at %1").arg(FromNative(e->path));
    if (e->state == SurveyEntry::CHANGED)
      return QStringLiteral("%1 changed since it was added; Re-read brings the survey up to date")
          .arg(FromNative(e->path));
    return FromNative(e->path);
  }
  // The numeric columns are right-aligned.
  if (role == Qt::TextAlignmentRole && (index.column() == LINES || index.column() == LENGTH))
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case NAME:
      // The name shown is storedPath, while the tooltip and the open request use path.
      return FromNative(e->storedPath);
    case LINES:
      return e->lineCount;
    case TIME:
      return TimeSpan(*e);
    case LENGTH:
      return Length(e->trackLengthMetres);
    case STATE:
      return StateText(e->state);
    default:
      return {};
  }
}

QVariant CSurveyTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  // Titles are indexed by the column number, which data() switches on by the same enum values, so
  // their order must follow those values.
  static const char* const kTitles[COLUMN_COUNT] = {"Name", "State", "Lines", "Time", "Length"};
  return section >= 0 && section < COLUMN_COUNT ? QString::fromLatin1(kTitles[section]) : QVariant();
}

CSurveyDock::CSurveyDock(CSurveySession& session, QWidget* parent)
    : QDockWidget(QStringLiteral("Survey"), parent),
      m_session(session),
      m_model(new CSurveyTableModel(this)),
      m_table(new QTableView(this)) {
  setObjectName(QStringLiteral("SurveyDock"));  // the key of its place in the saved layout
  m_table->setModel(m_model);
  // Whole rows are selected, and ShowContextMenu gathers the selection by row.
  m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // CustomContextMenu makes the table emit customContextMenuRequested, which goes to
  // ShowContextMenu.
  m_table->setContextMenuPolicy(Qt::CustomContextMenu);
  m_table->verticalHeader()->hide();
  m_table->horizontalHeader()->setStretchLastSection(true);
  m_table->setWordWrap(false);
  setWidget(m_table);
  connect(m_table, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
    if (const SurveyEntry* e = m_model->Entry(index.row())) emit openRecordingRequested(FromNative(e->path));
  });
  connect(m_table, &QWidget::customContextMenuRequested, this, &CSurveyDock::ShowContextMenu);
  connect(&m_session, &CSurveySession::surveyOpened, this, &CSurveyDock::Reload);
  connect(&m_session, &CSurveySession::surveyChanged, this, &CSurveyDock::Reload);
  connect(&m_session, &CSurveySession::surveyClosed, this, &CSurveyDock::Reload);
  // The first load runs here, so a survey already open when the dock is made shows at once.
  Reload();
}

void CSurveyDock::Reload() {
  // A closed session gives an empty table.
  m_model->SetEntries(m_session.IsOpen() ? m_session.Entries() : std::vector<SurveyEntry>{});
  QString title = QStringLiteral("Survey");
  if (m_session.IsOpen()) {
    title += QStringLiteral(" - ") + QFileInfo(m_session.Path()).fileName();
    if (m_session.IsReadOnly()) title += QStringLiteral(" (read-only)");
  }
  setWindowTitle(title);
  // The tooltip is cleared whenever the survey is not read-only.
  setToolTip(m_session.IsReadOnly() ? QStringLiteral("Read-only: %1").arg(m_session.ReadOnlyReason())
                                    : QString());
  m_table->resizeColumnsToContents();
}

void CSurveyDock::changeEvent(QEvent* event) {
  QDockWidget::changeEvent(event);
  // The title names the survey; the View menu's entry stays the dock's own name.
  if (event->type() == QEvent::WindowTitleChange) toggleViewAction()->setText(QStringLiteral("Survey"));
}

void CSurveyDock::ShowContextMenu(const QPoint& point) {
  std::set<int> rows;
  for (const QModelIndex& index : m_table->selectionModel()->selectedRows()) rows.insert(index.row());
  const QModelIndex under = m_table->indexAt(point);
  // A right click outside the selection acts on the row under the pointer alone. With rows 2 and 5
  // selected, a click on row 7 gives {7}, and a click on row 5 gives {2, 5}.
  if (under.isValid() && !rows.contains(under.row())) rows = {under.row()};
  QStringList paths;
  for (int row : rows)
    if (const SurveyEntry* e = m_model->Entry(row); e && e->state != SurveyEntry::MISSING)
      paths.append(FromNative(e->path));
  QMenu menu(this);
  QAction* open = menu.addAction(QStringLiteral("Open"));
  // Open needs a row under the pointer and opens only that row, even when several are selected.
  open->setEnabled(under.isValid());
  QAction* reRead = menu.addAction(QStringLiteral("Re-read"));
  reRead->setEnabled(!paths.isEmpty() && !m_session.IsReadOnly());
  reRead->setStatusTip(QStringLiteral("Read the recording again and replace what the survey holds of it"));
  // exec returns nullptr when the menu is dismissed, so neither branch runs.
  QAction* chosen = menu.exec(m_table->viewport()->mapToGlobal(point));
  if (chosen == open) {
    if (const SurveyEntry* e = m_model->Entry(under.row())) emit openRecordingRequested(FromNative(e->path));
  } else if (chosen == reRead) {
    emit reReadRequested(paths);
  }
}
