// Questions on the message line, the file picker and the list picker.
#include <algorithm>
#include <vector>

#include "shell/prompts.h"

namespace kvn {

// Edits buf in step with the screen: echo_at holds one start column for each character of buf, so
// both must grow, shrink and clear together. max counts characters, so a tab uses up one however
// wide its echo is.
int Prompts::line_input(std::string& buf, int max, bool show) {
  int start = screen_.col();
  bool proposed = show;
  // Where each character's echo began: a tab echoes as several blanks, and
  // erasing it has to take the cursor back over all of them.
  std::vector<int> echo_at;
  if (show) {
    for (size_t i = 0; i < buf.size(); ++i) echo_at.push_back(start + int(i));
    screen_.put_string(buf);
  } else {
    buf.clear();
  }
  for (;;) {
    int k = next_command();
    if (k == CMD_ENTER) return k;
    if (k == CMD_ESCAPE || k == CMD_EXIT) {
      buf.clear();
      return k;
    }
    if (k == CMD_BACKSPACE) {
      proposed = false;
      if (!buf.empty()) {
        buf.pop_back();
        // The width to erase is the distance from the character's start to the cursor: a tab typed
        // at column 10 moved it to 16, so 6 blanks are written and the cursor returns to 10.
        int from = echo_at.back(), row = screen_.row(), to = screen_.col();
        echo_at.pop_back();
        screen_.set_cursor(row, from);
        screen_.put_blanks(to - from);
        screen_.set_cursor(row, from);
      }
    } else if (k == 9 || (k >= 32 && k <= 255)) {
      if (proposed) {
        // Typing replaces a proposed text; Backspace edits it instead.
        int row = screen_.row();
        screen_.set_cursor(row, start);
        screen_.put_blanks(int(buf.size()));
        screen_.set_cursor(row, start);
        buf.clear();
        echo_at.clear();
        proposed = false;
      }
      if (int(buf.size()) < max) {
        buf.push_back(char(k));
        echo_at.push_back(screen_.col());
        // Not the teletype: a character in the last column of the message
        // line would scroll the whole screen up.
        if (k == 9) screen_.put_char(9);
        else screen_.put_string(std::string(1, char(k)));
      }
    }
  }
}

// The inner loop offers a picked name as a new proposal, which the user may edit and has to
// confirm with Enter; the outer loop starts again with the original pattern when the picker yields
// no name.
int Prompts::ask_filename(std::string& answer, const std::string& prompt, const char* pattern) {
  int row = screen_.row(), col = screen_.col();
  const std::string shown_prompt = prompt.empty() ? "File : " : prompt;
  for (;;) {
    screen_.set_colour(15, 0);
    screen_.clear_message_line();
    screen_.put_string(shown_prompt);
    int field_col = screen_.col();
    std::string field = pattern ? pattern : "";
    bool show = pattern != nullptr;
    for (;;) {
      // The ending key needs no check: Escape and exit empty the field, which then holds no
      // wildcard and leaves below with 0, as an empty Enter does.
      line_input(field, 65, show);
      screen_.set_colour(7, 0);
      if (!pattern || field.find_first_of("?*") == std::string::npos) {
        screen_.clear_message_line();
        answer = field.substr(0, 65);
        screen_.set_cursor(row, col);
        return answer.empty() ? 0 : 1;
      }
      std::string chosen;
      if (!file_picker(field, field_col, chosen)) break;  // ask again from the start
      field = chosen;
      screen_.set_cursor(24, field_col);
      screen_.clear_to_eol();
      screen_.set_colour(15, 0);
      show = true;
    }
  }
}

// Builds the list as 13-byte records in the free space just above a saved copy of row 24, then
// claims that space on the window stack. Returns false, with chosen untouched, when the user
// cancels, nothing matches or there is no room.
bool Prompts::file_picker(const std::string& pattern, int answer_col, std::string& chosen) {
  int row = screen_.row();
  if (!screen_.openwin(24, 0, 24, screen_.last_col())) {
    messages_.show_message(" Not enough memory ");
    keys_.getkey();
    return false;
  }
  screen_.set_cursor(24, 10);
  screen_.put_string("Please wait...");
  screen_.hide_cursor();

  uint32_t list = screen_.win_next();
  uint32_t limit = text_.linear(text_.text_capacity_end());
  int count = 0;
  std::string name;
  int err = pc_.dos_find_first(pattern, 0, name);
  const int first_err = err;
  bool first_found = err == 0;
  while (err == 0) {
    uint32_t at = list + uint32_t(count) * 13;
    // Stops early when room runs out; the names gathered so far are still offered, and only an
    // empty list is reported as lack of memory.
    if (at + 13 + 15 > limit) break;
    // At most 12 characters are copied, the length of a full 8.3 name, so the 13th byte is always
    // the terminating 0.
    for (int i = 0; i < 13; ++i) mem_.write8(at + uint32_t(i), i < int(name.size()) && i < 12 ? uint8_t(name[size_t(i)]) : 0);
    ++count;
    err = pc_.dos_find_next(name);
  }
  if (count == 0) {
    screen_.clear_message_line();
    screen_.set_cursor(24, 10);
    // DOS tells a missing directory (error 3) from a pattern that matched nothing.
    screen_.put_string(first_found ? "Not enough memory"
                      : first_err == 3 ? "Bad directory path."
                                  : "No files found");
    screen_.hide_cursor();
    keys_.getkey();
    screen_.closewin(true);
    return false;
  }
  // Restores the row but keeps its level: popping it would move win_next() back below the list,
  // and the reservation that follows would no longer start at list.
  screen_.closewin(false);
  screen_.win_reserve(uint32_t(count) * 13);
  screen_.set_cursor(row, answer_col);

  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    std::string n;
    for (uint32_t a = list + uint32_t(i) * 13; mem_.read8(a) && n.size() < 12; ++a) n.push_back(char(mem_.read8(a)));
    names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  // Written back in sorted order so that the index list_picker returns also fits names.
  for (int i = 0; i < count; ++i) {
    uint32_t at = list + uint32_t(i) * 13;
    for (int j = 0; j < 13; ++j) mem_.write8(at + uint32_t(j), j < int(names[size_t(i)].size()) ? uint8_t(names[size_t(i)][size_t(j)]) : 0);
  }

  size_t sep = pattern.find_last_of("\\/");
  std::string dir = sep == std::string::npos ? "" : pattern.substr(0, sep + 1);
  std::string cwd;
  pc_.dos_current_dir(cwd);
  std::string title = std::string(1, char('A' + pc_.dos_current_drive())) + ":\\" + cwd;

  int pick = 0;
  int ok = list_picker(list, count, 13, pick, 5, 25, 20, row, answer_col, 13, dir, title);
  if (ok) chosen = dir + names[size_t(pick)];
  // One release for the list and one for the saved row kept above, whether or not a name was
  // picked.
  screen_.win_release();
  screen_.win_release();
  return ok == 1;
}

// c, d and e are the top, left and bottom of the inner box, and h + 2 cells are given to a name.
// Returns 1 with the index in result, or 0 with result left alone on cancel, an empty list or no
// room for the window.
int Prompts::list_picker(uint32_t list, int count, int stride, int& result, int c, int d,
                             int e, int echo_row, int echo_col, int h,
                             const std::string& echo_prefix, const std::string& full_title) {
  const int m = e - c - 1;
  if (count <= 0 || m <= 0) return 0;
  // The box widens with the title; a deep directory would push it past the
  // right edge, where its window could not be saved, so the title keeps
  // only its tail then.
  std::string title = full_title;
  // With 80 columns and d = 25 the room is 79 - 6 - 25 = 48, which puts the outer box's right edge
  // at 25 + 48 + 6 = 79.
  int room = screen_.last_col() - 6 - d;
  if (int(title.size()) > room && room > 0) title = title.substr(title.size() - size_t(room));
  auto name_of = [&](int i) {
    std::string n;
    for (uint32_t a = list + uint32_t(i * stride); mem_.read8(a) && n.size() < 50; ++a) n.push_back(char(mem_.read8(a)));
    return n;
  };
  screen_.set_colour(7, 0);
  if (!screen_.openwin(c - 2, d - 1, e + 1, d + std::max(h, int(title.size())) + 6)) return 0;
  screen_.set_colour(screen_.mono ? 7 : 12, 0);
  screen_.draw_box(2, c - 2, d - 1, e + 1, d + std::max(h, int(title.size())) + 6);
  screen_.draw_box(1, c, d, e, d + h + 4);
  screen_.set_colour(7, 0);
  screen_.set_cursor(c - 1, d + 2);
  screen_.put_string(title);
  int first = 0, cur = 0;
  auto draw_page = [&]() {
    screen_.set_colour(7, 0);
    screen_.scroll_rect(c + 1, d + 1, e - 1, d + h + 3, 0);
    for (int i = 0; i < m && first + i < count; ++i) {
      screen_.set_cursor(c + 1 + i, d + 2);
      screen_.put_string(name_of(first + i));
    }
  };
  // Both states are padded to h + 2 cells, so drawing an item off wipes the whole highlight bar.
  // The item must lie on the shown page, as its row is counted from first.
  auto draw_item = [&](int i, bool on) {
    std::string n = name_of(i);
    if (on && int(n.size()) < h + 2) n.append(size_t(h + 2 - int(n.size())), ' ');
    if (!on) n.append(size_t(std::max(0, h + 2 - int(n.size()))), ' ');
    screen_.set_colour(on ? 0 : 7, on ? 7 : 0);
    screen_.set_cursor(c + 1 + i - first, d + 2);
    screen_.put_string(n);
    screen_.set_colour(7, 0);
  };
  draw_page();
  for (;;) {
    draw_item(cur, true);
    if (echo_row || echo_col) {
      screen_.set_colour(15, 0);
      screen_.set_cursor(echo_row, echo_col);
      screen_.clear_to_eol();
      screen_.put_string(echo_prefix + name_of(cur));
    }
    screen_.set_colour(7, 0);
    screen_.hide_cursor();
    int k = next_command();
    int old_first = first, old_cur = cur;
    if (k == CMD_ENTER) {
      screen_.closewin(true);
      result = cur;
      return 1;
    }
    if (k == CMD_ESCAPE || k == CMD_EXIT) {
      screen_.closewin(true);
      return 0;
    }
    if (k == CMD_UP && cur > 0) {
      --cur;
      if (cur < first) first = cur;
    } else if (k == CMD_DOWN && cur < count - 1) {
      ++cur;
      if (cur >= first + m) first = cur - m + 1;
    } else if (k == CMD_PAGE_UP && cur > 0) {
      if (first == 0) {
        cur = 0;
      } else {
        first = std::max(0, first - m);
        cur = std::max(0, cur - m);
      }
    } else if (k == CMD_PAGE_DOWN && cur < count - 1) {
      if (first + m >= count) {
        cur = count - 1;
      } else {
        // first stops at the last full page while cur moves a whole page: with 20 items, 14 rows,
        // first 0 and cur 3 they become 6 and 17, still inside the page.
        first = std::min(first + m, count - m);
        cur = std::min(cur + m, count - 1);
      }
    } else if (k == CMD_TOP && first > 0) {
      first = 0;
      cur = 0;
    } else if (k == CMD_BOTTOM && cur < count - 1) {
      first = std::max(0, count - m);
      cur = count - 1;
    }
    // A changed page is redrawn without a highlight; otherwise only the old bar has to go. The new
    // bar is drawn at the top of the loop.
    if (first != old_first) draw_page();
    else if (cur != old_cur) draw_item(old_cur, false);
  }
}

}  // namespace kvn
