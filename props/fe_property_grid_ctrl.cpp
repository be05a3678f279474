/*
 * Builds the two-column property tree with a description panel below it and routes editing through
 * it. A delegate paints value cells that the property draws itself and asks the property for its
 * editor, while the grid keeps one persistent editor open on the current row. Editors call
 * SetValueFromUser, which stores the value; on a change, OnPropertyChanged re-applies the
 * conditions keyed on that property, showing or hiding their targets. Conditions find their
 * controlling property by item data through a depth-first search over the owned properties.
 */
#include "props/fe_property_grid_ctrl.h"

#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <functional>

namespace {

constexpr int kMinimumRowHeight = 20;  // leaves room for a colour-map preview strip
constexpr int kDescriptionHeight = 48;

// Paints value cells that their property draws itself and creates each property's own editor.
class CPropertyGridDelegate : public QStyledItemDelegate {
 public:
  CPropertyGridDelegate(CFEPropertyGridCtrl& grid, QObject* parent)
      : QStyledItemDelegate(parent), m_grid(grid) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const CPropertyGridProperty* property = PropertyAt(index);
    // Column 0, groups and rows without a property keep the default painting; only value cells
    // reach OnDrawValue.
    if (property == nullptr || index.column() != 1 || property->IsGroup()) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    painter->save();
    // The clip and the save/restore keep the property's drawing inside its cell and its pen or
    // font changes out of later cells.
    painter->setClipRect(option.rect);
    const bool drawn = property->OnDrawValue(*painter, option.rect);
    painter->restore();
    // A property that answers false, as the base class does, gets the default text of column 1.
    if (!drawn) QStyledItemDelegate::paint(painter, option, index);
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(std::max(size.height(), kMinimumRowHeight));
    return size;
  }

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/,
                        const QModelIndex& index) const override {
    CPropertyGridProperty* property = PropertyAt(index);
    if (property == nullptr || index.column() != 1) return nullptr;
    QWidget* editor = property->CreateEditor(parent, m_grid);
    // Auto-fill paints the editor's background so the cell's own painting does not show through
    // it.
    if (editor) editor->setAutoFillBackground(true);
    return editor;
  }

  // Editors hand every change to the grid as it happens, so there is nothing to copy either way.
  void setEditorData(QWidget* /*editor*/, const QModelIndex& /*index*/) const override {}
  void setModelData(QWidget* /*editor*/, QAbstractItemModel* /*model*/,
                    const QModelIndex& /*index*/) const override {}

  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& /*index*/) const override {
    editor->setGeometry(option.rect);
  }

 private:
  CPropertyGridProperty* PropertyAt(const QModelIndex& index) const {
    // The property is stored on column 0, so any cell of the row is first mapped to that column.
    return CPropertyGridProperty::FromItem(m_grid.Tree()->itemFromIndex(index.siblingAtColumn(0)));
  }

  CFEPropertyGridCtrl& m_grid;
};

// Depth first, in grid order; stops at the first property for which visit answers true.
CPropertyGridProperty* FindDepthFirst(CPropertyGridProperty* property, bool searchSubItems,
                                      const std::function<bool(const CPropertyGridProperty&)>& match) {
  // The node is tried before its sub-items, so a parent wins over its children. With
  // searchSubItems false only the top node is looked at, while the recursive calls always pass
  // true.
  if (match(*property)) return property;
  if (!searchSubItems) return nullptr;
  for (int i = 0; i < property->GetSubItemsCount(); ++i)
    if (CPropertyGridProperty* found = FindDepthFirst(property->GetSubItem(i), true, match)) return found;
  return nullptr;
}

}  // namespace

bool PropertyValuesEqual(const QVariant& a, const QVariant& b) {
  // Types are compared first, so an int 1 and a text "1" never count as equal.
  if (a.metaType() != b.metaType()) return false;
  if (a.isNull() && b.isNull()) return true;
  return a == b;
}

CFEPropertyGridCtrl::CFEPropertyGridCtrl(QWidget* parent)
    : QWidget(parent),
      m_tree(new QTreeWidget(this)),
      m_descriptionName(new QLabel(this)),
      m_descriptionText(new QLabel(this)) {
  m_tree->setColumnCount(2);
  m_tree->setHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
  m_tree->header()->setSectionResizeMode(QHeaderView::Stretch);
  m_tree->header()->setSectionsMovable(false);
  m_tree->setItemDelegate(new CPropertyGridDelegate(*this, m_tree));
  m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);  // the grid opens editors itself
  m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
  m_tree->setAlternatingRowColors(false);
  m_tree->setAllColumnsShowFocus(true);
  m_tree->setFrameShape(QFrame::NoFrame);
  // Selecting a row moves both the editor and the description; see OnCurrentItemChanged.
  connect(m_tree, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current) { OnCurrentItemChanged(current); });

  // The description area: the selected property's name in bold over its description.
  auto* description = new QFrame(this);
  description->setFrameShape(QFrame::StyledPanel);
  description->setFixedHeight(kDescriptionHeight);
  auto* descriptionLayout = new QVBoxLayout(description);
  descriptionLayout->setContentsMargins(4, 2, 4, 2);
  descriptionLayout->setSpacing(1);
  QFont bold = m_descriptionName->font();
  bold.setBold(true);
  m_descriptionName->setFont(bold);
  m_descriptionText->setWordWrap(true);
  m_descriptionText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_descriptionName->setParent(description);
  m_descriptionText->setParent(description);
  descriptionLayout->addWidget(m_descriptionName);
  descriptionLayout->addWidget(m_descriptionText, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(m_tree, 1);
  layout->addWidget(description);
}

CFEPropertyGridCtrl::~CFEPropertyGridCtrl() {
  // Closing an open editor may still report to the grid; it must do so while the properties exist.
  m_tree->setCurrentItem(nullptr);
  // Conditions go before properties because each one holds a raw pointer to its target property.
  m_conditions.clear();
  m_properties.clear();
}

void CFEPropertyGridCtrl::AddProperty(CPropertyGridProperty* property) {
  // The grid owns the property from here on, and its row joins the tree at the top level.
  m_properties.emplace_back(property);
  m_tree->addTopLevelItem(property->Item());
  // Sub-items added before the property joined the grid are shown too.
  property->OnJoinedTree();
}

CPropertyGridProperty* CFEPropertyGridCtrl::GetProperty(int index) const {
  if (index < 0 || index >= GetPropertyCount()) return nullptr;
  return m_properties[static_cast<size_t>(index)].get();
}

CPropertyGridProperty* CFEPropertyGridCtrl::FindItemByData(quintptr data, bool searchSubItems) const {
  // Groups carry 0, so that key is answered at once with nullptr.
  if (data == 0) return nullptr;
  // Groups are skipped even when they carry data, and the first match in the order of m_properties
  // wins.
  const auto match = [data](const CPropertyGridProperty& p) { return !p.IsGroup() && p.GetData() == data; };
  for (const auto& property : m_properties)
    if (CPropertyGridProperty* found = FindDepthFirst(property.get(), searchSubItems, match)) return found;
  return nullptr;
}

void CFEPropertyGridCtrl::AddCondition(const CPropertyCondition& condition) {
  m_conditions.push_back(condition);
}

void CFEPropertyGridCtrl::ApplyCondition(const CPropertyCondition& condition,
                                         const CPropertyGridProperty& controlling) {
  // Example: controlling value 2, condition value 2 and showWhenEqual false make equal true, so
  // the target is hidden.
  const bool equal = PropertyValuesEqual(controlling.GetValue(), condition.value);
  condition.target->Show(condition.showWhenEqual ? equal : !equal);
}

void CFEPropertyGridCtrl::EvaluateAllConditions() {
  for (const CPropertyCondition& condition : m_conditions) {
    // The controlling property is looked up by key on every call, since a condition holds only its
    // item data. A key that no property carries leaves the target as it is.
    const CPropertyGridProperty* controlling = FindItemByData(condition.key, true);
    if (controlling && condition.target) ApplyCondition(condition, *controlling);
  }
}

void CFEPropertyGridCtrl::OnPropertyChanged(CPropertyGridProperty* property) {
  for (const CPropertyCondition& condition : m_conditions)
    if (condition.key == property->GetData() && condition.target) ApplyCondition(condition, *property);
}

void CFEPropertyGridCtrl::SetValueFromUser(CPropertyGridProperty* property, const QVariant& value) {
  // An unchanged value returns at once, so neither SetValue nor the conditions run.
  if (PropertyValuesEqual(property->GetValue(), value)) return;
  property->SetValue(value);
  OnPropertyChanged(property);
}

void CFEPropertyGridCtrl::SetCurSel(CPropertyGridProperty* property) {
  // Column 1 is made current so the value cell has focus; OnCurrentItemChanged then opens its
  // editor.
  m_tree->setCurrentItem(property ? property->Item() : nullptr, 1);
}

QString CFEPropertyGridCtrl::DescriptionName() const { return m_descriptionName->text(); }

QString CFEPropertyGridCtrl::DescriptionText() const { return m_descriptionText->text(); }

void CFEPropertyGridCtrl::OnCurrentItemChanged(QTreeWidgetItem* current) {
  // One editor at a time, in the value cell of the selected row.
  if (m_editorItem && m_editorItem != current) m_tree->closePersistentEditor(m_editorItem, 1);
  m_editorItem = nullptr;
  const CPropertyGridProperty* property = CPropertyGridProperty::FromItem(current);
  m_descriptionName->setText(property ? property->GetName() : QString());
  m_descriptionText->setText(property ? property->GetDescription() : QString());
  // Groups and empty selections get a description but no editor, and m_editorItem stays null for
  // them.
  if (current && property && !property->IsGroup()) {
    m_editorItem = current;
    // The check keeps a second editor from being opened on a row that already has one.
    if (!m_tree->isPersistentEditorOpen(current, 1)) m_tree->openPersistentEditor(current, 1);
  }
}
