#include "app/child_frame.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPixmap>

#include "view/scan_view.h"

CChildFrame::CChildFrame(std::shared_ptr<CQuorvaneZTDoc> document, QWidget* view, const QString& path,
                         const QString& title, QWidget* parent)
    : QMdiSubWindow(parent), m_document(std::move(document)), m_path(path), m_title(title) {
  setAttribute(Qt::WA_DeleteOnClose);
  // The tabs carry titles only; an empty icon keeps the application icon off them.
  QPixmap blank(1, 1);
  blank.fill(Qt::transparent);
  setWindowIcon(QIcon(blank));
  setWidget(view);
  SetWindowNumber(0);
  // The main window closes the tab in front by key. A key per tab, as the window menu of each frame
  // brings, is ambiguous as soon as two tabs are open, and then closes nothing.
  if (QMenu* menu = systemMenu())
    for (QAction* action : menu->actions()) action->setShortcuts({});
}

void CChildFrame::SetWindowNumber(int number) {
  setWindowTitle(number > 0 ? QStringLiteral("%1:%2").arg(m_title, QString::number(number)) : m_title);
}

CScanView* CChildFrame::ScanView() const { return qobject_cast<CScanView*>(widget()); }
