#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QMdiArea>
#include <QMessageBox>

#include "app/child_frame.h"
#include "app/main_frame.h"
#include "app/mult_ext_doc_manager.h"
#include "app/quorvane_zt_app.h"
#include "tests/gui/app_test_support.h"

namespace {

// The first filter used to list "*qsnf", which matches no scan file, and missed .qsf.
TEST(OpenDialog, OffersEverySupportedKindInBothCases) {
  QStringList filters;
  HandleNextModal<QFileDialog>([&](QFileDialog* dialog) {
    filters = dialog->nameFilters();
    EXPECT_EQ(dialog->selectedNameFilter(), filters.value(0));
    EXPECT_EQ(dialog->windowTitle(), "Open");
    dialog->reject();
  });
  EXPECT_TRUE(CMultExtDocManager().DoPromptFileName(nullptr).isEmpty());  // cancel opens nothing
  ASSERT_EQ(filters, CMultExtDocManager::FileFilters());
  EXPECT_EQ(filters, QStringList({"All Supported Scan Files (*.qsn *.qsf *.xtf *.QSN *.QSF *.XTF)",
                                  "Quorvane Scan Files (*.qsn *.qsf *.QSN *.QSF)", "All Files (*)"}));
}

// The patterns of a filter such as "Name (*.a *.b)", matched the way the file dialog matches them.
bool FilterMatches(const QString& filter, const QString& name) {
  const QString patterns = filter.section('(', 1).section(')', 0, 0);
  for (const QString& pattern : patterns.split(' ', Qt::SkipEmptyParts))
    if (QDir::match(pattern, name)) return true;
  return false;
}

TEST(OpenDialog, FirstFilterMatchesScanFilesOnly) {
  const QString all = CMultExtDocManager::FileFilters()[0];
  const QString native = CMultExtDocManager::FileFilters()[1];
  for (const char* name : {"a.qsn", "b.QSF", "c.xtf", "d.XTF"}) EXPECT_TRUE(FilterMatches(all, name)) << name;
  for (const char* name : {"e.qsnf", "f.txt", "g.xtf.bak", "qsn"})
    EXPECT_FALSE(FilterMatches(all, name)) << name;
  EXPECT_TRUE(FilterMatches(native, "b.qsf"));
  EXPECT_FALSE(FilterMatches(native, "c.xtf"));
}

}  // namespace
