#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QTest>
#include <QTimer>
#include <functional>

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
// test inside their own event loop). Gives up after a few seconds, so that a dialog that never came
// cannot leave a handler behind for a later test.
template <typename T>
void HandleNextModal(std::function<void(T*)> handle) {
  auto* timer = new QTimer;
  auto* clock = new QElapsedTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, clock, handle] {
    // The wait counts from the first tick, when an event loop runs: building the dialog before it may
    // take seconds on a loaded machine, and giving up then would leave the dialog open for ever.
    if (!clock->isValid()) clock->start();
    auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
    if (dialog == nullptr && clock->elapsed() < 5000) return;
    timer->stop();
    timer->deleteLater();
    delete clock;
    if (dialog) handle(dialog);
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
