// The BIOS video services of the text modes: 80x25 colour (mode 3, eight
// pages at B800h) and monochrome (mode 7, one page at B000h). All state is in
// the BIOS data area and in video memory, where programs look for it too.
#pragma once
#include <cstdint>

#include "pc/console/front_end.h"
#include "pc/memory.h"

namespace kvn {

class BiosVideo {
 public:
  static constexpr int kRows = 25, kCols = 80;
  static constexpr uint16_t kPageBytes = 0x1000;

  explicit BiosVideo(Memory& memory) : mem_(memory) {}

  // Modes 3 and 7 (2 is taken as 3); bit 7 keeps video memory as it is.
  // Returns false, changing nothing, for a mode the machine has not.
  bool set_mode(uint8_t mode);
  uint8_t mode() const;
  bool mono() const { return mode() == 7; }
  uint16_t segment() const { return mono() ? 0xB000 : 0xB800; }
  int pages() const { return mono() ? 1 : 8; }

  uint8_t active_page() const;
  bool select_page(uint8_t page);  // false: no such page in this mode

  void set_cursor_shape(uint8_t start, uint8_t end);
  uint16_t cursor_shape() const;  // start line high, end line low
  void set_cursor(uint8_t page, uint8_t row, uint8_t col);
  uint8_t cursor_row(uint8_t page) const;
  uint8_t cursor_col(uint8_t page) const;

  // Scrolls the window (rows top..bottom, columns left..right, clamped to the
  // screen) of `page` by `lines` (up when positive, down when
  // negative; 0 or more than the window's height clears it). New lines are
  // blanks in `attr`.
  void scroll(uint8_t page, int lines, int top, int left, int bottom, int right, uint8_t attr);

  uint16_t read_cell(uint8_t page) const;  // attribute high, character low, at the cursor
  // `count` cells from the cursor on, the cursor staying where it is; they
  // never run past the end of the page. attr < 0 keeps each cell's attribute.
  void write_cells(uint8_t page, uint8_t ch, int attr, uint16_t count);
  // Teletype output: BEL, BS, LF and CR act, everything else is shown; the
  // page scrolls at the bottom, the new line in attribute 07h. Returns true
  // for BEL (the caller rings).
  bool teletype(uint8_t page, uint8_t ch) { return put(page, ch, -1); }
  // The same, with attribute `attr` for a shown character (< 0: keep).
  bool put(uint8_t page, uint8_t ch, int attr);

  // The active page, as the terminal shows it.
  ScreenView view() const;
  // The start of video memory whatever page is active: the screen that the
  // final dump of a run reports, as dosbox-run's wrapper copies it.
  ScreenView dump_view() const;

 private:
  uint32_t page_base(uint8_t page) const;
  uint32_t cell(uint8_t page, int row, int col) const;

  Memory& mem_;
};

}  // namespace kvn
