#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtGlobal>
#include <memory>
#include <vector>

class CFEPropertyGridCtrl;
class QPainter;
class QRect;
class QTreeWidgetItem;
class QWidget;

// One row of the property grid: either a group, which only holds sub-items, or a named value with a
// description. The item data (the key) of a value is what its owner reads it back by; groups have 0.
class CPropertyGridProperty {
 public:
  // A group row.
  explicit CPropertyGridProperty(const QString& groupName);
  CPropertyGridProperty(const QString& name, const QVariant& value, const QString& description,
                        quintptr data);
  virtual ~CPropertyGridProperty();
  CPropertyGridProperty(const CPropertyGridProperty&) = delete;
  CPropertyGridProperty& operator=(const CPropertyGridProperty&) = delete;

  bool IsGroup() const { return m_isGroup; }
  const QString& GetName() const { return m_name; }
  const QString& GetDescription() const { return m_description; }
  quintptr GetData() const { return m_data; }
  const QVariant& GetValue() const { return m_value; }
  // Sets the value and the text of the value cell; reports nothing to the grid.
  void SetValue(const QVariant& value);
  // The value as the value cell shows it.
  QString FormatProperty() const;

  // Takes ownership; the sub-item follows this property into the grid.
  void AddSubItem(CPropertyGridProperty* item);
  int GetSubItemsCount() const { return static_cast<int>(m_subItems.size()); }
  CPropertyGridProperty* GetSubItem(int index) const;
  CPropertyGridProperty* GetParent() const { return m_parent; }

  // An integer edited with a spin box held to minimum..maximum.
  void EnableSpinControl(bool enable, int minimum, int maximum);
  bool HasSpinControl() const { return m_spin; }
  int SpinMinimum() const { return m_spinMinimum; }
  int SpinMaximum() const { return m_spinMaximum; }

  // Adds a choice of the drop-down list; with noDuplicates a choice already present is not added
  // again. Answers whether it was added.
  bool AddOption(const QString& option, bool noDuplicates = true);
  int GetOptionCount() const { return static_cast<int>(m_options.size()); }
  QString GetOption(int index) const;
  // Without edit, a property with options takes only one of them.
  void AllowEdit(bool allow) { m_allowEdit = allow; }
  bool IsAllowEdit() const { return m_allowEdit; }

  // Shows or hides the row with all its sub-items.
  void Show(bool visible);
  bool IsVisible() const;

  // Paints the value cell; false leaves it to the grid, which writes FormatProperty().
  virtual bool OnDrawValue(QPainter& painter, const QRect& rect) const;
  // The in-place editor of the value cell, parented to parent; every change the user makes in it
  // goes to grid.SetValueFromUser. Nothing for a group.
  virtual QWidget* CreateEditor(QWidget* parent, CFEPropertyGridCtrl& grid);

  QTreeWidgetItem* Item() const { return m_item; }
  // Shows the row and its sub-items expanded, a group's name across both columns; called once the
  // row is in a grid (the tree ignores spanning for rows outside it).
  void OnJoinedTree();
  // The property a grid row shows.
  static CPropertyGridProperty* FromItem(const QTreeWidgetItem* item);

 private:
  QWidget* CreateSpinEditor(QWidget* parent, CFEPropertyGridCtrl& grid);
  QWidget* CreateComboEditor(QWidget* parent, CFEPropertyGridCtrl& grid);
  QWidget* CreateTextEditor(QWidget* parent, CFEPropertyGridCtrl& grid);

  const bool m_isGroup;
  const QString m_name;
  const QString m_description;
  const quintptr m_data = 0;
  QVariant m_value;
  bool m_spin = false;
  int m_spinMinimum = 0;
  int m_spinMaximum = 0;
  QStringList m_options;
  bool m_allowEdit = true;
  CPropertyGridProperty* m_parent = nullptr;
  std::vector<std::unique_ptr<CPropertyGridProperty>> m_subItems;
  // The grid row. The tree owns it once the property is in a grid; until then this property does.
  QTreeWidgetItem* m_item;
};
