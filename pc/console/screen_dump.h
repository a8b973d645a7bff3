// The final-screen formats of kvnrun, byte for byte those of dosbox-run.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pc/console/front_end.h"

namespace kvn {

// Each row as UTF-8 (code page 437), trailing blanks (characters 32 and 255)
// removed, rows joined by newlines, trailing empty rows dropped, one final
// newline.
std::string screen_text(const ScreenView& screen);

// One line per row: the attribute bytes as two upper-case hex digits,
// separated by single blanks.
std::string screen_attrs_hex(const ScreenView& screen);

// A screen kept after the memory it was read from has changed or gone.
struct ScreenCopy {
  std::vector<uint8_t> cells;
  int rows = 0, cols = 0;
  int cursor_row = 0, cursor_col = 0;
  bool cursor_visible = false;
  bool mono = false;

  static ScreenCopy of(const ScreenView& screen);
  ScreenView view() const;
  bool empty() const { return cells.empty(); }
  uint8_t char_at(int row, int col) const { return cells[(row * cols + col) * 2]; }
  uint8_t attr_at(int row, int col) const { return cells[(row * cols + col) * 2 + 1]; }
  // The text of one row as UTF-8, trailing blanks kept.
  std::string row_text(int row) const;
};

}  // namespace kvn
