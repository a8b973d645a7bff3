/*
 * Draws the menu bar and runs the pull-down menus. menu_run owns the loop: it opens a menu over
 * the text, moves a highlight by arrow or hot key, and closes the menu before it hands the chosen
 * item to menu_execute, except where an option is toggled in place. Menu numbers run from 1 to 4
 * and item numbers from 0, with -1 for no item. The Options menu shows its own editable copies of
 * the texts, because its check marks are written into them.
 */
#include "shell/menus.h"

#include <cctype>
#include <string>


namespace kvn {

// Each letter in the hot key string belongs to the item at the same position, so the string, the
// item count and the list must grow together. Bit 0 of the flags lets the space bar carry out an
// item without closing the menu.
const MenuRecord kMenus[4] = {
    {"File", 3, 6, 17, "LSREPN", 0,
     {"  Load... Alt-L", "  Save... Alt-W", "  Read... Alt-A", "  Exit    Alt-X",
      "  Print program", "  New"}},
    {"Edit", 9, 4, 27, "HSSR", 0,
     {"  Help (Editor)", "  Search...      F10", "  Search Again   ALT-F10",
      "  Replace...     ALT-T"}},
    {"Run", 15, 2, 17, "CR", 0, {"  Compile  F7", "  Run      F9"}},
    {"Options", 20, 11, 20, "ABDRSMECORE", 1,
     {"   Autosave", "   Backup File", "   Debugger", "   Range Check",
      "   Save Line Numbers", "   Memory", "   EXE FIle", "   Chain File", "   ON ERROR",
      "   RESUME NEXT", "   Event Trapping"}},
};

// Copying the table's texts afresh wipes every check mark; only Memory is then marked.
void MenuBar::reset_option_items() {
  for (int i = 0; i < 11; ++i) option_items_[i] = kMenus[3].items[i];
  set_check(OPT_MEMORY, true);
}

void MenuBar::set_check(int item, bool on) {
  // The mark goes into the second character, which is why the Options texts start with three
  // blanks. Character 251 is the check mark in the PC character set.
  option_items_[item][1] = on ? char(251) : ' ';
}

const char* MenuBar::item_text(int m, int i) const {
  return m == MENU_OPTIONS ? option_items_[i].c_str() : kMenus[m - 1].items[i];
}

void MenuBar::menu_title(int m, bool open) {
  const MenuRecord& r = kMenus[m - 1];
  std::string t = r.title;
  if (open) {
    screen_.set_colour(7, 0);
    screen_.set_cursor(0, r.title_column);
    screen_.put_string(t);
    return;
  }
  screen_.set_colour(screen_.mono ? 0 : 4, 7);
  screen_.set_cursor(0, r.title_column);
  screen_.put_string(t.substr(0, 1));
  screen_.set_colour(screen_.mono ? 0 : 1, 7);
  screen_.put_string(t.substr(1));
  screen_.set_colour(7, 0);
}

void MenuBar::menu_bar() {
  screen_.set_colour(screen_.mono ? 0 : 1, 7);
  screen_.scroll_rect(0, 0, 0, screen_.last_col(), 0);
  screen_.put_at(0, 0, 199);
  for (int c = 1; c < kMenus[0].title_column; ++c) screen_.put_at(0, c, 196);
  for (int m = 1; m <= 4; ++m) menu_title(m, false);
  const MenuRecord& last = kMenus[3];
  int c = last.title_column + int(std::string(last.title).size());
  // menu_title leaves the colour at 7 on 0, so the bar's colour must be set again for the rest of
  // the line.
  screen_.set_colour(screen_.mono ? 0 : 1, 7);
  screen_.put_at(0, c, 196);
  screen_.put_at(0, c + 1, 196);
  screen_.put_at(0, c + 2, 182);
  editor_.status_mode();
  screen_.set_cursor(1, 0);
  screen_.set_colour(7, 0);
}

void MenuBar::menu_highlight(int m, int item, bool on) {
  // Lets callers pass the current highlight without first asking whether there is one.
  if (item < 0) return;
  const MenuRecord& r = kMenus[m - 1];
  if (on) screen_.set_colour(screen_.mono ? 0 : 12, screen_.mono ? 7 : 7);
  else screen_.set_colour(screen_.mono ? 7 : 9, 0);
  std::string t = item_text(m, item);
  // Padding makes the bar fill the box from side to side: File has width 17, so 18 characters
  // cover columns 4 to 21 between borders at 3 and 22.
  if (int(t.size()) < r.item_width + 1) t.append(size_t(r.item_width + 1 - int(t.size())), ' ');
  screen_.set_cursor(item + 2, r.title_column + 1);
  screen_.put_string(t);
  screen_.hide_cursor();
  screen_.set_colour(7, 0);
}

void MenuBar::menu_open(int m) {
  const MenuRecord& r = kMenus[m - 1];
  menu_title(m, true);
  screen_.set_colour(screen_.mono ? 7 : 12, 0);
  int right = r.title_column + r.item_width + 2;
  // The window takes two rows more than the items, for the borders: File's 6 items lie on rows 2
  // to 7 of a box from row 1 to 8. Each openwin is undone by the closewin in menu_close.
  screen_.openwin(1, r.title_column, r.item_count + 2, right);
  screen_.draw_box(1, 1, r.title_column, r.item_count + 2, right);
  screen_.set_colour(screen_.mono ? 7 : 9, 0);
  for (int i = 0; i < r.item_count; ++i) {
    screen_.set_cursor(i + 2, r.title_column + 1);
    screen_.put_string(item_text(m, i));
  }
  screen_.set_colour(7, 0);
  screen_.hide_cursor();
}

void MenuBar::menu_close(int m) {
  screen_.closewin(true);
  menu_title(m, false);
  screen_.set_colour(7, 0);
}

void MenuBar::menu_run(int m) {
  // Puts the typed line into the text first, so that a command run from the menu works on what is
  // on screen.
  editor_.line_commit();
  // Read after the commit, since a refused commit reloads the line and may move the cursor.
  int row = screen_.row(), col = screen_.col();
  // The allowance of 30 columns by 13 rows, two bytes a cell, takes the widest menu (Edit, 27 + 3)
  // and the tallest (Options, 11 + 2). A larger menu needs a larger allowance.
  if (screen_.win_levels() >= Screen::kMaxLevels ||
      screen_.win_next() + 10 + 30 * 13 * 2 > text_.linear(text_.text_capacity_end())) {
    // No room to save what the menu covers: opening it would wreck the screen.
    messages_.show_message(" Not enough memory ");
    return;
  }
  menu_open(m);
  int hl = -1;
  for (;;) {
    // Fetched on every turn because left and right change m.
    const MenuRecord& r = kMenus[m - 1];
    int k = next_command();
    if (k == CMD_DOWN) {
      menu_highlight(m, hl, false);
      hl = hl < 0 || hl >= r.item_count - 1 ? 0 : hl + 1;
      menu_highlight(m, hl, true);
    } else if (k == CMD_UP) {
      menu_highlight(m, hl, false);
      hl = hl <= 0 ? r.item_count - 1 : hl - 1;
      menu_highlight(m, hl, true);
    } else if (k == CMD_RIGHT || k == CMD_LEFT) {
      menu_close(m);
      // Both directions wrap within 1 to 4: right from 4 gives 4 % 4 + 1 = 1, left from 1 gives 3
      // % 4 + 1 = 4.
      m = k == CMD_RIGHT ? m % 4 + 1 : (m + 2) % 4 + 1;
      hl = -1;
      menu_open(m);
    } else if (k == ' ' && (r.flags & 1)) {
      menu_execute(hl, m, true);
    } else if (k == CMD_ENTER || k == ' ') {
      // Closing first gives the command the screen and cursor as they were before the menu. With
      // nothing highlighted, this only closes the menu.
      menu_close(m);
      screen_.set_cursor(row, col);
      menu_execute(hl, m, false);
      return;
    } else if (k == CMD_ESCAPE || k == CMD_EXIT) {
      menu_close(m);
      screen_.set_cursor(row, col);
      return;
    } else if (k > 0 && k < 256) {
      int u = std::toupper(k);
      // The search starts after the highlighted item and wraps, so a repeated letter steps through
      // its items: in Edit, S goes to item 1, then 2, then 1 again. It only moves the highlight.
      for (int step = 1; step <= r.item_count; ++step) {
        int i = (hl + step) % r.item_count;
        if (hl < 0) i = step - 1;
        if (r.hot_keys[i] == u) {
          menu_highlight(m, hl, false);
          hl = i;
          menu_highlight(m, hl, true);
          break;
        }
      }
    }
  }
}

void MenuBar::option_toggle(int item) {
  Options& o = options_;
  auto flip = [&](uint8_t& v) {
    v = v ? 0 : 255;
    set_check(item, v != 0);
  };
  switch (item) {
    case OPT_AUTOSAVE: flip(o.opt_autosave); break;
    case OPT_BACKUP: flip(o.opt_backup); break;
    case OPT_ON_ERROR: flip(o.opt_on_error); break;
    case OPT_RESUME_NEXT: flip(o.opt_resume_next); break;
    case OPT_EVENTS: flip(o.opt_event_trapping); break;
    case OPT_DEBUGGER: {
      // Debugger drives all three settings: switching it off also clears Range Check and Save Line
      // Numbers, even if they were set on their own.
      uint8_t v = o.opt_debugger ? 0 : 255;
      o.opt_debugger = o.opt_range_check = o.opt_line_numbers = v;
      set_check(OPT_DEBUGGER, v);
      set_check(OPT_RANGE_CHECK, v);
      set_check(OPT_LINE_NUMBERS, v);
      text_.code_invalid = true;
      break;
    }
    case OPT_RANGE_CHECK: flip(o.opt_range_check); text_.code_invalid = true; break;
    case OPT_LINE_NUMBERS: flip(o.opt_line_numbers); text_.code_invalid = true; break;
    case OPT_MEMORY:
    case OPT_EXE:
    case OPT_CHAIN:
      // The three outputs exclude each other. The choice is stored as its distance from
      // OPT_MEMORY, so Memory is 0, and these items must stay next to each other.
      o.opt_output = uint8_t(item - OPT_MEMORY);
      for (int i = OPT_MEMORY; i <= OPT_CHAIN; ++i) set_check(i, i == item);
      break;
    default: break;
  }
}

// The Options menu's items toggle here; the Edit menu's Help shows the
// key page; every other item is the environment's to carry out.
void MenuBar::menu_execute(int item, int m, bool stay) {
  if (item < 0) return;
  if (m == MENU_EDIT && item == 0) {
    editor_help();
    return;
  }
  if (m != MENU_OPTIONS) {
    if (execute) execute(m, item);
    return;
  }
  // When the menu stays open, the whole list is redrawn after the toggle, since one choice can
  // change several marks. Otherwise the menu is already closed and nothing may be drawn.
  if (stay) menu_highlight(m, item, false);
  option_toggle(item);
  if (stay) {
    screen_.set_colour(screen_.mono ? 7 : 9, 0);
    const MenuRecord& r = kMenus[3];
    for (int i = 0; i < r.item_count; ++i) {
      screen_.set_cursor(i + 2, r.title_column + 1);
      screen_.put_string(option_items_[i]);
    }
    screen_.set_colour(7, 0);
    menu_highlight(m, item, true);
  }
}

}  // namespace kvn
