#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QTest>
#include <QTimer>
#include <functional>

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

// Runs handle on the next modal dialog of type T as soon as it is shown (modal dialogs block the
// test inside their own event loop). Polls until the dialog appears.
template <typename T>
void HandleNextModal(std::function<void(T*)> handle) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, handle] {
    if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      handle(dialog);
    }
  });
  timer->start(10);
}

// Answers the next message box with button and keeps its text in *text.
inline void AnswerNextMessageBox(QMessageBox::StandardButton button, QString* text = nullptr) {
  HandleNextModal<QMessageBox>([button, text](QMessageBox* box) {
    if (text) *text = box->text();
    box->button(button)->click();
  });
}
