// Status fields on row 0 and the message-line helpers. The fields are
// written straight into video memory so that the cursor stays put.
#include <algorithm>

#include "shell/environment.h"

namespace kvn {

namespace {
// Cuts or pads text to exactly width cells, so a shorter value wipes out a longer one: "3/40" in
// 12 cells gets 8 blanks.
void put_field(Screen& s, int col, const std::string& text, int width, uint8_t attr) {
  std::string t = text.substr(0, size_t(width));
  t.append(size_t(width - int(t.size())), ' ');
  s.write_cells(0, col, reinterpret_cast<const uint8_t*>(t.data()), width, attr);
}
constexpr uint8_t kFieldAttr = 0x70;  // 0 on 7
}  // namespace

void Environment::status_line_field() {
  std::string t = std::to_string(text.region(1).line) + "/" + std::to_string(text.region(1).count);
  put_field(screen, 62, t, 12, kFieldAttr);
}

// Draws only when the number, counted from 1, differs from the one drawn last.
void Environment::status_column() {
  int c = display_column(index) + 1;
  if (c == shown_col_) return;
  shown_col_ = c;
  put_field(screen, 74, std::to_string(c), 3, kFieldAttr);
}

void Environment::status_position() {
  status_column();
  status_line_field();
}

void Environment::status_modified(bool force) {
  int m = text.modified(1) ? 1 : 0;
  if (!force && m == shown_modified_) return;
  shown_modified_ = m;
  put_field(screen, 30, m ? "*" : " ", 1, kFieldAttr);
}

void Environment::status_mode() { put_field(screen, 78, insert_mode ? "I" : "O", 1, kFieldAttr); }

void Environment::status_full(const std::string& name) {
  status_line_field();
  status_modified(true);
  // No column has this number, so the field is drawn again whatever was shown last.
  shown_col_ = -1;
  status_column();
  std::string shown;
  if (name.empty()) {
    shown = "[No File]";
  } else if (name.size() <= 30) {
    shown = name;
  } else {
    // Only the part behind the last separator is shown: a 36-character path ending in \MAIN.BAS
    // becomes MAIN.BAS. Without a separator the last 30 characters stay.
    size_t sep = name.find_last_of("\\/");
    shown = sep != std::string::npos ? name.substr(sep + 1) : name.substr(name.size() - 30);
  }
  put_field(screen, 31, shown, 30, kFieldAttr);
  status_mode();
}

// Puts the cursor back where it was, but the colour ends as 7 on 0 whatever it was before.
void Environment::show_message(const std::string& msg) {
  save_cursor();
  int row = saved_row_, col = saved_col_;
  screen.clear_message_line();
  screen.set_colour(0, 7);
  screen.put_string(msg);
  screen.set_colour(7, 0);
  screen.set_cursor(row, col);
}

// Unlike show_message, leaves the cursor behind the text; a caller that needs the old place must
// restore it.
void Environment::message_inverse(const std::string& msg) {
  screen.clear_message_line();
  screen.set_colour(0, 7);
  screen.put_string(msg);
  screen.set_colour(7, 0);
}

// Waits for a key and drops it; the message stays on the line afterwards.
void Environment::report_error(const std::string& a, const std::string& b) {
  int row = screen.row(), col = screen.col();
  screen.clear_message_line();
  screen.put_string(a);
  screen.put_string(b);
  getkey();
  screen.set_cursor(row, col);
}

}  // namespace kvn
