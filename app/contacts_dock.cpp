/*
 * Shows the store's contacts as a filterable, sortable table in a dock. The model reads its rows
 * straight from CContactStore::Contacts() and resets itself on every contactsChanged. Cell edits
 * go back through CContactStore::Edit, so they land on the undo stack. A case-insensitive filter
 * proxy sits between model and view, so a view row must be mapped to a source row before its id is
 * looked up. A double-click on a read-only cell emits openRequested with that contact's id, and
 * Delete removes every selected contact through the store.
 */
#include "app/contacts_dock.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <cmath>
#include <set>

#include "app/contact_store.h"

namespace {

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// NaN stands for no value and gives an empty QVariant, so the cell stays blank; any other value
// gets two decimals, e.g. 3.14159 shows as "3.14".
QVariant Metres(double value) {
  if (std::isnan(value)) return {};
  return QString::number(value, 'f', 2);
}

// The class column offers the usual classes and takes any other text.
class CClassDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The combo box is filled from kContactClasses and made editable, so a class outside that list
  // can still be typed.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/,
                        const QModelIndex& /*index*/) const override {
    auto* combo = new QComboBox(parent);
    combo->setEditable(true);
    for (const char* name : kContactClasses) combo->addItem(QString::fromLatin1(name));
    return combo;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    static_cast<QComboBox*>(editor)->setCurrentText(index.data(Qt::EditRole).toString());
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
  }
};

}  // namespace

CContactTableModel::CContactTableModel(CContactStore& store, QObject* parent)
    : QAbstractTableModel(parent), m_store(store) {
  // Any change may add, drop or reorder rows: the table is read again, from memory.
  connect(&store, &CContactStore::contactsChanged, this, [this] {
    // Nothing between the two calls: by the time the signal fires, the store's vector has already
    // changed, so views must drop every row and read them all again.
    beginResetModel();
    endResetModel();
  });
}

int CContactTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_store.Contacts().size());
}

int CContactTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : COLUMN_COUNT;
}

// A row outside the vector gives 0; callers pass this to Find, so a stale row finds no contact
// unless one has id 0.
int64_t CContactTableModel::IdAt(int row) const {
  const auto& contacts = m_store.Contacts();
  return row >= 0 && row < static_cast<int>(contacts.size()) ? contacts[static_cast<size_t>(row)].id : 0;
}

QVariant CContactTableModel::data(const QModelIndex& index, int role) const {
  // Guards against an index that still refers to a row the store no longer has.
  if (!index.isValid() || index.row() >= static_cast<int>(m_store.Contacts().size())) return {};
  const Contact& c = m_store.Contacts()[static_cast<size_t>(index.row())];
  // The tooltip lists each reason on its own line; an empty QVariant shows no tooltip at all.
  if (role == Qt::ToolTipRole) {
    QStringList tips;
    if (m_store.IsUnsaved(c.id))
      tips << QStringLiteral("Kept in memory only, %1: File > Save Contacts As keeps it")
                  .arg(m_store.UnwritableReason());
    if (c.recordingChanged)
      tips << QStringLiteral("The recording changed on disk since this contact was marked");
    return tips.isEmpty() ? QVariant() : QVariant(tips.join(QLatin1Char('\n')));
  }
  // Display and Edit return the same values; since the proxy sorts by EditRole, LINE sorts as a
  // number.
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  switch (index.column()) {
    case NAME:
      return FromUtf8(c.name);
    case CLASS:
      return FromUtf8(c.classification);
    case RECORDING:
      return FromUtf8(c.recording);
    case LINE:
      return c.line;
    case POSITION:
      // Six decimals, e.g. latitude 12.3456789 shows as "12.345679".
      if (c.noPosition) return QStringLiteral("no position");
      return QStringLiteral("%1, %2").arg(c.latitude, 0, 'f', 6).arg(c.longitude, 0, 'f', 6);
    case LENGTH:
      return Metres(c.length);
    case WIDTH:
      return Metres(c.width);
    case HEIGHT:
      return Metres(c.height);
    case STATE: {
      QStringList states;
      if (m_store.IsUnsaved(c.id)) states << QStringLiteral("unsaved");
      if (c.recordingChanged) states << QStringLiteral("recording changed");
      return states.join(QStringLiteral(", "));
    }
    case NOTES:
      return FromUtf8(c.notes);
    default:
      return {};
  }
}

QVariant CContactTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
    return QAbstractTableModel::headerData(section, orientation, role);
  static const char* const titles[] = {"Name",       "Class",     "Recording",  "Line",  "Position",
                                       "Length (m)", "Width (m)", "Height (m)", "State", "Notes"};
  // The titles are indexed by section, so their order must follow the column enum.
  return section >= 0 && section < COLUMN_COUNT ? QString::fromLatin1(titles[section]) : QVariant();
}

Qt::ItemFlags CContactTableModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  // Only name, class and notes are editable; the double-click handler relies on this to tell
  // editing from opening.
  if (index.column() == NAME || index.column() == CLASS || index.column() == NOTES)
    flags |= Qt::ItemIsEditable;
  return flags;
}

bool CContactTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid()) return false;
  // Edits a copy of the contact and stores it through Edit, so the change can be undone; the
  // store's contactsChanged then resets the model. When Edit fails, the error is dropped and false
  // keeps the old text.
  const Contact* old = m_store.Find(IdAt(index.row()));
  if (!old) return false;
  Contact changed = *old;
  const std::string text = value.toString().toUtf8().toStdString();
  switch (index.column()) {
    case NAME:
      if (text.empty()) return false;  // a contact keeps a name
      changed.name = text;
      break;
    case CLASS:
      // A class, like a name, cannot be cleared.
      if (text.empty()) return false;
      changed.classification = text;
      break;
    case NOTES:
      changed.notes = text;
      break;
    default:
      return false;
  }
  QString error;
  return m_store.Edit(changed, error);
}

CContactsDock::CContactsDock(CContactStore& store, QWidget* parent)
    : QDockWidget(QStringLiteral("Contacts"), parent),
      m_store(store),
      m_model(new CContactTableModel(store, this)),
      m_proxy(new QSortFilterProxyModel(this)),
      m_table(new QTableView),
      m_filter(new QLineEdit) {
  setObjectName(QStringLiteral("ContactsDock"));  // the key of its place in the saved layout
  m_proxy->setSourceModel(m_model);
  // Column -1 makes the filter match text in any column.
  m_proxy->setFilterKeyColumn(-1);
  m_proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
  m_proxy->setSortRole(Qt::EditRole);
  m_filter->setPlaceholderText(QStringLiteral("Filter"));
  m_filter->setClearButtonEnabled(true);
  connect(m_filter, &QLineEdit::textChanged, m_proxy, &QSortFilterProxyModel::setFilterFixedString);

  m_table->setModel(m_proxy);
  m_table->setSortingEnabled(true);
  m_table->sortByColumn(-1, Qt::AscendingOrder);  // in the order they were marked until a header is clicked
  m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Editing starts only on a double-click or the edit key, which leaves a double-click on any
  // other cell free to open the contact.
  m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  m_table->setItemDelegateForColumn(CContactTableModel::CLASS, new CClassDelegate(m_table));
  m_table->verticalHeader()->hide();
  m_table->setWordWrap(false);
  m_table->horizontalHeader()->setStretchLastSection(true);
  connect(m_table, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
    if (!(index.flags() & Qt::ItemIsEditable)) emit openRequested(IdAtViewRow(index.row()));
  });

  auto* remove = new QAction(QStringLiteral("&Delete"), m_table);
  remove->setShortcut(QKeySequence::Delete);
  // With WidgetShortcut, the Delete key acts only while the table has focus, so the filter box
  // keeps Delete for its text.
  remove->setShortcutContext(Qt::WidgetShortcut);
  connect(remove, &QAction::triggered, this, &CContactsDock::DeleteSelected);
  m_table->addAction(remove);
  m_table->setContextMenuPolicy(Qt::ActionsContextMenu);

  auto* body = new QWidget;
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(m_filter);
  layout->addWidget(m_table);
  setWidget(body);
}

// The view row is in sorted, filtered order and must be mapped through the proxy to the model's
// row before its id is read.
int64_t CContactsDock::IdAtViewRow(int row) const {
  return m_model->IdAt(m_proxy->mapToSource(m_proxy->index(row, 0)).row());
}

void CContactsDock::DeleteSelected() {
  // selectedIndexes gives one index per selected cell, so the set keeps each contact once. The ids
  // are gathered before any delete, because each Delete resets the model and invalidates the
  // selection's indices.
  std::set<int64_t> ids;
  for (const QModelIndex& index : m_table->selectionModel()->selectedIndexes())
    ids.insert(IdAtViewRow(index.row()));
  QString error;
  // Each deletion goes on the undo stack as its own command.
  for (int64_t id : ids) m_store.Delete(id, error);
}
