// The text screen: colours, cursor, character and string output, boxes,
// scrolling, and the window stack that saves rectangles into the text
// memory's free space.
#pragma once
#include <cstdint>
#include <string>

#include "editor/text_buffer.h"
#include "shell/platform.h"

namespace kvn {

class Screen {
 public:
  static constexpr uint16_t kWindowMagic = 0x717A;
  static constexpr int kMaxLevels = 5;

  Screen(Platform& pc, TextBuffer& text) : pc_(pc), mem_(pc.memory()), text_(text) {}

  void screen_init();
  void set_colour(int fg, int bg);
  void set_foreground(int fg) { set_colour(fg, bg_); }
  void set_background(int bg) { set_colour(fg_, bg); }
  void set_cursor(int row, int col);
  void put_char(uint8_t ch);
  void newline();
  void put_string(const std::string& s);
  void put_at(int row, int col, uint8_t ch);
  void scroll_rect(int top, int left, int bottom, int right, int n);
  void scroll_rows_up(int first, int last, int n);
  void scroll_rows_down(int first, int last, int n);
  void draw_box(int style, int top, int left, int bottom, int right);
  void hide_cursor() { set_cursor(last_row_, last_col_ + 6); }
  void clear_screen();
  void clear_to_eol();
  void put_number(long value, int width);
  void put_number_right(long value, int width);
  void put_blanks(int n);
  void speaker(uint16_t divisor);
  void clear_message_line();

  // Window stack. openwin returns false (and changes nothing) when the free
  // space cannot hold the record.
  bool openwin(int top, int left, int bottom, int right);
  void closewin(bool pop);
  bool openwin_full() { return openwin(0, 0, 24, 79); }
  // Scratch memory on the stack; 0 when there is no room.
  uint32_t win_reserve(uint32_t n);
  void win_release();
  uint32_t win_next() const;
  void win_reset() { levels_ = 0; }
  int win_levels() const { return levels_; }

  // Direct cell access (video memory) for row drawing and for tests.
  uint32_t cell_address(int row, int col) const {
    return (uint32_t(video_seg_) << 4) + uint32_t(row * (last_col_ + 1) + col) * 2;
  }
  void write_cells(int row, int col, const uint8_t* chars, int n, uint8_t attr);
  uint8_t char_at(int row, int col) const { return mem_.read8(cell_address(row, col)); }
  uint8_t attr_at(int row, int col) const { return mem_.read8(cell_address(row, col) + 1); }

  int row() const { return row_; }
  int col() const { return col_; }
  int last_col() const { return last_col_; }
  int last_row() const { return last_row_; }
  uint8_t attribute() const { return attr_; }
  int foreground() const { return fg_; }
  int background() const { return bg_; }
  bool mono = false;
  uint16_t video_segment() const { return video_seg_; }

  // The scroll window used by put_char and newline.
  int win_top = 0, win_left = 0, win_bottom = 24, win_right = 79;

 private:
  Platform& pc_;
  Memory& mem_;
  TextBuffer& text_;
  int last_col_ = 79, last_row_ = 24;
  uint16_t video_seg_ = 0xB800;
  int row_ = 0, col_ = 0;
  int fg_ = 7, bg_ = 0;
  uint8_t attr_ = 7;
  uint32_t level_pos_[kMaxLevels + 1] = {};  // linear address where each level's next record begins
  int levels_ = 0;
};

}  // namespace kvn
