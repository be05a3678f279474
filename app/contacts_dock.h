#pragma once

#include <QAbstractTableModel>
#include <QDockWidget>
#include <cstdint>

class CContactStore;
class QLineEdit;
class QSortFilterProxyModel;
class QTableView;

// The survey's contacts as table rows, one per contact in the order of their ids. Name, class and
// notes are edited in place, each edit one undoable change of the store.
class CContactTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // STATE says what the contact's row needs noticing: "unsaved" (kept in memory only), "recording
  // changed" (its recording changed on disk since it was marked).
  enum Column { NAME, CLASS, RECORDING, LINE, POSITION, LENGTH, WIDTH, HEIGHT, STATE, NOTES, COLUMN_COUNT };

  explicit CContactTableModel(CContactStore& store, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  // The id of the contact on a row of this model.
  int64_t IdAt(int row) const;

 private:
  CContactStore& m_store;
};

// The Contacts dock: a sortable table of the survey's contacts with a filter above it. A double
// click on a cell that is not edited in place asks to open the contact's recording at its line; the
// Delete key and the context menu delete the selected contacts.
class CContactsDock : public QDockWidget {
  Q_OBJECT
 public:
  explicit CContactsDock(CContactStore& store, QWidget* parent = nullptr);

  QTableView* Table() const { return m_table; }
  QLineEdit* Filter() const { return m_filter; }
  CContactTableModel* Model() const { return m_model; }
  // The contact on a row of the table as shown (sorted and filtered).
  int64_t IdAtViewRow(int row) const;
  // Deletes the contacts of the selected rows.
  void DeleteSelected();

 signals:
  void openRequested(int64_t id);

 private:
  CContactStore& m_store;
  CContactTableModel* m_model;
  QSortFilterProxyModel* m_proxy;
  QTableView* m_table;
  QLineEdit* m_filter;
};
