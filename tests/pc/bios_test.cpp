// The BIOS's video and keyboard state, driven without a processor.
#include <gtest/gtest.h>

#include <string>

#include "pc/bios_data.h"
#include "pc/clock.h"
#include "pc/keyboard.h"
#include "pc/video.h"

namespace kvn {
namespace {

class VideoTest : public ::testing::Test {
 protected:
  Memory mem;
  BiosVideo video{mem};
  void SetUp() override { ASSERT_TRUE(video.set_mode(3)); }

  uint16_t cell(int row, int col, uint8_t page = 0) {
    return mem.read16(0xB8000 + page * 0x1000 + (row * 80 + col) * 2);
  }
  char ch(int row, int col) { return char(cell(row, col) & 0xFF); }
  uint8_t attr(int row, int col) { return uint8_t(cell(row, col) >> 8); }
  // Rows top..bottom, columns left..right each get the row's letter.
  void fill(int top, int bottom, int left, int right) {
    for (int r = top; r <= bottom; ++r)
      for (int c = left; c <= right; ++c)
        mem.write16(0xB8000 + (r * 80 + c) * 2, uint16_t(0x0200 | ('A' + r)));
  }
  std::string column(int col, int top, int bottom) {
    std::string s;
    for (int r = top; r <= bottom; ++r) s += ch(r, col) == ' ' ? '.' : ch(r, col);
    return s;
  }
};

TEST_F(VideoTest, ModeSetClearsAndResets) {
  mem.write16(0xB8000, 0x1E41);
  video.set_cursor(0, 5, 5);
  EXPECT_TRUE(video.set_mode(0x83));  // bit 7 keeps the memory
  EXPECT_EQ(cell(0, 0), 0x1E41);
  EXPECT_EQ(video.cursor_row(0), 0);
  EXPECT_TRUE(video.set_mode(3));
  EXPECT_EQ(cell(0, 0), 0x0720);
  EXPECT_EQ(video.cursor_shape(), 0x0607);
  EXPECT_FALSE(video.set_mode(0x13));  // no graphics: nothing changes
  EXPECT_EQ(video.mode(), 3);
  EXPECT_TRUE(video.set_mode(7));
  EXPECT_EQ(video.segment(), 0xB000);
  EXPECT_EQ(mem.read16(0xB0000), 0x0720);
  EXPECT_FALSE(video.select_page(1));
}

TEST_F(VideoTest, ScrollWindows) {
  struct Case {
    const char* name;
    int lines, top, left, bottom, right;
    const char* inside;   // column `left` rows 0..6 afterwards ('.' blank)
    const char* outside;  // column right + 1, untouched
  } cases[] = {
      {"up one", 1, 1, 2, 5, 4, "ACDEF.G", "ABCDEFG"},
      {"down two", -2, 1, 2, 5, 4, "A..BCDG", "ABCDEFG"},
      {"zero clears", 0, 1, 2, 5, 4, "A.....G", "ABCDEFG"},
      {"more than the window clears", 9, 1, 2, 5, 4, "A.....G", "ABCDEFG"},
      {"one-row window", 1, 3, 2, 3, 4, "ABC.EFG", "ABCDEFG"},
      {"corners swapped: nothing", 1, 5, 2, 1, 4, "ABCDEFG", "ABCDEFG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fill(0, 6, 0, 79);
    video.scroll(0, c.lines, c.top, c.left, c.bottom, c.right, 0x4F);
    EXPECT_EQ(column(c.left, 0, 6), c.inside);
    EXPECT_EQ(column(c.right + 1, 0, 6), c.outside);
    EXPECT_EQ(column(c.left - 1, 0, 6), "ABCDEFG");
  }
  fill(0, 6, 0, 79);
  video.scroll(0, 1, 2, 0, 2, 0, 0x4F);
  EXPECT_EQ(attr(2, 0), 0x4F);  // blanks in the given attribute
}

TEST_F(VideoTest, ScrollClampsAWindowBeyondTheScreen) {
  fill(20, 24, 0, 79);
  video.scroll(0, 1, 22, 70, 200, 255, 0x07);
  EXPECT_EQ(ch(22, 79), 'X');
  EXPECT_EQ(ch(24, 79), ' ');
  EXPECT_EQ(ch(24, 69), 'Y');
}

TEST_F(VideoTest, WriteCellsStayOnThePage) {
  video.set_cursor(0, 24, 78);
  video.write_cells(0, '*', 0x70, 500);
  EXPECT_EQ(cell(24, 78), 0x702A);
  EXPECT_EQ(cell(24, 79), 0x702A);
  EXPECT_EQ(mem.read16(0xB8000 + 4000), 0x0720);  // past the last cell: untouched
  EXPECT_EQ(video.cursor_col(0), 78);
  video.set_cursor(0, 0, 0);
  video.write_cells(0, 'k', -1, 2);
  EXPECT_EQ(cell(0, 1), 0x076B);  // attribute kept
}

TEST_F(VideoTest, TeletypeControlsWrapAndScroll) {
  for (char c : std::string("ab\bc\rX\n")) video.teletype(0, uint8_t(c));
  EXPECT_EQ(ch(0, 0), 'X');
  EXPECT_EQ(ch(0, 1), 'c');
  EXPECT_EQ(video.cursor_row(0), 1);
  EXPECT_EQ(video.cursor_col(0), 1);  // LF keeps the column
  EXPECT_TRUE(video.teletype(0, 7));  // the bell is the caller's to ring
  EXPECT_EQ(video.cursor_col(0), 1);
  video.set_cursor(0, 1, 0);
  video.teletype(0, 8);  // BS at the left edge stays
  EXPECT_EQ(video.cursor_col(0), 0);

  // At the bottom right a character wraps and the page scrolls; the new row
  // is grey on black whatever the colours around it.
  mem.write16(0xB8000 + (24 * 80) * 2, 0x1E20);
  video.set_cursor(0, 24, 79);
  mem.write16(0xB8000 + (24 * 80 + 79) * 2, 0x1E20);
  video.teletype(0, 'Z');
  EXPECT_EQ(ch(23, 79), 'Z');
  EXPECT_EQ(ch(0, 0), ' ');  // row 1 moved up
  EXPECT_EQ(attr(24, 0), 0x07);
  EXPECT_EQ(attr(23, 0), 0x1E);
  EXPECT_EQ(video.cursor_row(0), 24);
  EXPECT_EQ(video.cursor_col(0), 0);
}

TEST_F(VideoTest, PagesHaveTheirOwnCursorAndMemory) {
  ASSERT_TRUE(video.select_page(2));
  video.set_cursor(2, 3, 4);
  video.teletype(2, 'p');
  EXPECT_EQ(cell(3, 4, 2) & 0xFF, 'p');
  EXPECT_EQ(ch(3, 4), ' ');
  EXPECT_EQ(video.cursor_row(0), 0);
  ScreenView v = video.view();
  EXPECT_EQ(v.cells, mem.data() + 0xB8000 + 0x2000);
  EXPECT_EQ(v.cursor_col, 5);
  // The final dump reads the start of video memory, as dosbox-run does.
  EXPECT_EQ(video.dump_view().cells, mem.data() + 0xB8000);
  video.set_cursor_shape(0x20, 0x07);  // bit 5 of the start line hides it
  EXPECT_FALSE(video.view().cursor_visible);
}

TEST(Keyboard, RingHoldsFifteenKeysAndWraps) {
  Memory mem;
  BiosKeyboard kb(mem);
  kb.reset();
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 15; ++i) EXPECT_TRUE(kb.push(KeyWord(0x1E00 + i)));
    EXPECT_FALSE(kb.push(0x1234));
    for (int i = 0; i < 15; ++i) EXPECT_EQ(kb.pop(), 0x1E00 + i);
    EXPECT_EQ(kb.pop(), -1);
    kb.push(0x0101);  // shifts the ring's start for the next round
    kb.pop();
  }
}

TEST(Keyboard, DamagedPointersAreRepairedNotFollowed) {
  Memory mem;
  BiosKeyboard kb(mem);
  kb.reset();
  mem.write16(bda::addr(bda::kKeyHead), 0x1234);  // outside the ring
  EXPECT_EQ(kb.peek(), -1);
  EXPECT_TRUE(kb.push(0x2C7A));
  EXPECT_EQ(kb.pop(), 0x2C7A);
  mem.write16(bda::addr(bda::kKeyBufferStart), 0x50);  // start after end
  EXPECT_TRUE(kb.push(0x2D78));
  EXPECT_EQ(kb.pop(), 0x2D78);
}

TEST(ClockArithmetic, DatesRollOver) {
  struct Case {
    DateTime from;
    double seconds;
    int year, month, day, weekday, hour;
  } cases[] = {
      {{2023, 12, 31, 0, 23, 59, 59, 50}, 1.0, 2024, 1, 1, 1, 0},
      {{2024, 2, 28, 3, 12, 0, 0, 0}, 86400.0, 2024, 2, 29, 4, 12},
      {{2100, 2, 28, 0, 12, 0, 0, 0}, 86400.0, 2100, 3, 1, 1, 12},
      {{1980, 1, 1, 2, 0, 0, 0, 0}, 3600.0 * 5, 1980, 1, 1, 2, 5},
  };
  for (const Case& c : cases) {
    DateTime t = Clock::add_seconds(c.from, c.seconds);
    EXPECT_EQ(t.year, c.year);
    EXPECT_EQ(t.month, c.month);
    EXPECT_EQ(t.day, c.day);
    EXPECT_EQ(t.weekday, c.weekday);
    EXPECT_EQ(t.hour, c.hour);
  }
  EXPECT_EQ(Clock::ticks_of_day({2000, 1, 1, 6, 0, 0, 0, 0}), 0u);
  EXPECT_NEAR(double(Clock::ticks_of_day({2000, 1, 1, 6, 12, 0, 0, 0})), 0x1800B0 / 2, 1.0);
  EXPECT_LT(Clock::ticks_of_day({2000, 1, 1, 6, 23, 59, 59, 99}), 0x1800B0u);
}

}  // namespace
}  // namespace kvn
