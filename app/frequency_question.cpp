/*
 * Asks the import's frequency question in a Yes/No box titled with the product name, with Yes
 * preselected; any answer but Yes returns false.
 */
#include "app/frequency_question.h"

#include <QMessageBox>
#include <QString>

#include "base/version.h"

bool AskFrequencyQuestion(QWidget* parent, const std::string& question) {
  const auto answer =
      QMessageBox::question(parent, QString::fromLatin1(kProductName), QString::fromLatin1(question),
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
  return answer == QMessageBox::Yes;
}
