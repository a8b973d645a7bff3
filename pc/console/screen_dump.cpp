#include "pc/console/screen_dump.h"

#include <cstdio>

#include "pc/console/cp437.h"

namespace kvn {
namespace {

// dosbox-run strips with Python's rstrip(), which takes every Unicode blank:
// of code page 437 that is the space and 255, the no-break space.
bool is_blank(uint8_t c) { return c == 0x20 || c == 0xFF; }

}  // namespace

std::string screen_text(const ScreenView& s) {
  std::string text;
  size_t kept = 0;  // length of TEXT up to the last row with something on it
  for (int r = 0; r < s.rows; ++r) {
    const uint8_t* row = s.cells + size_t(r) * s.cols * 2;
    int end = s.cols;
    while (end > 0 && is_blank(row[(end - 1) * 2])) --end;
    if (r > 0) text += '\n';
    for (int c = 0; c < end; ++c) text += cp437_to_utf8(row[c * 2]);
    if (end > 0) kept = text.size();
  }
  text.resize(kept);
  text += '\n';
  return text;
}

std::string screen_attrs_hex(const ScreenView& s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(size_t(s.rows) * s.cols * 3);
  for (int r = 0; r < s.rows; ++r) {
    for (int c = 0; c < s.cols; ++c) {
      uint8_t a = s.cells[(size_t(r) * s.cols + c) * 2 + 1];
      if (c > 0) out += ' ';
      out += kHex[a >> 4];
      out += kHex[a & 15];
    }
    out += '\n';
  }
  return out;
}

ScreenCopy ScreenCopy::of(const ScreenView& s) {
  ScreenCopy c;
  c.cells.assign(s.cells, s.cells + size_t(s.rows) * s.cols * 2);
  c.rows = s.rows;
  c.cols = s.cols;
  c.cursor_row = s.cursor_row;
  c.cursor_col = s.cursor_col;
  c.cursor_visible = s.cursor_visible;
  c.mono = s.mono;
  return c;
}

ScreenView ScreenCopy::view() const {
  return ScreenView{cells.data(), rows, cols, cursor_row, cursor_col, cursor_visible, mono};
}

std::string ScreenCopy::row_text(int row) const {
  std::string t;
  for (int c = 0; c < cols; ++c) t += cp437_to_utf8(char_at(row, c));
  return t;
}

}  // namespace kvn
