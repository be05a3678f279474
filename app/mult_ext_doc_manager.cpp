/*
 * Supplies the scan-file filters and runs a modal open dialog that accepts several existing files,
 * answering their paths.
 */
#include "app/mult_ext_doc_manager.h"

#include <QFileDialog>

QStringList CMultExtDocManager::FileFilters() {
  return {
      QStringLiteral("All Supported Scan Files (*.qsn *.qsf *.xtf *.jsf *.sl2 *.sl3 *.QSN *.QSF *.XTF *.JSF "
                     "*.SL2 *.SL3)"),
      QStringLiteral("Quorvane Scan Files (*.qsn *.qsf *.QSN *.QSF)"),
      QStringLiteral("Sonar Recordings (*.xtf *.jsf *.sl2 *.sl3 *.XTF *.JSF *.SL2 *.SL3)"),
      QStringLiteral("All Files (*)"),
  };
}

QStringList CMultExtDocManager::DoPromptFileName(QWidget* parent, const QString& folder) const {
  QFileDialog dialog(parent, QStringLiteral("Open"), folder);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setNameFilters(FileFilters());
  // The list is built again here; the dialog matches the filter by its text, so the combined
  // scan-file filter is the one shown first.
  dialog.selectNameFilter(FileFilters().first());
  // A rejected dialog answers an empty list, which opens nothing.
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}
