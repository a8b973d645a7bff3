// Rows 1-23 are drawn from 256-column row images, so that sideways
// scrolling only changes which 80 columns are shown.
#include <algorithm>
#include <cstring>

#include "shell/line_editor.h"

namespace kvn {

// A tab only moves col on, over cells already blank: at col 3 with tab_width 8 it goes to 8. What
// passes column 256 is dropped.
void LineEditor::render_row(const char* chars, int len, int row) {
  uint8_t* img = images_[row - 1];
  std::memset(img, ' ', kImageWidth);
  int col = 0;
  for (int i = 0; i < len && col < kImageWidth; ++i) {
    if (chars[i] == 9) col = (col / tab_width + 1) * tab_width;
    else img[col++] = uint8_t(chars[i]);
  }
}

// Shows the images as they are, without reading the text. hoffset plus the screen width must stay
// within the 256 columns.
void LineEditor::show_rows(int first_row, int count, int first_line) {
  for (int i = 0; i < count; ++i) {
    int row = first_row + i;
    if (row < 1 || row > kTextRows) continue;
    uint8_t attr = marks_.contains(first_line + i) ? 15 : 7;
    screen_.write_cells(row, 0, images_[row - 1] + hoffset, screen_.last_col() + 1, attr);
  }
}

// Walks the text's current line through the rows and puts it back at the end. Rows past the last
// line find another line number and come out blank.
void LineEditor::draw_rows(int first_line, int first_row, int count) {
  if (count <= 0) return;
  screen_.scroll_rows_up(first_row, first_row + count - 1, 0);
  int here = text_.text_line_number();
  text_.text_goto_line(first_line);
  char buf[TextBuffer::kMaxLine + 1];
  for (int i = 0; i < count; ++i) {
    int len = 0;
    if (text_.text_line_number() == first_line + i) {
      len = std::min(text_.text_read_line(buf, TextBuffer::kMaxLine), TextBuffer::kMaxLine);
    }
    render_row(buf, len, first_row + i);
    if (!text_.text_at_end()) text_.text_next_line();
    else buf[0] = 0;
  }
  text_.text_goto_line(here);
  show_rows(first_row, count, first_line);
}

// Drawn from the edit line, so changes not yet committed show.
void LineEditor::draw_cursor_line() {
  render_row(line, line_len, cur_row);
  show_rows(cur_row, 1, text_.text_line_number());
  cursor_place(cur_row);
}

void LineEditor::images_down(int first_row, int last_row) {
  // Goes from the bottom up, so that each image is copied before it is overwritten. The screen
  // itself changes only with show_rows.
  for (int r = last_row; r > first_row; --r) std::memcpy(images_[r - 1], images_[r - 2], kImageWidth);
  std::memset(images_[first_row - 1], ' ', kImageWidth);
}

void LineEditor::images_up(int first_row, int last_row) {
  // Top down here, for the same reason.
  for (int r = first_row; r < last_row; ++r) std::memcpy(images_[r - 1], images_[r], kImageWidth);
  std::memset(images_[last_row - 1], ' ', kImageWidth);
}

void LineEditor::window_from(int top) { draw_rows(std::max(top, 1), 1, kTextRows); }

}  // namespace kvn
