// The line editor and the text window. The cursor line lives in a buffer
// while it is typed on and goes back into the text (commit) whenever the
// cursor leaves it; rows 1-23 are drawn from 256-column row images, so
// that sideways scrolling only changes which 80 columns are shown.
//
// Operations that can be refused return 1 or -1; a refusal has already
// put its message on the message line.
#pragma once
#include <cstdint>
#include <string>

#include "editor/text_buffer.h"
#include "shell/block_marks.h"
#include "shell/message_line.h"
#include "shell/screen.h"
#include "shell/status_line.h"

namespace kvn {

class LineEditor {
 public:
  static constexpr int kTextRows = 23;
  static constexpr int kImageWidth = 256;
  static constexpr int kMaxHOffset = 176;

  LineEditor(TextBuffer& text, Screen& screen, StatusLine& status, MessageLine& messages,
             BlockMarks& marks)
      : text_(text), screen_(screen), status_(status), messages_(messages), marks_(marks) {}
  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;

  // ---- the line buffer
  void line_load();
  int line_commit();
  void cursor_place(int row);  // row < 0: the cursor line's row
  void set_hscroll(int offset);
  void set_index(int n);
  // Shows line `line` with the cursor at `index`; the window moves only
  // when the line is not in the window whose top line is `top`.
  void goto_line_col(int line, int index, int top);
  int display_column(int index) const;
  int read_text_line(char* buf);  // at most 255 characters of the text's current line

  // ---- editing commands
  void type_char(uint8_t ch);
  void cmd_enter();
  void cmd_backspace();
  void cmd_delete();
  void cmd_delete_line();
  void cmd_undelete();
  void cmd_up();
  void cmd_down();
  void cmd_left();
  void cmd_right();
  void cmd_word_left();
  void cmd_word_right();
  void cmd_insert_line();
  void cmd_insert_line_below();
  void cmd_page_up();
  void cmd_page_down();
  void cmd_top();
  void cmd_bottom();
  void cmd_line_start();
  void cmd_line_end();
  void cmd_insert_mode();

  // ---- the text window
  void render_row(const char* line, int len, int row);
  void show_rows(int first_row, int count, int first_line);
  void draw_rows(int first_line, int first_row, int count);
  void draw_cursor_line();
  void images_down(int first_row, int last_row);
  void images_up(int first_row, int last_row);
  void window_from(int top);  // redraw rows 1-23 from line `top`
  int top_line() const { return text_.text_line_number() - cur_row + 1; }

  // ---- the status fields that follow the cursor
  void status_position();  // column and line/lines
  void status_column();
  void status_mode() { status_.status_mode(insert_mode); }
  void status_full(const std::string& name) { status_.status_full(name, display_column(index) + 1, insert_mode); }

  // ---- state (read by the other commands, the compile driver and tests)
  char line[TextBuffer::kMaxLine + 1] = {};
  int line_len = 0;
  int index = 0;
  bool line_dirty = false;
  int wanted_index = 0;
  int hoffset = 0;
  int cur_row = 1;  // screen row of the current line
  bool insert_mode = true;
  int tab_width = 8;

 private:
  void undelete_store(const char* chars, int len);
  void marks_for_new_line(int n);
  void show_page(int new_top, int new_line);

  TextBuffer& text_;
  Screen& screen_;
  StatusLine& status_;
  MessageLine& messages_;
  BlockMarks& marks_;
  uint8_t images_[kTextRows][kImageWidth] = {};
};

}  // namespace kvn
