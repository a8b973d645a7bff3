#include "shell/menus.h"

#include <cctype>

#include "shell/environment.h"

namespace kvn {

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

void Environment::reset_option_items() {
  for (int i = 0; i < 11; ++i) option_items_[i] = kMenus[3].items[i];
  set_check(OPT_MEMORY, true);
}

void Environment::set_check(int item, bool on) {
  option_items_[item][1] = on ? char(251) : ' ';
}

static const char* item_text(const Environment& env, int m, int i, const std::string* opts) {
  (void)env;
  return m == MENU_OPTIONS ? opts[i].c_str() : kMenus[m - 1].items[i];
}

void Environment::menu_title(int m, bool open) {
  const MenuRecord& r = kMenus[m - 1];
  std::string t = r.title;
  if (open) {
    screen.set_colour(7, 0);
    screen.set_cursor(0, r.title_column);
    screen.put_string(t);
    return;
  }
  screen.set_colour(mono() ? 0 : 4, 7);
  screen.set_cursor(0, r.title_column);
  screen.put_string(t.substr(0, 1));
  screen.set_colour(mono() ? 0 : 1, 7);
  screen.put_string(t.substr(1));
  screen.set_colour(7, 0);
}

void Environment::menu_bar() {
  screen.set_colour(mono() ? 0 : 1, 7);
  screen.scroll_rect(0, 0, 0, screen.last_col(), 0);
  screen.put_at(0, 0, 199);
  for (int c = 1; c < kMenus[0].title_column; ++c) screen.put_at(0, c, 196);
  for (int m = 1; m <= 4; ++m) menu_title(m, false);
  const MenuRecord& last = kMenus[3];
  int c = last.title_column + int(std::string(last.title).size());
  screen.set_colour(mono() ? 0 : 1, 7);
  screen.put_at(0, c, 196);
  screen.put_at(0, c + 1, 196);
  screen.put_at(0, c + 2, 182);
  editor.status_mode();
  screen.set_cursor(1, 0);
  screen.set_colour(7, 0);
}

void Environment::menu_highlight(int m, int item, bool on) {
  if (item < 0) return;
  const MenuRecord& r = kMenus[m - 1];
  if (on) screen.set_colour(mono() ? 0 : 12, mono() ? 7 : 7);
  else screen.set_colour(mono() ? 7 : 9, 0);
  std::string t = item_text(*this, m, item, option_items_);
  if (int(t.size()) < r.item_width + 1) t.append(size_t(r.item_width + 1 - int(t.size())), ' ');
  screen.set_cursor(item + 2, r.title_column + 1);
  screen.put_string(t);
  screen.hide_cursor();
  screen.set_colour(7, 0);
}

void Environment::menu_open(int m) {
  const MenuRecord& r = kMenus[m - 1];
  menu_title(m, true);
  screen.set_colour(mono() ? 7 : 12, 0);
  int right = r.title_column + r.item_width + 2;
  screen.openwin(1, r.title_column, r.item_count + 2, right);
  screen.draw_box(1, 1, r.title_column, r.item_count + 2, right);
  screen.set_colour(mono() ? 7 : 9, 0);
  for (int i = 0; i < r.item_count; ++i) {
    screen.set_cursor(i + 2, r.title_column + 1);
    screen.put_string(item_text(*this, m, i, option_items_));
  }
  screen.set_colour(7, 0);
  screen.hide_cursor();
}

void Environment::menu_close(int m) {
  screen.closewin(true);
  menu_title(m, false);
  screen.set_colour(7, 0);
}

void Environment::menu_run(int m) {
  editor.line_commit();
  save_cursor();
  int row = saved_row_, col = saved_col_;
  if (screen.win_levels() >= Screen::kMaxLevels ||
      screen.win_next() + 10 + 30 * 13 * 2 > text.linear(text.text_capacity_end())) {
    // No room to save what the menu covers: opening it would wreck the screen.
    messages.show_message(" Not enough memory ");
    return;
  }
  menu_open(m);
  int hl = -1;
  for (;;) {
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
      m = k == CMD_RIGHT ? m % 4 + 1 : (m + 2) % 4 + 1;
      hl = -1;
      menu_open(m);
    } else if (k == ' ' && (r.flags & 1)) {
      menu_execute(hl, m, true);
    } else if (k == CMD_ENTER || k == ' ') {
      menu_close(m);
      screen.set_cursor(row, col);
      menu_execute(hl, m, false);
      return;
    } else if (k == CMD_ESCAPE || k == CMD_EXIT) {
      menu_close(m);
      screen.set_cursor(row, col);
      return;
    } else if (k > 0 && k < 256) {
      int u = std::toupper(k);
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

void Environment::option_toggle(int item) {
  Options& o = options;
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
      uint8_t v = o.opt_debugger ? 0 : 255;
      o.opt_debugger = o.opt_range_check = o.opt_line_numbers = v;
      set_check(OPT_DEBUGGER, v);
      set_check(OPT_RANGE_CHECK, v);
      set_check(OPT_LINE_NUMBERS, v);
      text.code_invalid = true;
      break;
    }
    case OPT_RANGE_CHECK: flip(o.opt_range_check); text.code_invalid = true; break;
    case OPT_LINE_NUMBERS: flip(o.opt_line_numbers); text.code_invalid = true; break;
    case OPT_MEMORY:
    case OPT_EXE:
    case OPT_CHAIN:
      o.opt_output = uint8_t(item - OPT_MEMORY);
      for (int i = OPT_MEMORY; i <= OPT_CHAIN; ++i) set_check(i, i == item);
      break;
    default: break;
  }
}

void Environment::menu_execute(int item, int m, bool stay) {
  if (item < 0) return;
  switch (m) {
    case MENU_FILE:
      switch (item) {
        case 0: files.file_load(""); break;
        case 1: editor.line_commit(); files.file_save(); break;
        case 2: files.file_read(); break;
        case 3: exit_requested = files.ask_save() > 0; break;
        case 4: files.file_print(); break;
        case 5:
          if (files.ask_save() < 0) break;
          files.partial_text = false;
          text.text_clear();
          files.file_name = "UNNAMED.BAS";
          marks.drop_past_end(text.region(1).count);
          editor.hoffset = 0;
          editor.draw_rows(1, 1, kTextRows);
          text.text_goto_line(1);
          editor.line_load();
          editor.cur_row = 1;
          editor.wanted_index = 0;
          screen.set_cursor(1, 0);
          editor.status_full(files.file_name);
          break;
      }
      break;
    case MENU_EDIT:
      switch (item) {
        case 0: editor_help(); break;
        case 1: search.search(true); editor.status_position(); break;
        case 2: search.search(false); editor.status_position(); break;
        case 3: search.replace(); break;
      }
      break;
    case MENU_RUN:
      editor.line_commit();
      if (item == 0 && hooks.compile) hooks.compile(*this);
      if (item == 1 && hooks.run) hooks.run(*this);
      break;
    case MENU_OPTIONS:
      if (stay) menu_highlight(m, item, false);
      option_toggle(item);
      if (stay) {
        screen.set_colour(mono() ? 7 : 9, 0);
        const MenuRecord& r = kMenus[3];
        for (int i = 0; i < r.item_count; ++i) {
          screen.set_cursor(i + 2, r.title_column + 1);
          screen.put_string(option_items_[i]);
        }
        screen.set_colour(7, 0);
        menu_highlight(m, item, true);
      }
      break;
  }
}

void Environment::editor_keys_page(bool framed) {
  const std::string h15(15, char(196)), h13(13, char(196)), h22(22, char(196));
  const std::string lines[18] = {
      " Cursor Movement                     File Commands",
      " " + h15 + std::string(21, ' ') + h13,
      " Beginning of File [Home]            Load           [Alt-L]",
      " End of File       [End]             Save           [Alt-W]",
      " Beginning of Line [F5]              Read           [Alt-A]",
      " End of Line       [F6]",
      " Up one page       [PgUp]            Miscellaneous Commands",
      " Down one page     [PgDn]" + std::string(12, ' ') + h22,
      "                                     Exit Korvane       [Alt-X]",
      " Insert/Delete Commands              Find next error    [F8]",
      " " + h22 + std::string(14, ' ') + "Search             [F10]",
      " Insert line at cursor    [Alt-I]    Search again       [Alt-F10]",
      " Insert line below cursor [Alt-K]    Search and Replace [Alt-T]",
      " Delete line at cursor    [Alt-D]    Compile            [F7]",
      " Delete char at cursor    [Del]      Compile and Run    [F9]",
      " Undelete line            [Alt-U]    Mark Block         [Alt-M]",
      "                                     Copy Block         [Alt-C]",
      "                                     Move Block         [Alt-V]",
  };
  screen.set_colour(mono() ? 7 : 4, mono() ? 0 : 7);
  if (!framed) screen.scroll_rect(3, 5, 23, 75, 0);
  screen.draw_box(2, 3, 5, 23, 75);
  screen.set_colour(mono() ? 7 : 1, mono() ? 0 : 7);
  for (int i = 0; i < 18; ++i) {
    screen.set_cursor(4 + i, 7);
    screen.put_string(lines[i]);
  }
  if (framed) {
    screen.set_colour(mono() ? 7 : 4, mono() ? 0 : 7);
    screen.set_cursor(23, 28);
    screen.put_string(std::string(1, char(181)) + "Press any key to return" + char(198));
  }
  screen.set_colour(7, 0);
  screen.hide_cursor();
}

void Environment::editor_help() {
  save_cursor();
  int row = saved_row_, col = saved_col_;
  screen.set_colour(mono() ? 7 : 1, mono() ? 0 : 7);
  if (!screen.openwin(3, 5, 23, 75)) {
    screen.set_cursor(row, col);
    return;
  }
  editor_keys_page(true);
  getkey();
  screen.closewin(true);
  screen.set_cursor(row, col);
}

}  // namespace kvn
