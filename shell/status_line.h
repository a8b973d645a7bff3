// The status fields of row 0: modified "*", the file name, line/lines,
// the column and I/O for insert or overwrite. They are written straight
// into video memory so that the cursor stays put; the column and modified
// fields are only redrawn when their value changed.
#pragma once
#include <string>

#include "editor/text_buffer.h"
#include "shell/screen.h"

namespace kvn {

class StatusLine {
 public:
  StatusLine(Screen& screen, const TextBuffer& text) : screen_(screen), text_(text) {}

  void status_line_field();           // line/lines of the program text
  void status_column(int column);     // 1-based display column
  void status_modified(bool force);
  void status_mode(bool insert);
  // Every field, the name cut to what fits ("[No File]" when empty).
  void status_full(const std::string& name, int column, bool insert);

 private:
  Screen& screen_;
  const TextBuffer& text_;
  int shown_col_ = -1;       // last column field value drawn
  int shown_modified_ = -1;  // last modified field value drawn
};

}  // namespace kvn
