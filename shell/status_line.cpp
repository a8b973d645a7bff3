/*
 * Draws the fields of row 0 at fixed columns, each cut or padded to its own width. Line numbers
 * and the modified mark come from region 1 of the text, while name, column and insert mode are
 * handed in. status_full draws them all, whatever the remembered values say.
 */
#include "shell/status_line.h"

namespace kvn {

namespace {
void put_field(Screen& s, int col, const std::string& text, int width, uint8_t attr) {
  std::string t = text.substr(0, size_t(width));
  t.append(size_t(width - int(t.size())), ' ');
  s.write_cells(0, col, reinterpret_cast<const uint8_t*>(t.data()), width, attr);
}
constexpr uint8_t kFieldAttr = 0x70;  // 0 on 7
}  // namespace

void StatusLine::status_line_field() {
  std::string t = std::to_string(text_.region(1).line) + "/" + std::to_string(text_.region(1).count);
  put_field(screen_, 62, t, 12, kFieldAttr);
}

void StatusLine::status_column(int c) {
  if (c == shown_col_) return;
  shown_col_ = c;
  put_field(screen_, 74, std::to_string(c), 3, kFieldAttr);
}

void StatusLine::status_modified(bool force) {
  int m = text_.modified(1) ? 1 : 0;
  if (!force && m == shown_modified_) return;
  shown_modified_ = m;
  put_field(screen_, 30, m ? "*" : " ", 1, kFieldAttr);
}

void StatusLine::status_mode(bool insert) { put_field(screen_, 78, insert ? "I" : "O", 1, kFieldAttr); }

void StatusLine::status_full(const std::string& name, int column, bool insert) {
  status_line_field();
  status_modified(true);
  // -1 equals no column from 1 up, so status_column is sure to draw.
  shown_col_ = -1;
  status_column(column);
  std::string shown;
  if (name.empty()) {
    shown = "[No File]";
  } else if (name.size() <= 30) {
    shown = name;
  } else {
    // A long name without a separator keeps its end; a file name still over 30 characters keeps
    // its start, cut by put_field.
    size_t sep = name.find_last_of("\\/");
    shown = sep != std::string::npos ? name.substr(sep + 1) : name.substr(name.size() - 30);
  }
  put_field(screen_, 31, shown, 30, kFieldAttr);
  status_mode(insert);
}

}  // namespace kvn
