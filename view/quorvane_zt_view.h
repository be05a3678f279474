#pragma once

#include <memory>

#include "view/scan_view.h"

class CQuorvaneZTDoc;

// The scan view of one open document: it shows the document's set and reports the position under
// the pointer as status text. Several views may share one document ("New Window").
class CQuorvaneZTView : public CScanView {
  Q_OBJECT

 public:
  // Joins the document's views, so that every change of the document redraws this view.
  explicit CQuorvaneZTView(std::shared_ptr<CQuorvaneZTDoc> document, QWidget* parent = nullptr);
  ~CQuorvaneZTView() override;

  std::shared_ptr<CQuorvaneZTDoc> GetDocument() const { return m_document; }
  // The document's set, or none without a document.
  const CScanSet* GetScanSet() const override;
  // "No side-scan lines in NAME: REASON" for a file that gave no lines; nothing for a new, empty scan.
  QString EmptyStateNotice() const override;
  // "NAME was cut short after N lines: REASON" for a file whose lines end before its end.
  QString RecordingNotice() const override;

 protected:
  // Latitude, two blanks, longitude, in the current coordinate format; "No position" for a line
  // without navigation.
  void ShowCursorPosition(int line, const GeoPosition& position) override;

 private:
  std::shared_ptr<CQuorvaneZTDoc> m_document;
  int m_viewKey = -1;
};
