#pragma once

#include <QVariant>
#include <QWidget>
#include <QtGlobal>
#include <list>
#include <memory>
#include <vector>

#include "props/property_grid_property.h"

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

// A rule that shows or hides one property by the current value of another: the target is visible
// exactly while the controlling value equals `value` (showWhenEqual) or exactly while it differs.
struct CPropertyCondition {
  quintptr key = 0;  // item data of the controlling property
  QVariant value;
  CPropertyGridProperty* target = nullptr;  // owned by the grid
  bool showWhenEqual = true;
};

// Equal when both have the same type and the same content (numbers by value, texts by their
// characters); two empty values of one type are equal.
bool PropertyValuesEqual(const QVariant& a, const QVariant& b);

// The two-column property grid ("Property" / "Value") with collapsible groups and a description
// area below that names the selected property and describes it. It owns the properties added to it
// and its conditions.
class CFEPropertyGridCtrl : public QWidget {
  Q_OBJECT

 public:
  explicit CFEPropertyGridCtrl(QWidget* parent = nullptr);
  ~CFEPropertyGridCtrl() override;

  // Takes ownership and appends the property (with its sub-items) at the top level.
  void AddProperty(CPropertyGridProperty* property);
  int GetPropertyCount() const { return static_cast<int>(m_properties.size()); }
  CPropertyGridProperty* GetProperty(int index) const;
  // The first property, in grid order, whose item data is data; groups (data 0) are never found.
  CPropertyGridProperty* FindItemByData(quintptr data, bool searchSubItems = true) const;

  void AddCondition(const CPropertyCondition& condition);
  const std::list<CPropertyCondition>& Conditions() const { return m_conditions; }
  // Applies every condition once, in the order they were added.
  void EvaluateAllConditions();
  // The user changed property: applies the conditions keyed on it. Nothing else happens (the
  // property is not marked modified and nobody is told).
  virtual void OnPropertyChanged(CPropertyGridProperty* property);

  // An editor reports what the user set: the property takes the value and, when it differs from
  // the one it had, OnPropertyChanged runs.
  void SetValueFromUser(CPropertyGridProperty* property, const QVariant& value);

  // Selects the property's row (and opens its editor) and shows its description.
  void SetCurSel(CPropertyGridProperty* property);

  QTreeWidget* Tree() const { return m_tree; }
  QString DescriptionName() const;
  QString DescriptionText() const;

 private:
  void OnCurrentItemChanged(QTreeWidgetItem* current);
  static void ApplyCondition(const CPropertyCondition& condition, const CPropertyGridProperty& controlling);

  QTreeWidget* m_tree;
  QLabel* m_descriptionName;
  QLabel* m_descriptionText;
  std::vector<std::unique_ptr<CPropertyGridProperty>> m_properties;
  std::list<CPropertyCondition> m_conditions;
  QTreeWidgetItem* m_editorItem = nullptr;  // the row whose value cell has its editor open
};
