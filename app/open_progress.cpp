#include "app/open_progress.h"

#include <QCoreApplication>
#include <algorithm>

#include "base/version.h"

namespace {

constexpr int kSteps = 1000;
constexpr int kShowAfterMilliseconds = 500;
// Events are handled this often while reading: enough to repaint and to see Cancel, cheap on reads.
constexpr int kUpdateMilliseconds = 40;

}  // namespace

COpenProgress::COpenProgress(QWidget* parent, const QString& fileName)
    : m_dialog(QStringLiteral("Opening %1...").arg(fileName), QStringLiteral("Cancel"), 0, kSteps, parent) {
  m_dialog.setWindowTitle(QString::fromLatin1(kProductName));
  m_dialog.setWindowModality(Qt::WindowModal);
  m_dialog.setMinimumDuration(kShowAfterMilliseconds);
  m_dialog.setAutoReset(false);
  m_dialog.setAutoClose(false);
  m_dialog.setValue(0);  // starts the clock that shows the dialog once the open is slow
  m_sinceUpdate.start();
}

bool COpenProgress::Update(double fraction) {
  m_dialog.setValue(static_cast<int>(std::clamp(fraction, 0.0, 1.0) * (kSteps - 1)));
  if (m_sinceUpdate.elapsed() >= kUpdateMilliseconds) {
    m_sinceUpdate.restart();
    // The window repaints throughout; user input reaches it only once the modal dialog is up to
    // block the main window (and to offer Cancel), so nothing else starts in the middle of the read.
    QCoreApplication::processEvents(m_dialog.isVisible() ? QEventLoop::AllEvents
                                                         : QEventLoop::ExcludeUserInputEvents);
  }
  return !m_dialog.wasCanceled();
}

void COpenProgress::Hide() {
  m_dialog.reset();  // also stops the timer that would show the dialog later
  m_dialog.hide();
}
