/*
 * Lays out a stretching message label and three fixed-width indicator labels. A 300 ms timer polls
 * IsLockKeyOn for each key. An indicator shows its text only while its key is reported on; an
 * unknown state shows as blank. PaneText reports a temporary showMessage text in preference to the
 * label underneath it.
 */
#include "app/main_status_bar.h"

#include <QLabel>
#include <QTimer>

#include "app/lock_key_state.h"

namespace {

constexpr char kIdleText[] = "Ready";
constexpr int kPollMilliseconds = 300;

struct Indicator {
  LockKey key;
  const char* text;
};
const Indicator kIndicators[] = {{LockKey::CAPS, "CAP"}, {LockKey::NUM, "NUM"}, {LockKey::SCROLL, "SCRL"}};

}  // namespace

CMainStatusBar::CMainStatusBar(QWidget* parent)
    : QStatusBar(parent), m_message(new QLabel(this)), m_pollTimer(new QTimer(this)) {
  m_message->setText(kIdleText);
  addWidget(m_message, 1);
  // m_indicators and kIndicators both hold three entries. UpdateIndicators relies on matching
  // indexes between the two arrays.
  for (size_t i = 0; i < m_indicators.size(); ++i) {
    auto* label = new QLabel(this);
    // Wide enough for its text, so the bar does not jump when a lock is switched.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral(" SCRL ")));
    label->setAlignment(Qt::AlignCenter);
    addPermanentWidget(label);
    m_indicators[i] = label;
  }
  connect(m_pollTimer, &QTimer::timeout, this, &CMainStatusBar::UpdateIndicators);
  m_pollTimer->start(kPollMilliseconds);
  UpdateIndicators();
}

QString CMainStatusBar::PaneText(int pane) const {
  // A temporary message covers the label while it is shown, so pane 0 reports the message in that
  // case. Any pane outside 0..3, such as 4 or -1, yields an empty string.
  if (pane == 0) return currentMessage().isEmpty() ? m_message->text() : currentMessage();
  if (pane < 1 || pane > static_cast<int>(m_indicators.size())) return {};
  return m_indicators[static_cast<size_t>(pane - 1)]->text();
}

void CMainStatusBar::SetMessageText(const QString& text) {
  // Drops any temporary message first; otherwise it would keep covering the new text.
  clearMessage();
  m_message->setText(text);
}

void CMainStatusBar::SetIdle() { SetMessageText(QString::fromLatin1(kIdleText)); }

void CMainStatusBar::UpdateIndicators() {
  for (size_t i = 0; i < m_indicators.size(); ++i) {
    const std::optional<bool> on = IsLockKeyOn(kIndicators[i].key);
    // value_or(false) shows a key whose state cannot be read as off, that is, as an empty label.
    m_indicators[i]->setText(on.value_or(false) ? QString::fromLatin1(kIndicators[i].text) : QString());
  }
}
