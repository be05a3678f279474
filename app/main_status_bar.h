#pragma once

#include <QStatusBar>
#include <array>

class QLabel;
class QTimer;

// The main window's status bar: pane 0 holds the message ("Ready", the position under the mouse),
// then the Caps Lock, Num Lock and Scroll Lock indicators, which show their text while the lock is on.
class CMainStatusBar : public QStatusBar {
  Q_OBJECT
 public:
  explicit CMainStatusBar(QWidget* parent = nullptr);

  // The text of pane 0 (the message pane) or of an indicator pane (1..3).
  QString PaneText(int pane) const;

 public slots:
  void SetMessageText(const QString& text);
  // Back to the idle text.
  void SetIdle();

 private:
  void UpdateIndicators();

  QLabel* m_message;
  std::array<QLabel*, 3> m_indicators{};
  QTimer* m_pollTimer;
};
