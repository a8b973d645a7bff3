/*
 * Compares the screen with a copy of the last frame and emits ANSI sequences for the cells that
 * differ. The copy, the current attribute and the terminal's cursor position persist between
 * calls, so a run of neighbouring cells in one attribute needs one move and one colour change.
 * That bookkeeping holds only if the caller sends the bytes in order and calls invalidate() when
 * something else has changed the terminal.
 */
#include "pc/console/screen_renderer.h"

#include <cstring>

#include "pc/console/cp437.h"

namespace kvn {
namespace {

// The PC's colour numbers (blue = 1, red = 4) as ANSI colour numbers
// (red = 1, blue = 4).
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Monochrome attributes with neither foreground nor background show nothing.
bool invisible(uint8_t attr, bool mono) { return mono && (attr & 0x77) == 0; }

// N must not be negative. Digits come out lowest first and are then reversed; the do-while makes 0
// print as "0".
void append_number(std::string& out, int n) {
  char buf[12];
  int len = 0;
  do {
    buf[len++] = char('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (len > 0) out += buf[--len];
}

}  // namespace

// Starts with a reset, so the result does not depend on the attribute before it. Colour 0x1E has
// foreground 14 and background 1 and gives ESC[0;93;44m. In monochrome, foreground 1 means
// underline and background 7 with foreground 0 means reverse.
std::string ScreenRenderer::sgr(uint8_t attr, bool mono) {
  std::string s = "\x1b[0";
  if (mono) {
    int fg = attr & 7, bg = (attr >> 4) & 7;
    if (bg == 7 && fg == 0) {
      s += ";7";
    } else if (!invisible(attr, mono)) {
      if (fg == 1) s += ";4";
      if (attr & 8) s += ";1";
    }
    if ((attr & 0x80) && !invisible(attr, mono)) s += ";5";
  } else {
    if (attr & 0x80) s += ";5";
    int fg = attr & 15;
    s += ';';
    append_number(s, (fg & 8 ? 90 : 30) + kAnsi[fg & 7]);
    s += ';';
    append_number(s, 40 + kAnsi[(attr >> 4) & 7]);
  }
  s += 'm';
  return s;
}

// Rows and columns count from 0 here but from 1 in the sequence. An unknown position of -1 matches
// no cell, so it forces a move.
void ScreenRenderer::move_to(int row, int col, std::string& out) {
  if (row == at_row_ && col == at_col_) return;
  out += "\x1b[";
  append_number(out, row + 1);
  out += ';';
  append_number(out, col + 1);
  out += 'H';
  at_row_ = row;
  at_col_ = col;
}

void ScreenRenderer::render(const ScreenView& s, std::string& out) {
  const size_t row_bytes = size_t(s.cols) * 2;
  // A change of mono needs a full redraw because the same attribute byte then looks different.
  bool full = !valid_ || s.rows != rows_ || s.cols != cols_ || s.mono != mono_;
  if (full) {
    out += "\x1b[0m\x1b[H\x1b[2J";
    rows_ = s.rows;
    cols_ = s.cols;
    mono_ = s.mono;
    // The zeros are only filler: a full redraw skips the comparisons below, as a real cell could
    // also be 0, 0.
    last_.assign(size_t(s.rows) * row_bytes, 0);
    pen_ = -1;
    at_row_ = at_col_ = 0;
    cursor_row_ = cursor_col_ = -1;
    cursor_shown_ = -1;
    valid_ = true;
  }
  bool drew = false;
  for (int r = 0; r < s.rows; ++r) {
    const uint8_t* now = s.cells + r * row_bytes;
    uint8_t* was = last_.data() + r * row_bytes;
    if (!full && std::memcmp(now, was, row_bytes) == 0) continue;
    for (int c = 0; c < s.cols; ++c) {
      uint8_t ch = now[c * 2], attr = now[c * 2 + 1];
      if (!full && ch == was[c * 2] && attr == was[c * 2 + 1]) continue;
      if (!drew && cursor_shown_ != 0) {
        out += "\x1b[?25l";  // no cursor flying over the screen as it is drawn
        cursor_shown_ = 0;
      }
      drew = true;
      move_to(r, c, out);
      if (attr != pen_) {
        out += sgr(attr, s.mono);
        pen_ = attr;
      }
      // Character 0 has to go out as a space to fill its cell, and invisible monochrome text is
      // blanked here because sgr() has no code for it.
      if (ch == 0 || invisible(attr, s.mono))
        out += ' ';
      else
        out += cp437_to_utf8(ch);
      was[c * 2] = ch;
      was[c * 2 + 1] = attr;
      // Without auto-wrap the terminal stays in the last column; where it
      // stands after that is not worth betting on.
      if (++at_col_ >= s.cols) at_row_ = at_col_ = -1;
    }
  }
  bool visible = s.cursor_visible && s.cursor_row >= 0 && s.cursor_row < s.rows &&
                 s.cursor_col >= 0 && s.cursor_col < s.cols;
  if (visible) {
    // Drawing moves the terminal's cursor, so it must be put back after a draw even when the
    // program's cursor stayed put.
    if (drew || s.cursor_row != cursor_row_ || s.cursor_col != cursor_col_) {
      move_to(s.cursor_row, s.cursor_col, out);
      cursor_row_ = s.cursor_row;
      cursor_col_ = s.cursor_col;
    }
    if (cursor_shown_ != 1) {
      out += "\x1b[?25h";
      cursor_shown_ = 1;
    }
  } else if (cursor_shown_ != 0) {
    out += "\x1b[?25l";
    cursor_shown_ = 0;
  }
}

}  // namespace kvn
