#include "tools/gui_session.h"

#include <cstdio>

namespace {

const char* g_command = "";

// The platform's notes (a missing runtime directory and the like) are no business of the user of a
// command-line tool, whose standard error carries one line per failure; real errors still pass.
void PlatformMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg)
    std::fprintf(stderr, "qztool %s: %s\n", g_command, message.toLocal8Bit().constData());
}

}  // namespace

std::unique_ptr<QGuiApplication> StartGui(const char* command) {
  if (QGuiApplication::instance()) return nullptr;
  g_command = command;
  qInstallMessageHandler(PlatformMessage);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "qztool";
  static char* argv[] = {name, nullptr};
  return std::make_unique<QGuiApplication>(argc, argv);
}
