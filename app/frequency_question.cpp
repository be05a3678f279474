#include "app/frequency_question.h"

#include <QMessageBox>
#include <QString>

bool AskFrequencyQuestion(QWidget* parent, const std::string& question) {
  const auto answer =
      QMessageBox::question(parent, QStringLiteral("Quorvane ZT"), QString::fromLatin1(question),
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
  return answer == QMessageBox::Yes;
}
