// The menu bar of row 0 and its four pull-down menus. Only the Options
// menu's item texts change (their check marks), and those live in each
// MenuBar, which also carries out the Options menu's toggles.
#pragma once
#include <functional>
#include <string>

#include "editor/text_buffer.h"
#include "shell/keys.h"
#include "shell/line_editor.h"
#include "shell/message_line.h"
#include "shell/options.h"
#include "shell/screen.h"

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

class MenuBar {
 public:
  MenuBar(TextBuffer& text, Screen& screen, Keyboard& keys, LineEditor& editor, MessageLine& messages,
          Options& options)
      : text_(text), screen_(screen), keys_(keys), editor_(editor), messages_(messages), options_(options) {
    reset_option_items();
  }

  void menu_bar();
  // Opens menu m (1-4) and runs it until an item is chosen or it is left.
  void menu_run(int m);
  void editor_help();  // Edit > Help (Editor)
  void editor_keys_page(bool framed);
  const std::string& option_item(int i) const { return option_items_[i]; }

  // Carries out a chosen item of the File, Edit and Run menus.
  std::function<void(int menu, int item)> execute;

 private:
  void menu_execute(int item, int m, bool stay);
  void menu_open(int m);
  void menu_close(int m);
  void menu_highlight(int m, int item, bool on);
  void menu_title(int m, bool open);
  const char* item_text(int m, int i) const;
  void option_toggle(int item);
  void reset_option_items();
  void set_check(int item, bool on);
  int next_command() { return keys_.translate_key(keys_.getkey()); }

  TextBuffer& text_;
  Screen& screen_;
  Keyboard& keys_;
  LineEditor& editor_;
  MessageLine& messages_;
  Options& options_;
  std::string option_items_[11];
};

}  // namespace kvn
