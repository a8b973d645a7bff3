/*
 * Text-mode screen services that keep their state in the machine's memory: mode, active page,
 * cursors and cursor shape in the BIOS data area, and two-byte cells of character and attribute in
 * video memory. put() is the teletype path: it writes at the page's cursor through write_cells(),
 * moves the cursor and scrolls when it leaves the last row. view() gathers the same state for
 * whoever draws the screen.
 */
#include "pc/video.h"

#include <algorithm>
#include <cstring>

#include "pc/bios_data.h"

namespace kvn {

namespace {
// The low byte, 20h, is the space and comes first in memory; 07h is its attribute.
constexpr uint16_t kBlank = 0x0720;
}

bool BiosVideo::set_mode(uint8_t mode) {
  // Bit 7 asks for video memory to be left as it is: 83h sets mode 3 without the clearing below.
  bool keep = (mode & 0x80) != 0;
  mode &= 0x7F;
  if (mode == 2) mode = 3;
  // Refused before the first write, so a failed call leaves the old mode whole.
  if (mode != 3 && mode != 7) return false;
  mem_.write8(bda::addr(bda::kVideoMode), mode);
  mem_.write16(bda::addr(bda::kColumns), kCols);
  mem_.write16(bda::addr(bda::kPageSize), kPageBytes);
  mem_.write16(bda::addr(bda::kPageOffset), 0);
  mem_.write8(bda::addr(bda::kActivePage), 0);
  mem_.write16(bda::addr(bda::kCrtPort), mode == 7 ? 0x3B4 : 0x3D4);
  mem_.write8(bda::addr(bda::kModeControl), 0x29);
  mem_.write8(bda::addr(bda::kRowsLess1), kRows - 1);
  for (int p = 0; p < 8; ++p) mem_.write16(bda::addr(uint16_t(bda::kCursorPos + 2 * p)), 0);
  if (mode == 7)
    set_cursor_shape(0x0B, 0x0C);
  else
    set_cursor_shape(0x06, 0x07);
  if (!keep) {
    uint32_t base = uint32_t(segment()) << 4;
    uint32_t words = uint32_t(pages()) * kPageBytes / 2;
    for (uint32_t i = 0; i < words; ++i) mem_.write16(base + 2 * i, kBlank);
  }
  return true;
}

uint8_t BiosVideo::mode() const { return mem_.read8(bda::addr(bda::kVideoMode)); }

uint8_t BiosVideo::active_page() const {
  uint8_t p = mem_.read8(bda::addr(bda::kActivePage));
  // A program can write this byte itself; a page out of range counts as page 0.
  return p < pages() ? p : 0;
}

bool BiosVideo::select_page(uint8_t page) {
  if (page >= pages()) return false;
  mem_.write8(bda::addr(bda::kActivePage), page);
  mem_.write16(bda::addr(bda::kPageOffset), uint16_t(page * kPageBytes));
  return true;
}

void BiosVideo::set_cursor_shape(uint8_t start, uint8_t end) {
  // The end line is the low byte, so start 6 and end 7 read back as 0607h.
  mem_.write8(bda::addr(bda::kCursorShape), end);
  mem_.write8(bda::addr(bda::kCursorShape + 1), start);
}

uint16_t BiosVideo::cursor_shape() const { return mem_.read16(bda::addr(bda::kCursorShape)); }

void BiosVideo::set_cursor(uint8_t page, uint8_t row, uint8_t col) {
  // Column in the low byte, row in the high one. The mask keeps the write within the eight cursor
  // words: page 9 uses slot 1.
  mem_.write8(bda::addr(uint16_t(bda::kCursorPos + 2 * (page & 7))), col);
  mem_.write8(bda::addr(uint16_t(bda::kCursorPos + 2 * (page & 7) + 1)), row);
}

uint8_t BiosVideo::cursor_row(uint8_t page) const {
  return mem_.read8(bda::addr(uint16_t(bda::kCursorPos + 2 * (page & 7) + 1)));
}

uint8_t BiosVideo::cursor_col(uint8_t page) const {
  return mem_.read8(bda::addr(uint16_t(bda::kCursorPos + 2 * (page & 7))));
}

uint32_t BiosVideo::page_base(uint8_t page) const {
  if (page >= pages()) page = 0;
  return (uint32_t(segment()) << 4) + uint32_t(page) * kPageBytes;
}

uint32_t BiosVideo::cell(uint8_t page, int row, int col) const {
  return page_base(page) + uint32_t(row * kCols + col) * 2;
}

void BiosVideo::scroll(uint8_t page, int lines, int top, int left, int bottom, int right, uint8_t attr) {
  bottom = std::min(bottom, kRows - 1);
  right = std::min(right, kCols - 1);
  // A top or left edge beyond the screen also ends here, since bottom and right are clipped first.
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  int n = lines < 0 ? -lines : lines;
  // Zero lines, or more than the window has, blank it all: with n equal to the height neither move
  // loop runs.
  if (n == 0 || n > height) n = height;
  // Every page lies whole below 1 MiB, so a row of the window is one run of
  // bytes in memory.
  uint8_t* base = mem_.data() + page_base(page);
  size_t width = size_t(right - left + 1) * 2;
  auto row_at = [&](int r) { return base + size_t(r * kCols + left) * 2; };
  auto move_row = [&](int to, int from) { std::memmove(row_at(to), row_at(from), width); };
  auto blank_row = [&](int r) {
    uint8_t* p = row_at(r);
    for (size_t i = 0; i < width; i += 2) {
      p[i] = 0x20;
      p[i + 1] = attr;
    }
  };
  if (lines >= 0) {
    // Works from the top down so that a row is read before it is overwritten.
    for (int r = top; r + n <= bottom; ++r) move_row(r, r + n);
    for (int r = bottom - n + 1; r <= bottom; ++r) blank_row(r);
  } else {
    // Scrolling down needs the opposite order. For rows 5 to 9 and n = 2: 7 goes to 9, 6 to 8, 5
    // to 7, then 5 and 6 are blanked.
    for (int r = bottom; r - n >= top; --r) move_row(r, r - n);
    for (int r = top; r < top + n; ++r) blank_row(r);
  }
}

uint16_t BiosVideo::read_cell(uint8_t page) const {
  return mem_.read16(cell(page, cursor_row(page), cursor_col(page)));
}

void BiosVideo::write_cells(uint8_t page, uint8_t ch, int attr, uint16_t count) {
  uint32_t base = page_base(page);
  uint32_t end = base + kRows * kCols * 2;
  uint32_t a = cell(page, cursor_row(page), cursor_col(page));
  // A long run carries on into the following rows but stops at the end of the page; a cursor
  // already past it writes nothing. The cursor itself stays put.
  for (uint16_t i = 0; i < count && a < end; ++i, a += 2) {
    mem_.write8(a, ch);
    // A negative attr keeps the colours the cell already has.
    if (attr >= 0) mem_.write8(a + 1, uint8_t(attr));
  }
}

// Returns true just for the bell character, which leaves screen and cursor alone, so that the
// caller can ring it.
bool BiosVideo::put(uint8_t page, uint8_t ch, int attr) {
  int row = cursor_row(page), col = cursor_col(page);
  bool line_feed = false;
  switch (ch) {
    case 7:
      return true;
    case 8:
      // Backspace only moves the cursor: it erases nothing and stops at column 0.
      if (col > 0) --col;
      break;
    case 10:
      line_feed = true;
      break;
    case 13:
      col = 0;
      break;
    default:
      write_cells(page, ch, attr, 1);
      // The wrap comes at once, not with the next character, so filling the last cell of the
      // screen scrolls it.
      if (++col >= kCols) {
        col = 0;
        line_feed = true;
      }
      break;
  }
  // The row advances only on a line feed, which keeps the column unless a wrap has set it to 0.
  if (line_feed && ++row >= kRows) {
    row = kRows - 1;
    // The new line is plain grey on black whatever the screen's colours, as
    // DOSBox's BIOS does; our executables are checked against it.
    scroll(page, 1, 0, 0, kRows - 1, kCols - 1, 0x07);
  }
  set_cursor(page, uint8_t(row), uint8_t(col));
  return false;
}

ScreenView BiosVideo::view() const {
  uint8_t page = active_page();
  uint16_t shape = cursor_shape();
  int row = cursor_row(page), col = cursor_col(page);
  // 2000h is bit 5 of the start line; setting it hides the cursor, as does a position outside the
  // screen.
  bool visible = (shape & 0x2000) == 0 && row < kRows && col < kCols;
  return ScreenView{mem_.data() + page_base(page), kRows, kCols, row, col, visible, mono()};
}

ScreenView BiosVideo::dump_view() const {
  ScreenView v = view();
  // Only the cells move to the start of video memory; the cursor is still the active page's.
  v.cells = mem_.data() + (uint32_t(segment()) << 4);
  return v;
}

}  // namespace kvn
