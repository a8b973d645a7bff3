// Draws the virtual PC's text screen on an ANSI terminal, sending only the
// cells that changed since the last frame it drew.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pc/console/front_end.h"

namespace kvn {

class ScreenRenderer {
 public:
  // Appends to OUT the bytes that bring the terminal from the last frame to
  // SCREEN: cell changes, then the cursor. Nothing when nothing changed.
  void render(const ScreenView& screen, std::string& out);
  // The terminal's contents are unknown (first frame, resize, resume): the
  // next render clears and draws everything.
  void invalidate() { valid_ = false; }

  // The SGR sequence for one attribute byte (colour or monochrome).
  static std::string sgr(uint8_t attr, bool mono);

 private:
  void move_to(int row, int col, std::string& out);

  bool valid_ = false;
  std::vector<uint8_t> last_;  // cells of the last frame drawn
  int rows_ = 0, cols_ = 0;
  bool mono_ = false;
  int pen_ = -1;                   // attribute the terminal draws with now
  int at_row_ = -1, at_col_ = -1;  // where the terminal cursor is, -1 unknown
  int cursor_row_ = -1, cursor_col_ = -1;
  int cursor_shown_ = -1;          // -1 unknown, 0 hidden, 1 shown
};

}  // namespace kvn
