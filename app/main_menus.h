#pragma once

#include <QList>
#include <QStringList>

class QAction;
class QMenu;
class QWidget;
class CCommandActions;

// The menus of the main window. The no-document set ("&File", "&View" with "&Application Look",
// "&Help") shows while no scan window is open; the scan set adds "&Scan" and "&Window" and drops the looks.
// `toggles` show and hide the toolbars and the docks ("&Toolbars and Docking Windows").
QList<QMenu*> BuildNoDocumentMenus(const CCommandActions& actions, const QList<QAction*>& toggles,
                                   QWidget* parent);
QList<QMenu*> BuildScanMenus(const CCommandActions& actions, const QList<QAction*>& toggles, QWidget* parent);

// Replaces the recent-file entries of a "&File" menu; each entry's data is its path. An empty
// list shows one disabled "Recent File" entry.
void SetRecentFileEntries(QMenu* fileMenu, const QStringList& paths);

// The path of a recent-file entry, or an empty string for any other action.
QString RecentFileEntryPath(const QAction* action);
