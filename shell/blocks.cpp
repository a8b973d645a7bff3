// Block commands: whole lines marked with two presses of Alt-M travel
// through region 4 (the block store) when copied or moved.
#include <algorithm>

#include "shell/environment.h"

namespace kvn {

void Environment::block_mark() {
  int row = screen.row(), col = screen.col();
  int L = text.text_line_number();
  if (!block_first) {
    block_first = L;
    message_inverse(" Waiting for second mark... ");
  } else if (block_last) {
    block_first = block_last = 0;
    show_rows(1, kTextRows, top_line());
  } else {
    block_last = L;
    if (block_last < block_first) std::swap(block_first, block_last);
    show_rows(1, kTextRows, top_line());
    screen.clear_message_line();
  }
  screen.set_cursor(row, col);
}

// Loading and New keep the marks, but a mark past the new text's end names
// lines that are not there: copying them would make up empty lines.
void Environment::drop_marks_past_end() {
  int count = text.region(1).count;
  if (block_first > count || block_last > count) block_first = block_last = 0;
}

bool Environment::block_target_ok() {
  int L = text.text_line_number();
  if (block_last && (L < block_first || L >= block_last)) return true;
  int row = screen.row(), col = screen.col();
  message_inverse(block_last ? " Can't copy/move into a marked block. " : " No block marked. ");
  screen.set_cursor(row, col);
  return false;
}

// Returns 1, or -1 when the store ran out of room. When moving, a line is
// only deleted from the text once the store has taken it, so nothing is lost.
int Environment::fill_block_store(bool move, int& target) {
  int n = block_last - block_first + 1;
  target = text.text_line_number();
  if (move && target >= block_last) target -= n;
  text.text_goto_line(block_first);
  char buf[TextBuffer::kMaxLine + 1];
  for (int i = 0; i < n; ++i) {
    int len = read_text_line(buf);
    text.text_select(4);
    if (!text.text_room(len + 1)) {
      text.text_select(3);
      text.text_clear();
      text.text_select(4);
    }
    if (!text.text_room(len + 1)) {
      text.text_select(1);
      report_error("Edit error: ", "Text capacity exceeded");
      return -1;
    }
    text.text_insert_line(buf, len);
    text.text_next_line();
    text.text_select(1);
    if (move) text.text_delete_line();
    else text.text_next_line();
  }
  text.text_select(4);
  text.text_goto_line(1);
  text.text_select(1);
  text.text_goto_line(target);
  return 1;
}

void Environment::empty_block_store(int target, int n) {
  text.text_goto_line(target);
  text.text_next_line();
  char buf[TextBuffer::kMaxLine + 1];
  for (int i = 0; i < n; ++i) {
    text.text_select(4);
    int len = read_text_line(buf);
    text.text_delete_lines(1);
    text.text_select(1);
    if (text.text_insert_line(buf, len) < 0) break;
    text.text_next_line();
  }
  text.text_goto_line(target);
}

void Environment::block_copy() {
  if (line_commit() < 0) return;
  if (!block_target_ok()) return;
  int n = block_last - block_first + 1;
  int target = 0;
  int L = text.text_line_number();
  if (fill_block_store(false, target) > 0) {
    empty_block_store(target, n);
    if (L < block_first) {
      block_first = block_last + 1;
      block_last += n;
    }
  }
  text.text_select(4);
  text.text_clear();
  text.text_select(1);
  text.text_goto_line(L);
  // The cursor goes to column 0, so the window goes back to the left edge
  // before anything is drawn.
  hoffset = 0;
  draw_rows(L + 1, cur_row + 1, kTextRows - cur_row);
  line_load();
  render_row(line, line_len, cur_row);
  show_rows(1, kTextRows, top_line());
  set_index(0);
  screen.set_cursor(cur_row, 0);
  status_position();
}

void Environment::block_move() {
  if (line_commit() < 0) return;
  if (!block_target_ok()) return;
  int n = block_last - block_first + 1;
  int target = 0;
  int filled = fill_block_store(true, target);
  // Lines already taken stay in the store; put them back below the target
  // even when the store ran out of room part way.
  int taken = 0;
  text.text_select(4);
  taken = text.text_line_count();
  text.text_select(1);
  if (filled < 0) {
    // Put what was taken back where it came from.
    target = block_first - 1;
  }
  empty_block_store(target, taken);
  text.text_select(4);
  text.text_clear();
  text.text_select(1);
  if (filled < 0) {
    text.text_goto_line(target + 1);
    window_from(top_line());
    line_load();
    screen.set_cursor(cur_row, 0);
    return;
  }
  block_first = target + 1;
  block_last = target + n;
  screen.clear_message_line();
  int first = target + 1;
  text.text_goto_line(first);
  int keep = index;
  hoffset = 0;
  int top = first < 24 ? 1 : first - 12;
  cur_row = first - top + 1;
  window_from(top);
  line_load();
  set_index(keep);
  cursor_place(cur_row);
  status_position();
}

}  // namespace kvn
