/*
 * Holds the fixed command table that gives each command id its menu text, status-bar prompt,
 * tooltip and icon name, and the left-to-right order of the toolbar buttons. FindCommand looks an
 * id up by a linear scan, ToolbarCommands exposes the toolbar order as a view of a static array,
 * and CommandIconPath turns an icon name into a resource path. The About entry's menu text is
 * joined at compile time from string literals around the product-name macro.
 */
#include "app/commands.h"

#include "base/version.h"

namespace {

// clang-format off
const CommandInfo kCommands[] = {
  {ID_FILE_NEW, "&New\tCtrl+N", "Create a new empty scan window", "New", ""},
  {ID_FILE_OPEN, "&Open...\tCtrl+O", "Open an existing scan file", "Open", "open"},
  {ID_FILE_CLOSE, "&Close", "Close the active scan", "Close", ""},
  {ID_FILE_PRINT_SETUP, "P&rint Setup...", "Change the printer and printing options", "Print Setup", ""},
  {ID_FILE_PRINT, "&Print...\tCtrl+P", "Print the active document", "Print", "print"},
  {ID_FILE_PRINT_DIRECT, "&Quick Print", "Print the active document using current options", "Quick Print", ""},
  {ID_FILE_PRINT_PREVIEW, "Print Pre&view", "Display full pages", "Print Preview", ""},
  {ID_FILE_EXPORT_MOSAIC, "Export &Mosaic...", "Export the scan as a georeferenced GeoTIFF mosaic",
   "Export Mosaic", ""},
  {ID_FILE_NEW_SURVEY, "New Sur&vey...", "Create a survey file and add recordings to it", "New Survey", ""},
  {ID_FILE_OPEN_SURVEY, "Open S&urvey...", "Open a survey file and list its recordings", "Open Survey", ""},
  {ID_FILE_ADD_TO_SURVEY, "A&dd Recordings to Survey...", "Read recordings into the open survey",
   "Add Recordings to Survey", ""},
  {ID_FILE_SAVE_CONTACTS_AS, "Save Con&tacts As...",
   "Write every contact, those not saved yet too, into a new survey and continue there", "Save Contacts As",
   ""},
  {ID_FILE_EXPORT_CONTACTS, "Export C&ontacts...",
   "Write the contacts to a CSV, KMZ, GeoPackage, GeoJSON or shapefile for other programs", "Export Contacts",
   ""},
  {ID_FILE_CONTACT_REPORT, "Contact Report...",
   "Write a PDF report: a cover page with the tracks and contacts, then a page per contact", "Contact Report",
   ""},
  {ID_APP_ABOUT, "&About " QZ_PRODUCT_NAME "...", "Display program information, version number and copyright",
   "About", "about"},
  {ID_APP_EXIT, "E&xit", "Quit the application", "Exit", ""},
  {ID_WINDOW_NEW, "&New Window", "Open another window for the active scan", "New Window", ""},
  {ID_VIEW_TOOLBAR, "&Toolbars and Docking Windows", "Show or hide the toolbars", "Toolbars", ""},
  {ID_VIEW_STATUS_BAR, "&Status Bar", "Show or hide the status bar", "Toggle Status Bar", ""},
  {ID_FIT_ALL, "Fit All", "Stretch Scan To Fit View", "Fit All", "fit-all"},
  {ID_FIT_WIDTH, "Fit &Width", "Stretch Scan To Fit Width", "Fit Width", "fit-width"},
  {ID_ACTUAL_SIZE, "Actual Size", "Maps Samples To Pixels", "Actual Size", "actual-size"},
  {ID_MODE_ZOOM, "Mode Zoom", "Zoom In Area Around Mouse", "Mode Zoom", "mode-zoom"},
  {ID_MODE_MEASURE, "Mode Measure", "Measure Distance", "Mode Measure", "mode-measure"},
  {ID_MODE_MEASURE_HEIGHT, "Mode Measure Height", "Measure Target Height", "Mode Measure Height",
   "mode-measure-height"},
  {ID_MODE_MARK_CONTACT, "Mode Mark Contact", "Mark A Contact With A Click, Or Draw A Box Round It",
   "Mode Mark Contact", "mode-mark-contact"},
  {ID_KEEP_AS_CONTACT, "&Keep as Contact", "Keep The Last Distance Or Height Measured As A Contact",
   "Keep as Contact", ""},
  {ID_EDIT_UNDO, "&Undo", "Undo the last change to the contacts", "Undo", ""},
  {ID_EDIT_REDO, "&Redo", "Redo the change to the contacts undone last", "Redo", ""},
  {ID_PLAY, "Play\tSpace", "Plays Active File", "Play File", "play"},
  {ID_SHOW_BOTTOM_TRACK, "Show &Bottom Track", "Show Where The Sea Floor Was Found On Each Side",
   "Show Bottom Track", ""},
  {ID_DISPLAY_CONTROLS, "&Display Controls", "Brightness, Contrast, Gamma, Normalisation And Water Column",
   "Display Controls", ""},
  {ID_SETTINGS, "Settings...", "Edit Settings", "Settings", "settings"},
};

// Zeros split the buttons into groups, for example Open and Print, then the three fit modes, then
// Play. Every other entry must be an id with a non-empty icon in the table above.
const int kToolbar[] = {
  ID_FILE_OPEN, ID_FILE_PRINT, 0,
  ID_FIT_WIDTH, ID_FIT_ALL, ID_ACTUAL_SIZE, 0,
  ID_PLAY, 0,
  ID_MODE_ZOOM, ID_MODE_MEASURE, ID_MODE_MEASURE_HEIGHT, ID_MODE_MARK_CONTACT, 0,
  ID_SETTINGS, 0,
  ID_APP_ABOUT,
};
// clang-format on

}  // namespace

// The scan returns the first entry whose id matches. Only ids present in kCommands are found; any
// other id, including the look ids, gives nullptr.
const CommandInfo* FindCommand(int id) {
  for (const CommandInfo& info : kCommands)
    if (info.id == id) return &info;
  return nullptr;
}

// The span covers the whole static array, separators included, and stays valid for the life of the
// program.
std::span<const int> ToolbarCommands() { return kToolbar; }

// The icon name "fit-all", for example, gives ":/icons/fit-all.svg". An entry with an empty icon
// would give a path with no name, so callers check the icon before asking, as CCommandActions::Add
// does.
QString CommandIconPath(const CommandInfo& info) {
  return QStringLiteral(":/icons/%1.svg").arg(QString::fromLatin1(info.icon));
}
