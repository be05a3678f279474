#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/settings_profile.h"
#include "tests/support/temp_dir.h"

// Points the viewer's settings at a fresh folder for one test.
class TempSettings {
 public:
  TempSettings() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(m_dir.Path().string()));
  }
  const TempDir& Dir() const { return m_dir; }

 private:
  TempDir m_dir;
};

// The viewer's settings store as QSettings sees it, to check what a stored file holds.
inline QSettings RawSettings() { return QSettings(kSettingsOrganization, kSettingsApplication); }

// Runs handle on the next modal dialog of type T as soon as it is shown (modal dialogs block the
// test inside their own event loop), and again while that same dialog stays open: a file dialog still
// listing its folder may ignore the first accept. Gives up a few seconds after the first tick of an
// event loop (building a dialog can take seconds on a loaded machine), so that a dialog that never
// came cannot leave a handler behind for a later test.
template <typename T>
void HandleNextModal(std::function<void(T*)> handle) {
  struct State {
    QElapsedTimer clock;
    QPointer<T> answered;
    bool handled = false;
  };
  // Owned by the application, so a handler still waiting when the test ends is freed with it.
  auto* timer = new QTimer(QCoreApplication::instance());
  auto state = std::make_shared<State>();
  QObject::connect(timer, &QTimer::timeout, [timer, state, handle] {
    if (!state->clock.isValid()) state->clock.start();
    auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
    const bool waiting = state->clock.elapsed() < 5000;
    if (state->handled) {
      // Done once the dialog answered has gone; another dialog is some other handler's.
      if (dialog != nullptr && dialog == state->answered && waiting) {
        handle(dialog);
        return;
      }
    } else if (dialog != nullptr) {
      state->handled = true;
      state->answered = dialog;
      state->clock.restart();
      handle(dialog);
      return;
    } else if (waiting) {
      return;
    }
    timer->stop();
    timer->deleteLater();
  });
  timer->start(10);
}

// Answers the next message box with button and keeps its text in *text.
inline void AnswerNextMessageBox(QMessageBox::StandardButton button, QString* text = nullptr) {
  HandleNextModal<QMessageBox>([button, text](QMessageBox* box) {
    if (text) *text = box->text();
    if (QAbstractButton* answer = box->button(button)) answer->click();
  });
}

// Answers the next file dialog with `path`.
inline void AnswerNextFileDialog(const QString& path) {
  HandleNextModal<QFileDialog>([path](QFileDialog* dialog) {
    dialog->selectFile(path);
    // selectFile leaves the name box alone while it has the focus, which depends on how fast the
    // dialog came up; the accept reads the box.
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->setText(path);
    QMetaObject::invokeMethod(dialog, "accept");
  });
}
