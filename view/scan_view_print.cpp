/*
 * Prints a page of the scan set centred on the line chosen from the scroll position; without a
 * set, returns false.
 */
#include "render/gui/print_page.h"
#include "scan/scan_set.h"
#include "view/scan_view.h"

bool CScanView::PrintPage(QPainter& painter) const {
  const CScanSet* set = GetScanSet();
  if (!set) return false;
  const int centre =
      PrintCentreLine(set->LineCount(), ScrollPosition().y(), viewport()->height(), m_rulerHeight);
  return ::PrintPage(painter, *set, centre, kPrintStripBandBytes, DisplayRendering());
}
