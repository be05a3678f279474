#pragma once

#include <QGuiApplication>
#include <memory>

// A GUI application for the commands that draw text (fonts need one), on the offscreen platform
// unless another is set; nullptr when one runs already. The platform's notes stay off standard
// error; its critical messages are printed as "qztool COMMAND: ...".
std::unique_ptr<QGuiApplication> StartGui(const char* command);
