/*
 * Draws text by two routes that share the cursor position and the colour byte attr_. put_char goes
 * through the BIOS and wraps and scrolls within the win_ bounds; put_string writes straight into
 * video memory, ignores those bounds and is clipped at the row's end. screen_init has to come
 * first, since the column count and video segment it finds steer the cell addresses. Windows are
 * saved as records on a stack in the text buffer's free space, and the last one opened is the
 * first to be closed.
 */
#include "shell/screen.h"

#include <algorithm>

namespace kvn {

void Screen::screen_init() {
  last_col_ = pc_.video_columns() - 1;
  pc_.video_select_page(0);
  win_top = 0;
  win_left = 0;
  win_bottom = last_row_;
  win_right = last_col_;
  scroll_rect(0, 0, last_row_, last_col_, 0);
  // Bits 4-5 both set: the machine came up in 80x25 monochrome.
  bool mono_adapter = (pc_.equipment_word() & 0x30) == 0x30;
  mono = mono_adapter;
  video_seg_ = mono_adapter ? 0xB000 : 0xB800;
}

// Wraps both values into range, negative ones too; a foreground above 15 sets bit 7, the blink
// bit. 20 on 1 gives 0x80 + 0x10 + 4 = 0x94.
void Screen::set_colour(int fg, int bg) {
  fg_ = ((fg % 32) + 32) % 32;
  bg_ = ((bg % 8) + 8) % 8;
  attr_ = uint8_t((fg_ > 15 ? 0x80 : 0) + bg_ * 16 + (fg_ % 16));
}

void Screen::set_cursor(int row, int col) {
  row_ = row;
  col_ = col;
  pc_.video_set_cursor(row, col);
}

void Screen::put_char(uint8_t ch) {
  if (ch == 8) {
    if (col_ > win_left) set_cursor(row_, col_ - 1);
    else if (row_ > win_top) set_cursor(row_ - 1, win_right);
    return;
  }
  if (ch == 9) {
    int stop = (col_ / 8 + 1) * 8;
    // From column 70 a tab runs to 72; from 72 the stop would be 80, past a right edge of 79, so
    // nothing happens.
    if (stop > win_right) return;
    while (col_ < stop) put_char(' ');
    return;
  }
  pc_.video_write_char(ch, attr_, 1);
  if (col_ < win_right) {
    set_cursor(row_, col_ + 1);
  } else if (row_ < win_bottom) {
    set_cursor(row_ + 1, win_left);
  } else {
    scroll_rect(win_top, win_left, win_bottom, win_right, 1);
    set_cursor(win_bottom, win_left);
  }
}

void Screen::newline() {
  if (row_ >= win_bottom) {
    scroll_rect(win_top, win_left, win_bottom, win_right, 1);
    set_cursor(win_bottom, win_left);
  } else {
    set_cursor(row_ + 1, win_left);
  }
}

void Screen::write_cells(int row, int col, const uint8_t* chars, int n, uint8_t attr) {
  // Clipped to the row: nothing ever wraps into the next one.
  n = std::min(n, last_col_ + 1 - col);
  uint32_t a = cell_address(row, col);
  for (int i = 0; i < n; ++i) {
    mem_.write8(a + uint32_t(i) * 2, chars[i]);
    mem_.write8(a + uint32_t(i) * 2 + 1, attr);
  }
}

void Screen::put_string(const std::string& s) {
  if (s.empty()) return;
  if (row_ <= last_row_ && col_ <= last_col_)
    write_cells(row_, col_, reinterpret_cast<const uint8_t*>(s.data()), int(s.size()), attr_);
  // The cursor moves by the full length even when the text was clipped, so it can stand beyond the
  // last column; a further put_string then draws nothing.
  set_cursor(row_, col_ + int(s.size()));
}

// Leaves the cursor on the cell it wrote, so draw_box can fill even the bottom right corner
// without a scroll.
void Screen::put_at(int row, int col, uint8_t ch) {
  set_cursor(row, col);
  pc_.video_write_char(ch, attr_, 1);
}

void Screen::scroll_rect(int top, int left, int bottom, int right, int n) {
  pc_.video_scroll(n, attr_, top, left, bottom, right);
}

void Screen::scroll_rows_up(int first, int last, int n) {
  pc_.video_scroll(n, 7, first, 0, last, last_col_);
}

void Screen::scroll_rows_down(int first, int last, int n) {
  pc_.video_scroll(-n, 7, first, 0, last, last_col_);
}

void Screen::draw_box(int style, int top, int left, int bottom, int right) {
  bool single = style == 1;
  uint8_t h = single ? 196 : 205, v = single ? 179 : 186;
  for (int c = left + 1; c < right; ++c) {
    put_at(top, c, h);
    put_at(bottom, c, h);
  }
  for (int r = top + 1; r < bottom; ++r) {
    put_at(r, left, v);
    put_at(r, right, v);
  }
  put_at(top, left, single ? 218 : 201);
  put_at(top, right, single ? 191 : 187);
  put_at(bottom, left, single ? 192 : 200);
  put_at(bottom, right, single ? 217 : 188);
}

void Screen::clear_screen() {
  pc_.video_scroll(0, 7, 0, 0, last_row_, last_col_);
  hide_cursor();
}

void Screen::clear_to_eol() {
  if (col_ <= last_col_) scroll_rect(row_, col_, row_, last_col_, 0);
}

void Screen::put_number(long value, int width) {
  std::string s = std::to_string(value);
  put_string(s);
  if (int(s.size()) < width) put_blanks(width - int(s.size()));
}

void Screen::put_number_right(long value, int width) {
  std::string s = std::to_string(value);
  if (int(s.size()) < width) put_blanks(width - int(s.size()));
  put_string(s);
}

void Screen::put_blanks(int n) {
  for (int i = 0; i < n; ++i) put_char(' ');
}

void Screen::speaker(uint16_t divisor) {
  uint8_t b = pc_.port_in(0x61);
  if (divisor) {
    // Timer 2 takes its divisor low byte first, then high, and bits 0 and 1 of port 61h switch it
    // through to the speaker. The timer runs at about 1.193 MHz, so 1193 gives roughly 1000 Hz.
    pc_.port_out(0x43, 0xB6);
    pc_.port_out(0x42, uint8_t(divisor));
    pc_.port_out(0x42, uint8_t(divisor >> 8));
    pc_.port_out(0x61, b | 3);
  } else {
    pc_.port_out(0x61, b & ~3);
  }
}

void Screen::clear_message_line() {
  scroll_rect(last_row_, 0, last_row_, last_col_, 0);
  set_cursor(last_row_, 0);
}

uint32_t Screen::win_next() const {
  return levels_ ? level_pos_[levels_] : text_.linear(text_.text_free_start());
}

// level_pos_[levels_] is where the next record begins, so a reservation stores its end there and a
// release only steps the count down. The base is taken afresh from the text buffer whenever the
// stack is empty.
uint32_t Screen::win_reserve(uint32_t n) {
  uint32_t at = win_next();
  if (levels_ >= kMaxLevels || at + n > text_.linear(text_.text_capacity_end())) return 0;
  if (levels_ == 0) level_pos_[0] = at;
  ++levels_;
  level_pos_[levels_] = at + n;
  text_.code_invalid = true;
  return at;
}

void Screen::win_release() {
  if (levels_ > 0) --levels_;
}

bool Screen::openwin(int top, int left, int bottom, int right) {
  int w = right - left + 1, h = bottom - top + 1;
  // Ten header bytes and one word per cell: a row of 80 takes 170 bytes, a full 80x25 screen 4010.
  uint32_t size = 10 + uint32_t(w * h) * 2;
  uint32_t at = win_reserve(size);
  if (!at) return false;
  mem_.write16(at, kWindowMagic);
  mem_.write16(at + 2, uint16_t(top));
  mem_.write16(at + 4, uint16_t(left));
  mem_.write16(at + 6, uint16_t(bottom));
  mem_.write16(at + 8, uint16_t(right));
  uint32_t p = at + 10;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c, p += 2) mem_.write16(p, mem_.read16(cell_address(r, c)));
  scroll_rect(top, left, bottom, right, 0);
  return true;
}

void Screen::closewin(bool pop) {
  if (levels_ == 0) {
    put_string("closewin() err: no window open");
    return;
  }
  uint32_t at = level_pos_[levels_ - 1];
  // Popped before the checks, so a damaged record still leaves the stack. With pop false the
  // record stays and its space remains claimed.
  if (pop) --levels_;
  if (mem_.read16(at) != kWindowMagic) {
    put_string("closewin() err: Bad mem id");
    return;
  }
  int top = mem_.read16(at + 2), left = mem_.read16(at + 4);
  int bottom = mem_.read16(at + 6), right = mem_.read16(at + 8);
  // The record lies in memory a running program can reach; a rectangle
  // that cannot be on the screen is treated like a damaged record.
  if (top > bottom || left > right || bottom > last_row_ || right > last_col_) {
    put_string("closewin() err: Bad mem id");
    return;
  }
  uint32_t p = at + 10;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c, p += 2) mem_.write16(cell_address(r, c), mem_.read16(p));
}

}  // namespace kvn
