/*
 * Gives drop-down properties a combo box whose closed field and open-list lines are painted by the
 * property's DrawComboItem rather than as plain text. CreateEditor builds a CFEDrawCombo filled
 * with the property's options, and its delegate routes each list line to DrawItem. Activation is
 * wired to OnSelectCombo, which hands the chosen option to the grid. Outside editing, the value
 * cell goes through OnDrawValue to the same DrawComboItem.
 */
#include "props/fe_combo_property.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>

#include "props/fe_property_grid_ctrl.h"

namespace {

constexpr int kListHeight = 400;  // the open list at most this high, in pixels
constexpr int kItemHeight = 20;

// Draws every line of the open list through the combo's DrawItem.
class CDrawComboDelegate : public QStyledItemDelegate {
 public:
  explicit CDrawComboDelegate(CFEComboProperty::CFEDrawCombo& combo)
      : QStyledItemDelegate(&combo), m_combo(combo) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Hover counts as selected, so the line under the mouse gets the highlight colour too.
    const bool selected = option.state & (QStyle::State_Selected | QStyle::State_MouseOver);
    painter->save();
    m_combo.DrawItem(*painter, option.rect, index.isValid() ? index.row() : -1, selected, option.palette);
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Lines are never lower than kItemHeight, whatever the font asks for.
    size.setHeight(std::max(size.height(), kItemHeight));
    return size;
  }

 private:
  CFEComboProperty::CFEDrawCombo& m_combo;
};

}  // namespace

bool CFEComboProperty::OnDrawValue(QPainter& painter, const QRect& rect) const {
  DrawComboItem(painter, rect, FormatProperty());
  return true;
}

QWidget* CFEComboProperty::CreateEditor(QWidget* parent, CFEPropertyGridCtrl& grid) {
  CFEDrawCombo* combo = CreateCombo(parent);
  if (combo == nullptr) return nullptr;
  QObject::connect(combo, &QComboBox::activated, combo,
                   [this, &grid](int index) { OnSelectCombo(index, grid); });
  return combo;
}

CFEComboProperty::CFEDrawCombo* CFEComboProperty::CreateCombo(QWidget* parent) {
  auto* combo = new CFEDrawCombo(*this, parent);
  for (int i = 0; i < GetOptionCount(); ++i) combo->addItem(GetOption(i));
  // findText gives -1 when the value is none of the options, which leaves no current item;
  // paintEvent still draws the value itself.
  combo->setCurrentIndex(static_cast<int>(combo->findText(FormatProperty(), Qt::MatchExactly)));
  // 400 / 20 gives 20 visible lines before the list scrolls.
  combo->setMaxVisibleItems(std::max(1, kListHeight / kItemHeight));
  return combo;
}

void CFEComboProperty::OnSelectCombo(int index, CFEPropertyGridCtrl& grid) {
  // An index of -1 (no item) changes nothing.
  if (index >= 0) grid.SetValueFromUser(this, QVariant(GetOption(index)));
}

CFEComboProperty::CFEDrawCombo::CFEDrawCombo(CFEComboProperty& property, QWidget* parent)
    : QComboBox(parent), m_property(property) {
  setItemDelegate(new CDrawComboDelegate(*this));
}

void CFEComboProperty::CFEDrawCombo::DrawItem(QPainter& painter, const QRect& rect, int itemId, bool selected,
                                              const QPalette& colors) const {
  painter.fillRect(rect, colors.color(selected ? QPalette::Highlight : QPalette::Base));
  if (itemId == -1) return;
  m_property.DrawComboItem(painter, rect, m_property.GetOption(itemId));
}

void CFEComboProperty::CFEDrawCombo::paintEvent(QPaintEvent* /*event*/) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // The style draws only the frame and arrow, because text and icon are cleared; the property's
  // own drawing is then the only content of the field.
  option.currentText.clear();
  option.currentIcon = QIcon();
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  // The field shows the property's value, which may be no item of the list ("Custom Color").
  const QRect field =
      style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  painter.setClipRect(field);
  m_property.DrawComboItem(painter, field, m_property.FormatProperty());
}
