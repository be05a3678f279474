#pragma once

#include <QMdiSubWindow>
#include <QString>
#include <memory>

class CQuorvaneZTDoc;
class CScanView;

// The frame of one scan window: a tab of the main window's MDI area around one view of a document.
// Several frames may show the same document ("New Window").
class CChildFrame : public QMdiSubWindow {
  Q_OBJECT
 public:
  // path is empty for a new, empty scan; title is what the tab shows for the document.
  CChildFrame(std::shared_ptr<CQuorvaneZTDoc> document, QWidget* view, const QString& path,
              const QString& title, QWidget* parent = nullptr);

  const std::shared_ptr<CQuorvaneZTDoc>& Document() const { return m_document; }
  QWidget* View() const { return widget(); }
  // The view as a scan view; nullptr when the frame holds another widget.
  CScanView* ScanView() const;
  const QString& DocumentPath() const { return m_path; }
  const QString& DocumentTitle() const { return m_title; }

  // The tab text: the document's title, numbered ("name:2") when the document has several windows.
  void SetWindowNumber(int number);

 private:
  std::shared_ptr<CQuorvaneZTDoc> m_document;
  QString m_path;
  QString m_title;
};
