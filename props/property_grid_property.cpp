/*
 * Represents one row of the property grid, either a group heading or a value with a name,
 * description and item data, together with the QTreeWidgetItem it appears as. Each item stores its
 * property's address under kPropertyRole so FromItem can map a row back. Sub-items are owned by
 * their parent, and their rows hang under its row. CreateEditor picks a spin box, a combo box or a
 * line edit from the property's settings, and each editor sends the user's changes straight to the
 * grid's SetValueFromUser.
 */
#include "props/property_grid_property.h"

#include <QComboBox>
#include <QFont>
#include <QLineEdit>
#include <QSpinBox>
#include <QTreeWidgetItem>

#include "props/fe_property_grid_ctrl.h"

namespace {

constexpr int kPropertyRole = Qt::UserRole + 1;  // the row's property, as an address

}  // namespace

CPropertyGridProperty::CPropertyGridProperty(const QString& groupName)
    : m_isGroup(true), m_name(groupName), m_item(new QTreeWidgetItem) {
  m_item->setText(0, groupName);
  m_item->setData(0, kPropertyRole, QVariant::fromValue(reinterpret_cast<quintptr>(this)));
  // Groups are enabled but neither selectable nor editable.
  m_item->setFlags(Qt::ItemIsEnabled);
  QFont bold = m_item->font(0);
  bold.setBold(true);
  m_item->setFont(0, bold);
}

CPropertyGridProperty::CPropertyGridProperty(const QString& name, const QVariant& value,
                                             const QString& description, quintptr data)
    : m_isGroup(false), m_name(name), m_description(description), m_data(data), m_item(new QTreeWidgetItem) {
  m_item->setText(0, name);
  m_item->setData(0, kPropertyRole, QVariant::fromValue(reinterpret_cast<quintptr>(this)));
  m_item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
  // SetValue also writes the formatted value into column 1.
  SetValue(value);
}

CPropertyGridProperty::~CPropertyGridProperty() {
  // Sub-items first: their rows hang below this one and go with it.
  m_subItems.clear();
  // Only an item that is in no tree and under no row is deleted here.
  if (m_item->treeWidget() == nullptr && m_item->parent() == nullptr) delete m_item;
}

CPropertyGridProperty* CPropertyGridProperty::FromItem(const QTreeWidgetItem* item) {
  if (item == nullptr) return nullptr;
  // The stored address is turned back into a pointer; an item without the role gives 0, and so
  // nullptr.
  return reinterpret_cast<CPropertyGridProperty*>(item->data(0, kPropertyRole).value<quintptr>());
}

void CPropertyGridProperty::SetValue(const QVariant& value) {
  m_value = value;
  if (!m_isGroup) m_item->setText(1, FormatProperty());
}

QString CPropertyGridProperty::FormatProperty() const { return m_value.toString(); }

void CPropertyGridProperty::AddSubItem(CPropertyGridProperty* item) {
  item->m_parent = this;
  m_subItems.emplace_back(item);
  m_item->addChild(item->m_item);
  // Spanning and expanding run at once only when the parent row is already in a tree; otherwise
  // AddProperty does them later through OnJoinedTree.
  if (m_item->treeWidget()) OnJoinedTree();
}

void CPropertyGridProperty::OnJoinedTree() {
  // Group names span both columns, and every row starts expanded, down through all its sub-items.
  if (m_isGroup) m_item->setFirstColumnSpanned(true);
  m_item->setExpanded(true);
  for (const auto& sub : m_subItems) sub->OnJoinedTree();
}

CPropertyGridProperty* CPropertyGridProperty::GetSubItem(int index) const {
  if (index < 0 || index >= GetSubItemsCount()) return nullptr;
  return m_subItems[static_cast<size_t>(index)].get();
}

void CPropertyGridProperty::EnableSpinControl(bool enable, int minimum, int maximum) {
  m_spin = enable;
  m_spinMinimum = minimum;
  m_spinMaximum = maximum;
}

bool CPropertyGridProperty::AddOption(const QString& option, bool noDuplicates) {
  // With noDuplicates a repeated option is refused and false is returned; the list keeps the order
  // in which options were added.
  if (noDuplicates && m_options.contains(option)) return false;
  m_options.append(option);
  return true;
}

QString CPropertyGridProperty::GetOption(int index) const {
  if (index < 0 || index >= m_options.size()) return {};
  return m_options[index];
}

void CPropertyGridProperty::Show(bool visible) { m_item->setHidden(!visible); }

bool CPropertyGridProperty::IsVisible() const { return !m_item->isHidden(); }

bool CPropertyGridProperty::OnDrawValue(QPainter& /*painter*/, const QRect& /*rect*/) const { return false; }

QWidget* CPropertyGridProperty::CreateEditor(QWidget* parent, CFEPropertyGridCtrl& grid) {
  if (m_isGroup) return nullptr;
  // A spin box wins over options and options win over plain text; groups get no editor.
  if (m_spin) return CreateSpinEditor(parent, grid);
  if (!m_options.isEmpty()) return CreateComboEditor(parent, grid);
  return CreateTextEditor(parent, grid);
}

QWidget* CPropertyGridProperty::CreateSpinEditor(QWidget* parent, CFEPropertyGridCtrl& grid) {
  auto* spin = new QSpinBox(parent);
  spin->setRange(m_spinMinimum, m_spinMaximum);
  spin->setValue(m_value.toInt());
  spin->setFrame(false);
  QObject::connect(spin, &QSpinBox::valueChanged, spin,
                   [this, &grid](int value) { grid.SetValueFromUser(this, QVariant(value)); });
  return spin;
}

QWidget* CPropertyGridProperty::CreateComboEditor(QWidget* parent, CFEPropertyGridCtrl& grid) {
  auto* combo = new QComboBox(parent);
  combo->addItems(m_options);
  combo->setEditable(m_allowEdit);
  // A value that is none of the choices still shows, as the text of an empty selection.
  combo->setPlaceholderText(FormatProperty());
  // indexOf gives -1 for a value that is no option, which leaves no current item so the
  // placeholder shows.
  combo->setCurrentIndex(static_cast<int>(m_options.indexOf(FormatProperty())));
  QObject::connect(combo, &QComboBox::activated, combo, [this, &grid](int index) {
    if (index >= 0) grid.SetValueFromUser(this, QVariant(GetOption(index)));
  });
  return combo;
}

QWidget* CPropertyGridProperty::CreateTextEditor(QWidget* parent, CFEPropertyGridCtrl& grid) {
  auto* edit = new QLineEdit(FormatProperty(), parent);
  edit->setFrame(false);
  // A read-only line still shows the value but sends no edits to the grid.
  edit->setReadOnly(!m_allowEdit);
  QObject::connect(edit, &QLineEdit::textEdited, edit,
                   [this, &grid](const QString& text) { grid.SetValueFromUser(this, QVariant(text)); });
  return edit;
}
