// The four pull-down menus of row 0. Only the Options menu's item texts
// change (their check marks), and those live in each Environment.
#pragma once

namespace kvn {

struct MenuRecord {
  const char* title;
  int title_column;
  int item_count;
  int item_width;
  const char* hot_keys;
  int flags;  // bit 0: toggle menu (Space keeps it open)
  const char* items[11];
};

enum : int {
  MENU_FILE = 1, MENU_EDIT, MENU_RUN, MENU_OPTIONS,
};

// Options menu items, in order.
enum : int {
  OPT_AUTOSAVE, OPT_BACKUP, OPT_DEBUGGER, OPT_RANGE_CHECK, OPT_LINE_NUMBERS,
  OPT_MEMORY, OPT_EXE, OPT_CHAIN, OPT_ON_ERROR, OPT_RESUME_NEXT, OPT_EVENTS,
};

extern const MenuRecord kMenus[4];

}  // namespace kvn
