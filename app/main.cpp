#include <QApplication>
#include <QCommandLineParser>
#include <cstring>

#include "app/quorvane_zt_app.h"
#include "base/open_files.h"
#include "base/version.h"

namespace {

void DescribeApplication() {
  QCoreApplication::setApplicationName(QString::fromLatin1(kProductName));
  QCoreApplication::setOrganizationName(QStringLiteral("Ormel"));
  QCoreApplication::setApplicationVersion(QString::fromLatin1(kProductVersion));
}

// Parses the command line; --help and --version print and end the program here.
QStringList FilesToOpen(const QCoreApplication& application) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QString::fromLatin1(kProductName) +
                                   QStringLiteral(", a viewer for side-scan sonar recordings."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("files"),
                               QStringLiteral("Scan files to open (.xtf, .jsf, .sl2, .sl3, .qsn, .qsf)."),
                               QStringLiteral("[files...]"));
  parser.process(application);
  return parser.positionalArguments();
}

// --help and --version only print: they must answer where no display is (over ssh, in a package's
// check), so no GUI application is made for them.
bool OnlyPrints(int argc, char* argv[]) {
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
    for (const char* option : {"-h", "--help", "--help-all", "-v", "--version"})
      if (std::strcmp(argv[i], option) == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (OnlyPrints(argc, argv)) {
    QCoreApplication core(argc, argv);
    DescribeApplication();
    FilesToOpen(core);
    return 0;
  }
  RaiseOpenFileLimit();  // a survey holds every recording open
  QApplication application(argc, argv);
  DescribeApplication();
  QApplication::setDesktopFileName(QStringLiteral("quorvane-zt"));
  const QStringList files = FilesToOpen(application);

  CQuorvaneZTApp app;
  if (!app.InitInstance(files)) return 1;
  return app.ExitInstance(QApplication::exec());
}
