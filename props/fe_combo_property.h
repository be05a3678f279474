#pragma once

#include <QComboBox>

#include "props/property_grid_property.h"

class QStyleOptionViewItem;

// A drop-down property that draws its value cell and every line of its open list itself, through
// DrawComboItem. While the list is in use the value cell keeps showing the drawn value.
class CFEComboProperty : public CPropertyGridProperty {
 public:
  using CPropertyGridProperty::CPropertyGridProperty;

  bool OnDrawValue(QPainter& painter, const QRect& rect) const override;
  QWidget* CreateEditor(QWidget* parent, CFEPropertyGridCtrl& grid) override;

  // Draws one item's content (the value, or a choice of the list) into rect.
  virtual void DrawComboItem(QPainter& painter, const QRect& rect, const QString& text) const = 0;

  // The drop-down list of the value cell: its items carry no look of their own, the property draws
  // item i as its option i.
  class CFEDrawCombo : public QComboBox {
   public:
    CFEDrawCombo(CFEComboProperty& property, QWidget* parent);
    // One line of the open list: the highlight or the window colour, then (for an item other than
    // -1) the property's drawing of option itemId.
    void DrawItem(QPainter& painter, const QRect& rect, int itemId, bool selected,
                  const QPalette& colors) const;

   protected:
    void paintEvent(QPaintEvent* event) override;

   private:
    CFEComboProperty& m_property;
  };

 protected:
  // The list window for the value cell; the open list is 400 pixels high at most.
  virtual CFEDrawCombo* CreateCombo(QWidget* parent);
  // The user picked item index of the list: it becomes the value.
  void OnSelectCombo(int index, CFEPropertyGridCtrl& grid);
};
