#pragma once

#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

// A scroll bar whose handle shows how much of the content is in view, whatever its page step. The
// view pages by a tenth of the recording (never more than a window), and a handle sized by that step
// would say a tenth was in view, or less, when half of it was.
class CExtentScrollBar : public QScrollBar {
 public:
  using QScrollBar::QScrollBar;

  // The content in view, in the bar's units; 0 leaves the handle to the page step.
  void SetVisibleExtent(int extent) {
    if (extent == m_visible) return;
    m_visible = extent;
    update();
  }
  int VisibleExtent() const { return m_visible; }

  // Where the style puts the handle and the groove it moves in, in the bar's coordinates.
  QRect HandleRect() const { return SubControlRect(QStyle::SC_ScrollBarSlider); }
  QRect GrooveRect() const { return SubControlRect(QStyle::SC_ScrollBarGroove); }

 protected:
  // Painting, clicks and drags all ask this, so the handle drawn is the handle that is dragged.
  void initStyleOption(QStyleOptionSlider* option) const override {
    QScrollBar::initStyleOption(option);
    if (m_visible > 0) option->pageStep = m_visible;
  }

 private:
  QRect SubControlRect(QStyle::SubControl control) const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, control, this);
  }

  int m_visible = 0;
};
