#include "view/quorvane_zt_view.h"

#include <QFile>
#include <QFileInfo>

#include "base/string_printf.h"
#include "geo/coordinate_format.h"
#include "render/display_formats.h"
#include "scan/ping_time.h"
#include "scan/quorvane_zt_doc.h"

CQuorvaneZTView::CQuorvaneZTView(std::shared_ptr<CQuorvaneZTDoc> document, QWidget* parent)
    : CScanView(parent), m_document(std::move(document)) {
  if (m_document) m_viewKey = m_document->AddView([this] { OnUpdate(); });
  // Every new scan window takes the stored speed and colour map (the map for the whole application).
  LoadViewSettings();
}

CQuorvaneZTView::~CQuorvaneZTView() {
  if (m_document) m_document->RemoveView(m_viewKey);
}

const CScanSet* CQuorvaneZTView::GetScanSet() const { return m_document ? &m_document->m_scanSet : nullptr; }

void CQuorvaneZTView::ShowCursorPosition(int line, const GeoPosition& position) {
  // The line number is the one qztool takes, so a line seen here can be looked at there.
  const std::string where = position.IsMissing()
                                ? std::string("No position")
                                : FormatLatitude(position, g_displayFormats.coordinates) + "  " +
                                      FormatLongitude(position, g_displayFormats.coordinates);
  // The format functions give Windows-1252 bytes; the degree sign is the same code in Latin-1.
  // The ping time, where the format records one, sits between them: when, then where.
  const CScanLine* scanLine = m_document ? m_document->m_scanSet.Line(line) : nullptr;
  const std::string when =
      scanLine ? PingTimeText(PingTimeFromMilliseconds(scanLine->m_pingTime)) : std::string();
  const std::string text = "Line " + std::to_string(line) + "  " + (when.empty() ? "" : when + "  ") + where;
  emit statusTextChanged(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

QString CQuorvaneZTView::RecordingNotice() const {
  if (!m_document) return {};
  const std::string& reason = m_document->LastImport().cutShortReason;
  const int lines = m_document->m_scanSet.LineCount();
  if (reason.empty() || lines == 0) return {};
  const QString name = QFileInfo(QFile::decodeName(m_document->PathName().c_str())).fileName();
  return QStringLiteral("%1 was cut short after %2: %3")
      .arg(name, QString::fromStdString(CountText(lines, "line", "lines")), QString::fromStdString(reason));
}

QString CQuorvaneZTView::EmptyStateNotice() const {
  if (!m_document) return {};
  const std::string& reason = m_document->LastImport().noLinesReason;
  if (reason.empty() || m_document->m_scanSet.LineCount() > 0) return {};
  const QString name = QFileInfo(QFile::decodeName(m_document->PathName().c_str())).fileName();
  return QStringLiteral("No side-scan lines in %1: %2").arg(name, QString::fromStdString(reason));
}
