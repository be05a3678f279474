#include "app/print_commands.h"

#include <QAction>
#include <QFileInfo>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "app/command_actions.h"
#include "app/commands.h"
#include "base/output_file.h"
#include "base/version.h"
#include "render/gui/output_device.h"
#include "scan/scan_set.h"
#include "view/scan_view.h"

namespace {

constexpr int kPageCommands[] = {ID_FILE_PRINT, ID_FILE_PRINT_DIRECT, ID_FILE_PRINT_PREVIEW};

// A printer chosen in a dialog may come back at its own resolution; every page, previewed or printed,
// is laid out at ours, so that the preview is the page that prints.
void UseOurResolution(QPrinter& printer) {
  if (printer.resolution() != CPrintCommands::kResolution) printer.setResolution(CPrintCommands::kResolution);
}

}  // namespace

CPrintCommands::CPrintCommands(CCommandActions& actions, QWidget* parent)
    : QObject(parent), m_actions(actions), m_parent(parent) {
  UpdateStates();
}

CPrintCommands::~CPrintCommands() = default;

void CPrintCommands::SetActiveView(CScanView* view, const QString& title) {
  m_view = view;
  m_title = QFileInfo(title).completeBaseName();
  UpdateStates();
}

void CPrintCommands::UpdateStates() {
  for (int id : kPageCommands) m_actions.Action(id)->setEnabled(m_view != nullptr);
  m_actions.Action(ID_FILE_PRINT_SETUP)->setEnabled(true);
}

bool CPrintCommands::OnCommand(int id) {
  switch (id) {
    case ID_FILE_PRINT:
      OnFilePrint();
      return true;
    case ID_FILE_PRINT_DIRECT:
      OnFilePrintDirect();
      return true;
    case ID_FILE_PRINT_PREVIEW:
      OnFilePrintPreview();
      return true;
    case ID_FILE_PRINT_SETUP:
      OnFilePrintSetup();
      return true;
    default:
      return false;
  }
}

QPrinter& CPrintCommands::Printer() {
  if (!m_printer) {
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    UseOurResolution(*m_printer);
  }
  if (!m_title.isEmpty()) m_printer->setDocName(m_title);
  return *m_printer;
}

void CPrintCommands::OnFilePrint() {
  if (!m_view) return;
  QPrintDialog dialog(&Printer(), m_parent);
  // The job is always the one page; printing to a PDF file stays offered.
  dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize |
                    QAbstractPrintDialog::PrintCollateCopies);
  dialog.setMinMax(1, 1);
  if (dialog.exec() != QDialog::Accepted) return;
  PrintActiveView(Printer());
}

void CPrintCommands::OnFilePrintDirect() {
  if (!m_view) return;
  // Nowhere to print yet (no printer installed and no file chosen): the dialog asks once.
  if (!CanPrintWithoutDialog()) return OnFilePrint();
  PrintActiveView(Printer());
}

bool CPrintCommands::CanPrintWithoutDialog() {
  const QPrinter& printer = Printer();
  if (printer.outputFormat() == QPrinter::PdfFormat) return !printer.outputFileName().isEmpty();
  return !printer.printerName().isEmpty();
}

void CPrintCommands::OnFilePrintPreview() {
  if (!m_view) return;
  QPrintPreviewDialog dialog(&Printer(), m_parent);
  // The preview draws through the printer it is given, with its page layout: the page that prints.
  connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* printer) {
    UseOurResolution(*printer);
    QPainter painter(printer);
    if (m_view) m_view->PrintPage(painter);
  });
  dialog.exec();
}

void CPrintCommands::OnFilePrintSetup() {
  QPageSetupDialog dialog(&Printer(), m_parent);
  dialog.exec();
}

void CPrintCommands::PrintActiveView(QPrinter& printer) {
  UseOurResolution(printer);
  if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
    return PrintToPdfFile(printer);
  QPainter painter;
  if (!painter.begin(&printer)) {
    QMessageBox::warning(
        m_parent, QString::fromLatin1(kProductName),
        printer.outputFormat() == QPrinter::PdfFormat
            ? QStringLiteral("The page could not be printed: %1 could not be written.")
                  .arg(printer.outputFileName())
            : QStringLiteral("The page could not be printed: the printer %1 could not be started.")
                  .arg(printer.printerName()));
    return;
  }
  if (m_view) m_view->PrintPage(painter);
  painter.end();
}

void CPrintCommands::PrintToPdfFile(const QPrinter& printer) {
  // The printer would write the file itself, in place and unchecked: a full disk would leave a
  // cut-off page under the name, reported as printed. The same page goes through an output file.
  COutputFile file;
  if (file.Create(QFile::encodeName(printer.outputFileName()).toStdString())) {
    COutputDevice device(file);
    QPdfWriter writer(&device);
    writer.setResolution(kResolution);
    writer.setPageLayout(printer.pageLayout());
    writer.setTitle(printer.docName());
    writer.setCreator(printer.creator());
    QPainter painter;
    bool drawn = false;
    if (painter.begin(&writer)) {
      drawn = m_view && m_view->PrintPage(painter);
      drawn = painter.end() && drawn;
    }
    const CScanSet* set = m_view ? m_view->GetScanSet() : nullptr;
    if (set && set->FileChanged())
      file.Fail(set->FileProblem());
    else if (!drawn)
      file.Fail("the page could not be drawn");
    file.Commit();
  }
  if (!file.Ok())
    QMessageBox::warning(m_parent, QString::fromLatin1(kProductName),
                         QStringLiteral("The page could not be printed: %1.")
                             .arg(QString::fromLocal8Bit(file.Error().c_str())));
}
