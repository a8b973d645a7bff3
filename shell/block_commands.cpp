/*
 * Marks a block of whole lines and copies or moves it below the cursor line. Both commands work in
 * two passes: fill_block_store carries the marked lines from region 1 into region 4, then
 * empty_block_store takes them out one by one and inserts them after the target line. After a
 * successful copy or move the marks are adjusted so that they go on naming the block. The helpers
 * switch between regions as they work and return with region 1 selected, which their callers rely
 * on.
 */
#include <algorithm>

#include "shell/block_commands.h"

namespace kvn {

// Each press moves the marks one state on: none, first only, both, none again. The second mark may
// lie above the first, since the two are swapped into order: 9 then 4 gives 4..9.
void BlockCommands::block_mark() {
  int row = screen_.row(), col = screen_.col();
  int L = text_.text_line_number();
  if (!marks_.first) {
    marks_.first = L;
    messages_.message_inverse(" Waiting for second mark... ");
  } else if (marks_.last) {
    marks_.first = marks_.last = 0;
    editor_.show_rows(1, kTextRows, editor_.top_line());
  } else {
    marks_.last = L;
    if (marks_.last < marks_.first) std::swap(marks_.first, marks_.last);
    editor_.show_rows(1, kTextRows, editor_.top_line());
    screen_.clear_message_line();
  }
  screen_.set_cursor(row, col);
}

bool BlockCommands::block_target_ok() {
  int L = text_.text_line_number();
  if (marks_.last && (L < marks_.first || L >= marks_.last)) return true;
  int row = screen_.row(), col = screen_.col();
  messages_.message_inverse(marks_.last ? " Can't copy/move into a marked block. " : " No block marked. ");
  screen_.set_cursor(row, col);
  return false;
}

// Returns 1, or -1 when the store ran out of room. When moving, a line is
// only deleted from the text once the store has taken it, so nothing is lost.
int BlockCommands::fill_block_store(bool move, int& target) {
  int n = marks_.last - marks_.first + 1;
  target = text_.text_line_number();
  // Taking the block out pulls up the lines after it. With 3..5 marked and the cursor on 9, the
  // target becomes 6 and the block ends up at 7..9.
  if (move && target >= marks_.last) target -= n;
  text_.text_goto_line(marks_.first);
  char buf[TextBuffer::kMaxLine + 1];
  for (int i = 0; i < n; ++i) {
    int len = editor_.read_text_line(buf);
    text_.text_select(4);
    // When the line does not fit, region 3 is given up and the room checked again before the
    // command fails.
    if (!text_.text_room(len + 1)) {
      text_.text_select(3);
      text_.text_clear();
      text_.text_select(4);
    }
    if (!text_.text_room(len + 1)) {
      text_.text_select(1);
      messages_.report_error("Edit error: ", "Text capacity exceeded");
      return -1;
    }
    text_.text_insert_line(buf, len);
    text_.text_next_line();
    text_.text_select(1);
    if (move) text_.text_delete_line();
    else text_.text_next_line();
  }
  text_.text_select(4);
  text_.text_goto_line(1);
  text_.text_select(1);
  text_.text_goto_line(target);
  return 1;
}

void BlockCommands::empty_block_store(int target, int n) {
  text_.text_goto_line(target);
  text_.text_next_line();
  char buf[TextBuffer::kMaxLine + 1];
  for (int i = 0; i < n; ++i) {
    text_.text_select(4);
    int len = editor_.read_text_line(buf);
    text_.text_delete_lines(1);
    text_.text_select(1);
    if (text_.text_insert_line(buf, len) < 0) break;
    text_.text_next_line();
  }
  text_.text_goto_line(target);
}

void BlockCommands::block_copy() {
  if (editor_.line_commit() < 0) return;
  if (!block_target_ok()) return;
  int n = marks_.last - marks_.first + 1;
  int target = 0;
  int L = text_.text_line_number();
  if (fill_block_store(false, target) > 0) {
    empty_block_store(target, n);
    // A copy inserted above the block pushes it down by n lines: 10..12 becomes 13..15.
    if (L < marks_.first) {
      marks_.first = marks_.last + 1;
      marks_.last += n;
    }
  }
  text_.text_select(4);
  text_.text_clear();
  text_.text_select(1);
  text_.text_goto_line(L);
  // The cursor goes to column 0, so the window goes back to the left edge
  // before anything is drawn.
  editor_.hoffset = 0;
  editor_.draw_rows(L + 1, editor_.cur_row + 1, kTextRows - editor_.cur_row);
  editor_.line_load();
  editor_.render_row(editor_.line, editor_.line_len, editor_.cur_row);
  editor_.show_rows(1, kTextRows, editor_.top_line());
  editor_.set_index(0);
  screen_.set_cursor(editor_.cur_row, 0);
  editor_.status_position();
}

void BlockCommands::block_move() {
  if (editor_.line_commit() < 0) return;
  if (!block_target_ok()) return;
  int n = marks_.last - marks_.first + 1;
  int target = 0;
  int filled = fill_block_store(true, target);
  // Lines already taken stay in the store; put them back below the target
  // even when the store ran out of room part way.
  int taken = 0;
  text_.text_select(4);
  taken = text_.text_line_count();
  text_.text_select(1);
  if (filled < 0) {
    // Put what was taken back where it came from.
    target = marks_.first - 1;
  }
  empty_block_store(target, taken);
  text_.text_select(4);
  text_.text_clear();
  text_.text_select(1);
  if (filled < 0) {
    text_.text_goto_line(target + 1);
    editor_.window_from(editor_.top_line());
    editor_.line_load();
    screen_.set_cursor(editor_.cur_row, 0);
    return;
  }
  marks_.first = target + 1;
  marks_.last = target + n;
  screen_.clear_message_line();
  int first = target + 1;
  text_.text_goto_line(first);
  int keep = editor_.index;
  editor_.hoffset = 0;
  int top = first < 24 ? 1 : first - 12;
  editor_.cur_row = first - top + 1;
  editor_.window_from(top);
  editor_.line_load();
  editor_.set_index(keep);
  editor_.cursor_place(editor_.cur_row);
  editor_.status_position();
}

}  // namespace kvn
