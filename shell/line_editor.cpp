// The line editor: the cursor line lives in a buffer while it is typed on
// and goes back into the text (commit) whenever the cursor leaves it.
#include <algorithm>
#include <cstring>

#include "shell/line_editor.h"

namespace kvn {

namespace {
bool alnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
}  // namespace

int LineEditor::read_text_line(char* buf) {
  return std::min(text_.text_read_line(buf, TextBuffer::kMaxLine), TextBuffer::kMaxLine);
}

int LineEditor::display_column(int idx) const {
  int col = 0;
  for (int i = 0; i < idx && i < line_len; ++i)
    col = line[i] == 9 ? (col / tab_width + 1) * tab_width : col + 1;
  return col;
}

void LineEditor::line_load() {
  index = 0;
  line_dirty = false;
  line_len = read_text_line(line);
}

int LineEditor::line_commit() {
  if (!line_dirty) return 1;
  line_dirty = false;
  // A new last line takes its line end too; a stored line already has one.
  if (text_.text_room(line_len + (text_.text_at_end() ? 1 : 0))) {
    if (!text_.text_at_end()) return text_.text_replace_line(line, line_len);
    // A new last line: the line field's count changes even where the
    // command that committed redraws no status.
    int r = text_.text_insert_line(line, line_len);
    status_.status_line_field();
    return r;
  }
  int keep = index;
  line_load();
  index = std::min(keep, line_len);
  messages_.report_error("Edit error: ", "Buffer full.");
  draw_cursor_line();
  return -1;
}

void LineEditor::cursor_place(int row) {
  int c = display_column(index);
  int off = hoffset;
  if (c < off) off = c;
  else if (c > off + 79) off = c - 79;
  off = std::clamp(off, 0, kMaxHOffset);
  if (off != hoffset) {
    set_hscroll(off);
    c = display_column(index);  // a refused commit may have reloaded the line
  }
  screen_.set_cursor(row < 0 ? cur_row : row, std::clamp(c - hoffset, 0, 79));
}

void LineEditor::set_hscroll(int offset) {
  if (offset == hoffset) return;
  int row = screen_.row(), col = screen_.col();
  // A refused commit has put the line back as the text holds it, and
  // placed the cursor for that line: the offset asked for no longer fits.
  if (line_commit() < 0) return;
  hoffset = offset;
  show_rows(1, kTextRows, top_line());
  screen_.set_cursor(row, col);
}

void LineEditor::set_index(int n) { index = wanted_index = std::min(n, line_len); }

void LineEditor::type_char(uint8_t ch) {
  if (!insert_mode && index < line_len) {
    line[index] = char(ch);
  } else {
    if (line_len >= TextBuffer::kMaxLine) return;
    std::memmove(line + index + 1, line + index, size_t(line_len - index));
    line[index] = char(ch);
    line[++line_len] = 0;
  }
  wanted_index = ++index;
  line_dirty = true;
  draw_cursor_line();
}

void LineEditor::cmd_left() {
  if (index > 0) --index;
  wanted_index = index;
  cursor_place(-1);
  status_column();
}

void LineEditor::cmd_right() {
  if (index < line_len) ++index;
  wanted_index = index;
  cursor_place(-1);
  status_column();
}

void LineEditor::cmd_line_start() {
  set_index(0);
  cursor_place(-1);
}

void LineEditor::cmd_line_end() {
  set_index(line_len);
  cursor_place(-1);
}

void LineEditor::cmd_insert_mode() {
  insert_mode = !insert_mode;
  status_mode();
}

void LineEditor::cmd_backspace() {
  if (index == 0) return;
  std::memmove(line + index - 1, line + index, size_t(line_len - index + 1));
  --index;
  --line_len;
  line_dirty = true;
  wanted_index = index;
  draw_cursor_line();
}

void LineEditor::cmd_delete() {
  if (index < line_len) {
    std::memmove(line + index, line + index + 1, size_t(line_len - index));
    --line_len;
    line_dirty = true;
    draw_cursor_line();
    return;
  }
  if (text_.text_at_end() || line_commit() < 0) return;
  std::string cur = text_.text_read_line();
  if (text_.text_next_line() < 0) return;
  if (text_.text_at_end()) {  // the last line has nothing to join
    text_.text_prev_line();
    return;
  }
  std::string joined = cur + text_.text_read_line();
  text_.text_prev_line();
  if (int(joined.size()) > TextBuffer::kMaxLine) return;
  // Make sure both steps can be done before the first: a join that stopped
  // half way would leave the next line's text twice in the file.
  if (!text_.text_room(int(joined.size()))) {
    messages_.report_error("Edit error: ", "Buffer full.");
    return;
  }
  int keep = index;
  std::memcpy(line, joined.data(), joined.size());
  line_len = int(joined.size());
  line[line_len] = 0;
  line_dirty = true;
  if (line_commit() < 0) return;
  text_.text_next_line();
  text_.text_delete_line();
  text_.text_prev_line();
  int L = text_.text_line_number();
  if (marks_.last && marks_.first <= L && L <= marks_.last) {
    if (--marks_.last < marks_.first) marks_.first = marks_.last = 0;
  } else if (marks_.first > L) {
    // The line that went was above the block: the block moves up with it.
    --marks_.first;
    if (marks_.last) --marks_.last;
  }
  index = keep;
  draw_rows(L, cur_row, kTextRows - cur_row + 1);
  draw_cursor_line();
}

void LineEditor::cmd_enter() {
  // Splitting adds one line end; checking first means a full buffer can
  // never leave the line cut with its second half lost. A line typed after
  // the last one is not in the text yet, so both its line ends are new.
  if (!text_.text_room(line_len + (text_.text_at_end() ? 2 : 1))) {
    messages_.report_error("Edit error: ", "Buffer full.");
    return;
  }
  std::string rest(line + index, size_t(line_len - index));
  int r = text_.text_at_end() ? text_.text_insert_line(line, index) : text_.text_replace_line(line, index);
  if (r < 0) return;
  line_dirty = false;
  const bool was_scrolled = hoffset != 0;
  hoffset = 0;
  int L = text_.text_line_number();
  if (marks_.last && marks_.first > L) {
    ++marks_.first;
    ++marks_.last;
  } else if (marks_.last >= L && marks_.last) {
    ++marks_.last;
  }
  text_.text_next_line();
  text_.text_insert_line(rest.data(), int(rest.size()));
  line_load();
  wanted_index = 0;
  if (cur_row >= kTextRows) {
    window_from(top_line());
  } else {
    ++cur_row;
    draw_rows(L, cur_row - 1, kTextRows - cur_row + 2);
    // The rows above were shown from the old offset.
    if (was_scrolled) show_rows(1, cur_row - 2, top_line());
  }
  draw_cursor_line();
}

// A line opened as number n pushes line n and those after it down; the
// marks follow them, and a line opened inside the block joins it.
void LineEditor::marks_for_new_line(int n) {
  if (marks_.last) {
    if (marks_.first >= n) {
      ++marks_.first;
      ++marks_.last;
    } else if (marks_.last >= n) {
      ++marks_.last;
    }
  } else if (marks_.first >= n) {
    ++marks_.first;
  }
}

void LineEditor::cmd_insert_line() {
  hoffset = 0;
  wanted_index = 0;
  if (line_commit() < 0) return;
  if (text_.text_insert_line("", 0) < 0) return;
  marks_for_new_line(text_.text_line_number());
  line_load();
  window_from(top_line());
  screen_.set_cursor(cur_row, 0);
}

void LineEditor::cmd_insert_line_below() {
  hoffset = 0;
  wanted_index = 0;
  int r;
  if (text_.text_at_end()) {
    line_dirty = false;
    r = text_.text_insert_line(line, line_len);
  } else {
    r = line_commit();
  }
  if (r < 0) return;
  text_.text_next_line();
  if (text_.text_insert_line("", 0) < 0) {
    text_.text_prev_line();
    line_load();
    return;
  }
  marks_for_new_line(text_.text_line_number());
  line_load();
  if (cur_row >= kTextRows) {
    window_from(top_line());
  } else {
    ++cur_row;
    window_from(top_line());
  }
  screen_.set_cursor(cur_row, 0);
}

void LineEditor::undelete_store(const char* chars, int len) {
  text_.text_select(3);
  text_.text_goto_line(1);
  if (!text_.text_room(len + 1)) text_.text_clear();
  if (text_.text_room(len + 1)) {
    text_.text_insert_line(chars, len);
    text_.text_clear_modified();
  }
  text_.text_select(1);
}

void LineEditor::cmd_delete_line() {
  if (text_.text_at_end()) {  // nothing stored here; only typed text to drop
    line_load();
    draw_cursor_line();
    return;
  }
  char buf[TextBuffer::kMaxLine + 1];
  int len = read_text_line(buf);
  int L = text_.text_line_number();
  if (text_.text_delete_line() < 0) return;
  if (marks_.last) {
    if (marks_.first <= L && L <= marks_.last) {
      if (--marks_.last < marks_.first) marks_.first = marks_.last = 0;
    } else if (L < marks_.first) {
      --marks_.first;
      --marks_.last;
    }
  } else if (marks_.first && L < marks_.first) {
    --marks_.first;
  }
  marks_.drop_past_end(text_.region(1).count);  // a lone mark on the deleted last line
  hoffset = 0;
  if (text_.text_at_end()) {
    if (text_.text_line_number() > 1) {
      text_.text_prev_line();
      if (cur_row > 1) {
        screen_.scroll_rows_up(cur_row, cur_row, 0);
        render_row("", 0, cur_row);
        --cur_row;
      }
    }
  }
  line_load();
  window_from(top_line());
  screen_.set_cursor(cur_row, 0);
  wanted_index = 0;
  undelete_store(buf, len);
}

void LineEditor::cmd_undelete() {
  if (line_commit() < 0) return;
  text_.text_select(3);
  text_.text_goto_line(1);
  if (text_.text_line_count() == 0) {
    text_.text_select(1);
    return;
  }
  char buf[TextBuffer::kMaxLine + 1];
  int len = read_text_line(buf);
  text_.text_select(1);
  // Room is checked before the line leaves the store, so it is never lost.
  if (!text_.text_room(len + 1)) {
    messages_.report_error("Edit error: ", "Buffer full.");
    return;
  }
  text_.text_select(3);
  text_.text_delete_lines(1);
  text_.text_clear_modified();
  text_.text_select(1);
  int L = text_.text_line_number();
  if (marks_.last && marks_.first <= L && L <= marks_.last) {
    ++marks_.last;
  } else if (marks_.first > L) {
    // Brought back above the block: the block moves down with its lines.
    ++marks_.first;
    if (marks_.last) ++marks_.last;
  }
  text_.text_insert_line(buf, len);
  hoffset = 0;
  line_load();
  wanted_index = 0;
  window_from(top_line());
  screen_.set_cursor(cur_row, 0);
}

void LineEditor::cmd_up() {
  if (line_commit() < 0) return;
  if (text_.text_line_number() <= 1) return;
  if (text_.text_prev_line() < 0) return;
  line_load();
  index = std::min(wanted_index, line_len);
  if (cur_row <= 1) window_from(text_.text_line_number());
  else --cur_row;
  cursor_place(cur_row);
  status_position();
}

void LineEditor::cmd_down() {
  if (line_commit() < 0) return;
  if (text_.text_line_number() >= text_.text_line_count()) return;
  if (text_.text_next_line() < 0) return;
  line_load();
  index = std::min(wanted_index, line_len);
  if (cur_row >= kTextRows) window_from(top_line());
  else ++cur_row;
  cursor_place(cur_row);
  status_position();
}

void LineEditor::cmd_word_left() {
  for (;;) {
    if (index == 0) {
      if (text_.text_line_number() <= 1) break;
      cmd_up();
      index = line_len;
      if (index == 0) continue;
      // Arriving at the end of the line above counts as one step.
    }
    --index;
    if (alnum(line[index])) {
      while (index > 0 && alnum(line[index - 1])) --index;
      break;
    }
  }
  wanted_index = index;
  cursor_place(-1);
  status_position();
}

void LineEditor::cmd_word_right() {
  while (index < line_len && alnum(line[index])) ++index;
  for (;;) {
    if (index >= line_len) {
      if (text_.text_line_number() >= text_.text_line_count()) {
        index = std::max(line_len - 1, 0);
        break;
      }
      cmd_down();
      index = 0;
      if (line_len > 0 && alnum(line[0])) break;
      continue;
    }
    if (alnum(line[index])) break;
    ++index;
  }
  wanted_index = index;
  cursor_place(-1);
  status_position();
}

void LineEditor::cmd_page_up() {
  int top = top_line();
  if (top <= 1) return;
  if (line_commit() < 0) return;
  show_page(std::max(top - kTextRows, 1), std::max(text_.text_line_number() - kTextRows, 1));
}

void LineEditor::cmd_page_down() {
  int top = top_line(), count = text_.text_line_count();
  if (top + kTextRows > count) return;
  if (line_commit() < 0) return;
  show_page(std::min(top + kTextRows, count), std::min(text_.text_line_number() + kTextRows, count));
}

// A page move: line `new_line` in the window from `new_top`, in the column
// the user keeps moving in.
void LineEditor::show_page(int new_top, int new_line) {
  text_.text_goto_line(new_line);
  cur_row = new_line - new_top + 1;
  window_from(new_top);
  line_load();
  index = std::min(wanted_index, line_len);
  cursor_place(cur_row);
  status_position();
}

void LineEditor::cmd_top() {
  if (line_commit() < 0) return;
  int top = top_line();
  text_.text_goto_line(1);
  cur_row = 1;
  if (top != 1 || hoffset != 0) {
    hoffset = 0;
    window_from(1);
  }
  line_load();
  wanted_index = 0;
  cursor_place(1);
  status_position();
}

void LineEditor::cmd_bottom() {
  if (line_commit() < 0) return;
  int target = std::max(text_.text_line_count(), 1);
  int top = top_line();
  if (target >= top && target <= top + kTextRows - 1) {
    cur_row = target - top + 1;
  } else {
    hoffset = 0;
    int new_top = std::max(target - kTextRows + 1, 1);
    cur_row = target - new_top + 1;
    text_.text_goto_line(target);
    window_from(new_top);
  }
  text_.text_goto_line(target);
  line_load();
  set_index(line_len);
  cursor_place(cur_row);
  status_position();
}

void LineEditor::goto_line_col(int ln, int idx, int top) {
  if (line_commit() < 0) return;
  int old_off = hoffset;
  hoffset = 0;
  int count = text_.text_line_count();
  if (ln < top || ln > top + kTextRows - 1) {
    top = count - ln < 11 ? std::max(count - kTextRows + 1, 1) : std::max(ln - 11, 1);
    text_.text_goto_line(ln);
    cur_row = ln - top + 1;
    window_from(top);
  } else if (old_off != 0) {
    show_rows(1, kTextRows, top);
  }
  text_.text_goto_line(ln);
  cur_row = text_.text_line_number() - top + 1;
  line_load();
  set_index(idx);
  cursor_place(cur_row);
  // Whoever jumps (F8, the end of a run, search, replace) leaves row 0
  // naming the line the cursor is now on.
  status_position();
}

void LineEditor::status_column() { status_.status_column(display_column(index) + 1); }

void LineEditor::status_position() {
  status_column();
  status_.status_line_field();
}

}  // namespace kvn
