#include "view/quorvane_zt_view.h"

#include "geo/coordinate_format.h"
#include "scan/quorvane_zt_doc.h"

CQuorvaneZTView::CQuorvaneZTView(std::shared_ptr<CQuorvaneZTDoc> document, QWidget* parent)
    : CScanView(parent), m_document(std::move(document)) {
  // Every new scan window takes the stored speed and colour map (the map for the whole application).
  LoadViewSettings();
}

const CScanSet* CQuorvaneZTView::GetScanSet() const { return m_document ? &m_document->m_scanSet : nullptr; }

void CQuorvaneZTView::ShowCursorPosition(const GeoPosition& position) {
  // The format functions give Windows-1252 bytes; the degree sign is the same code in Latin-1.
  const std::string text = FormatLatitude(position) + "  " + FormatLongitude(position);
  emit statusTextChanged(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}
