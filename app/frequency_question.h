#pragma once

#include <string>

class QWidget;

// Asks the import's frequency question in a Yes/No message box over parent; true means Yes (keep
// the low frequency).
bool AskFrequencyQuestion(QWidget* parent, const std::string& question);
