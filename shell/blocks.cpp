// Block commands: whole lines marked with two presses of Alt-M travel
// through region 4 (the block store) when copied or moved.
#include <algorithm>

#include "shell/environment.h"

namespace kvn {

void Environment::block_mark() {
  int row = screen.row(), col = screen.col();
  int L = text.text_line_number();
  if (!marks.first) {
    marks.first = L;
    messages.message_inverse(" Waiting for second mark... ");
  } else if (marks.last) {
    marks.first = marks.last = 0;
    editor.show_rows(1, kTextRows, editor.top_line());
  } else {
    marks.last = L;
    if (marks.last < marks.first) std::swap(marks.first, marks.last);
    editor.show_rows(1, kTextRows, editor.top_line());
    screen.clear_message_line();
  }
  screen.set_cursor(row, col);
}

bool Environment::block_target_ok() {
  int L = text.text_line_number();
  if (marks.last && (L < marks.first || L >= marks.last)) return true;
  int row = screen.row(), col = screen.col();
  messages.message_inverse(marks.last ? " Can't copy/move into a marked block. " : " No block marked. ");
  screen.set_cursor(row, col);
  return false;
}

// Returns 1, or -1 when the store ran out of room. When moving, a line is
// only deleted from the text once the store has taken it, so nothing is lost.
int Environment::fill_block_store(bool move, int& target) {
  int n = marks.last - marks.first + 1;
  target = text.text_line_number();
  if (move && target >= marks.last) target -= n;
  text.text_goto_line(marks.first);
  char buf[TextBuffer::kMaxLine + 1];
  for (int i = 0; i < n; ++i) {
    int len = editor.read_text_line(buf);
    text.text_select(4);
    if (!text.text_room(len + 1)) {
      text.text_select(3);
      text.text_clear();
      text.text_select(4);
    }
    if (!text.text_room(len + 1)) {
      text.text_select(1);
      messages.report_error("Edit error: ", "Text capacity exceeded");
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
    int len = editor.read_text_line(buf);
    text.text_delete_lines(1);
    text.text_select(1);
    if (text.text_insert_line(buf, len) < 0) break;
    text.text_next_line();
  }
  text.text_goto_line(target);
}

void Environment::block_copy() {
  if (editor.line_commit() < 0) return;
  if (!block_target_ok()) return;
  int n = marks.last - marks.first + 1;
  int target = 0;
  int L = text.text_line_number();
  if (fill_block_store(false, target) > 0) {
    empty_block_store(target, n);
    if (L < marks.first) {
      marks.first = marks.last + 1;
      marks.last += n;
    }
  }
  text.text_select(4);
  text.text_clear();
  text.text_select(1);
  text.text_goto_line(L);
  // The cursor goes to column 0, so the window goes back to the left edge
  // before anything is drawn.
  editor.hoffset = 0;
  editor.draw_rows(L + 1, editor.cur_row + 1, kTextRows - editor.cur_row);
  editor.line_load();
  editor.render_row(editor.line, editor.line_len, editor.cur_row);
  editor.show_rows(1, kTextRows, editor.top_line());
  editor.set_index(0);
  screen.set_cursor(editor.cur_row, 0);
  editor.status_position();
}

void Environment::block_move() {
  if (editor.line_commit() < 0) return;
  if (!block_target_ok()) return;
  int n = marks.last - marks.first + 1;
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
    target = marks.first - 1;
  }
  empty_block_store(target, taken);
  text.text_select(4);
  text.text_clear();
  text.text_select(1);
  if (filled < 0) {
    text.text_goto_line(target + 1);
    editor.window_from(editor.top_line());
    editor.line_load();
    screen.set_cursor(editor.cur_row, 0);
    return;
  }
  marks.first = target + 1;
  marks.last = target + n;
  screen.clear_message_line();
  int first = target + 1;
  text.text_goto_line(first);
  int keep = editor.index;
  editor.hoffset = 0;
  int top = first < 24 ? 1 : first - 12;
  editor.cur_row = first - top + 1;
  editor.window_from(top);
  editor.line_load();
  editor.set_index(keep);
  editor.cursor_place(editor.cur_row);
  editor.status_position();
}

}  // namespace kvn
