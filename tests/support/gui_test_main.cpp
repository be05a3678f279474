// Drawing tests need fonts, so a QGuiApplication, but no widgets: their programs link QtGui alone, as
// the libraries they test do. The offscreen platform is chosen here when nothing else was asked for.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdlib>

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
