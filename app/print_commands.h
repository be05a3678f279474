#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

class QPrinter;
class QWidget;
class CCommandActions;
class CScanView;

// The print commands of the "&File" menu for the active scan view: Print (the print dialog, then the
// page), Quick Print (no dialog), Print Preview (the very page that prints) and Print Setup (page size
// and orientation). One printer is kept for the session, so the choices of any of them hold for the next.
class CPrintCommands : public QObject {
  Q_OBJECT
 public:
  CPrintCommands(CCommandActions& actions, QWidget* parent);
  ~CPrintCommands() override;

  // The view the commands print; nullptr while no scan window is open (the page commands are disabled).
  // The title names the print job and the PDF file the print dialog proposes.
  void SetActiveView(CScanView* view, const QString& title = QString());

  // Runs a print command; false for an id that is not one of them.
  bool OnCommand(int id);

  void OnFilePrint();
  void OnFilePrintDirect();
  void OnFilePrintPreview();
  void OnFilePrintSetup();

  // The session's printer: the one chosen last with its page size and orientation, else the default.
  QPrinter& Printer();

  // Device pixels per inch of the printed page; the ruler over the lines is sized in device pixels, and
  // at this resolution its labels read well on paper.
  static constexpr int kResolution = 300;

 private:
  // Prints the active view's page on printer; a printer that cannot start is reported.
  void PrintActiveView(QPrinter& printer);
  // The same page into the PDF file the printer names, complete or not at all; a failure is reported.
  void PrintToPdfFile(const QPrinter& printer);
  // Whether Quick Print has somewhere to print without asking: a printer or a PDF file named.
  bool CanPrintWithoutDialog();
  void UpdateStates();

  CCommandActions& m_actions;
  QWidget* m_parent;
  QPointer<CScanView> m_view;
  QString m_title;
  std::unique_ptr<QPrinter> m_printer;
};
