#pragma once

#include <QString>
#include <span>

// Command identifiers of the viewer's menus and toolbar. The numbers are the ones the stored
// toolbar layouts and the documentation refer to, so they never change.
enum CommandId {
  ID_FILE_NEW = 57600,
  ID_FILE_OPEN = 57601,
  ID_FILE_CLOSE = 57602,
  ID_FILE_PRINT_SETUP = 57606,
  ID_FILE_PRINT = 57607,
  ID_FILE_PRINT_DIRECT = 57608,
  ID_FILE_PRINT_PREVIEW = 57609,
  ID_APP_ABOUT = 57664,
  ID_APP_EXIT = 57665,
  ID_WINDOW_NEW = 57648,
  ID_VIEW_TOOLBAR = 59392,
  ID_VIEW_STATUS_BAR = 59393,
  ID_FIT_ALL = 32775,
  ID_FIT_WIDTH = 32776,
  ID_ACTUAL_SIZE = 32777,
  ID_MODE_ZOOM = 32781,
  ID_MODE_MEASURE = 32782,
  ID_MODE_MEASURE_HEIGHT = 32784,
  ID_PLAY = 32786,
  ID_SETTINGS = 32789,
  ID_FILE_EXPORT_MOSAIC = 32900,
  ID_SHOW_BOTTOM_TRACK = 32901,
  ID_FILE_NEW_SURVEY = 32910,
  ID_FILE_OPEN_SURVEY = 32911,
  ID_FILE_ADD_TO_SURVEY = 32912,
  ID_DISPLAY_CONTROLS = 32902,
  ID_MODE_MARK_CONTACT = 32920,
  ID_KEEP_AS_CONTACT = 32921,
  ID_FILE_SAVE_CONTACTS_AS = 32922,
  ID_FILE_EXPORT_CONTACTS = 32923,
  ID_FILE_CONTACT_REPORT = 32924,
  ID_EDIT_UNDO = 57643,
  ID_EDIT_REDO = 57644,
};

// What a command shows: its menu text (with "&" mnemonics, "\t" before the key text), the prompt in
// the status bar, the toolbar tooltip and the toolbar icon (empty when it has no button).
struct CommandInfo {
  int id;
  const char* menuText;
  const char* prompt;
  const char* tooltip;
  const char* icon;
};

// The command's entry, or nullptr for an unknown id.
const CommandInfo* FindCommand(int id);

// The toolbar's buttons from left to right; 0 stands for a separator.
std::span<const int> ToolbarCommands();

QString CommandIconPath(const CommandInfo& info);
