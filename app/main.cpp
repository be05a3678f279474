#include <QApplication>
#include <QCommandLineParser>

#include "app/quorvane_zt_app.h"
#include "base/version.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(kProductName));
  QApplication::setOrganizationName(QStringLiteral("Ormel"));
  QApplication::setApplicationVersion(QString::fromLatin1(kProductVersion));
  QApplication::setDesktopFileName(QStringLiteral("quorvane-zt"));

  QCommandLineParser parser;
  parser.setApplicationDescription(QString::fromLatin1(kProductName) +
                                   QStringLiteral(", a viewer for side-scan sonar recordings."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("files"),
                               QStringLiteral("Scan files to open (.xtf, .jsf, .sl2, .sl3, .qsn, .qsf)."),
                               QStringLiteral("[files...]"));
  parser.process(application);

  CQuorvaneZTApp app;
  if (!app.InitInstance(parser.positionalArguments())) return 1;
  return app.ExitInstance(QApplication::exec());
}
