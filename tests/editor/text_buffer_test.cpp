/*
 * Drives TextBuffer directly on a Memory, with no editor or screen around it. The fixture attaches
 * the buffer to one area, and a Recorder collects the messages the buffer reports. Tests build
 * numbered lines with fill, move the current line, edit there, and read back either through the
 * buffer or from the raw bytes. The four regions lie one behind the other in that area, so an edit
 * in one moves those after it; text_select chooses which region the calls work on.
 */
#include "editor/text_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvn {
namespace {

// Keeps each message as a std::string, so a test can compare it after the call that reported it
// has returned.
struct Recorder : TextListener {
  void edit_error(const char* what) override { errors.push_back(what); }
  std::vector<std::string> errors;
};

class TextBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    text.attach(kArea, 4000);
    text.set_listener(&log);
  }
  void fill(int n) {
    text.text_goto_line(text.text_line_count() + 1);
    for (int i = 1; i <= n; ++i) {
      std::string s = std::string("line ").append(std::to_string(i));
      ASSERT_EQ(text.text_insert_line(s.data(), int(s.size())), 1);
      // An insertion leaves the new line current, and the next one would go above it; stepping
      // past it keeps the lines in ascending order.
      text.text_next_line();
    }
  }
  std::string current() { return text.text_read_line(); }
  static constexpr uint32_t kArea = 0x20000;
  Memory mem;
  // Declared after mem, because members are initialised in order of declaration and this one is
  // built from mem.
  TextBuffer text{mem};
  Recorder log;
};

TEST_F(TextBufferTest, EmptyRegionsLayout) {
  for (int r = 0; r < 8; r += 2) {
    EXPECT_EQ(mem.read8(kArea + uint32_t(r)), 13);
    EXPECT_EQ(mem.read8(kArea + uint32_t(r) + 1), 0);
  }
  EXPECT_EQ(text.text_line_count(), 0);
  EXPECT_TRUE(text.text_at_end());
  EXPECT_EQ(text.text_free_start(), 8);
  char buf[4];
  EXPECT_EQ(text.text_read_line(buf, 3), 0);
  EXPECT_STREQ(buf, "");
}

TEST_F(TextBufferTest, InsertGotoAndClamp) {
  fill(5);
  // Five lines give positions 1 to 6, where 6 is the end below the last line. Targets outside are
  // clamped, 10 to 6 and -4 to 1, and the call still returns 1.
  struct { int go, lands; } cases[] = {{0, 1}, {3, 3}, {5, 5}, {10, 6}, {-4, 1}, {6, 6}};
  for (auto c : cases) {
    EXPECT_EQ(text.text_goto_line(c.go), 1);
    EXPECT_EQ(text.text_line_number(), c.lands) << c.go;
  }
  text.text_goto_line(2);
  EXPECT_EQ(current(), "line 2");
  EXPECT_TRUE(text.modified(1));
  EXPECT_TRUE(text.text_changed);
}

TEST_F(TextBufferTest, ReadLineCutsButReportsFullLength) {
  std::string s(40, 'x');
  text.text_insert_line(s.data(), 40);
  char buf[11];
  EXPECT_EQ(text.text_read_line(buf, 10), 40);
  EXPECT_EQ(std::string(buf), std::string(10, 'x'));
}

TEST_F(TextBufferTest, ReplaceShrinkAndGrowKeepsLaterRegions) {
  fill(3);
  text.text_select(3);
  text.text_insert_line("undo", 4);
  text.text_select(1);
  auto r3 = text.region(3);
  text.text_goto_line(2);
  ASSERT_EQ(text.text_replace_line("x", 1), 1);
  EXPECT_EQ(text.region(3).start, r3.start - 5);
  text.text_select(3);
  EXPECT_EQ(current(), "undo");
  text.text_select(1);
  ASSERT_EQ(text.text_replace_line("a much longer line", 18), 1);
  text.text_select(3);
  EXPECT_EQ(current(), "undo");
  EXPECT_EQ(mem.read8(kArea + text.region(3).start), 13);
  text.text_select(1);
  text.text_goto_line(3);
  EXPECT_EQ(current(), "line 3");
  EXPECT_EQ(text.text_line_count(), 3);
}

TEST_F(TextBufferTest, ReplaceAtEndInserts) {
  fill(1);
  text.text_goto_line(2);
  text.text_replace_line("new", 3);
  EXPECT_EQ(text.text_line_count(), 2);
}

TEST_F(TextBufferTest, DeleteStopsAtEnd) {
  fill(5);
  text.text_goto_line(4);
  EXPECT_EQ(text.text_delete_lines(3), 1);
  EXPECT_EQ(text.text_line_count(), 3);
  EXPECT_TRUE(text.text_at_end());
  text.text_goto_line(1);
  text.text_delete_line();
  EXPECT_EQ(current(), "line 2");
}

TEST_F(TextBufferTest, BufferFullLeavesTextUnchanged) {
  Memory m2;
  TextBuffer small(m2);
  Recorder rec;
  small.set_listener(&rec);
  small.attach(kArea, 8 + 50 + 9);  // the sentinels, the 50 spare bytes, one 8-character line
  EXPECT_EQ(small.text_insert_line("12345678", 8), 1);
  // Even an empty line needs one byte for its line end, and the first line has used all nine:
  // eight characters and its end.
  EXPECT_EQ(small.text_insert_line("", 0), -1);
  ASSERT_EQ(rec.errors.size(), 1u);
  EXPECT_EQ(rec.errors[0], "Buffer full.");
  EXPECT_EQ(small.text_line_count(), 1);
  EXPECT_EQ(small.text_read_line(), "12345678");
  EXPECT_EQ(small.text_replace_line("123456789", 9), -1);
  EXPECT_EQ(small.text_read_line(), "12345678");
}

TEST_F(TextBufferTest, DamagedStructureIsRefused) {
  fill(3);
  text.text_goto_line(3);
  // Knock out the line end before line 3.
  uint32_t pos = text.region(1).current;
  mem.write8(kArea + pos - 1, 'X');
  EXPECT_EQ(text.text_prev_line(), -1);
  EXPECT_EQ(text.text_line_number(), 3);
  EXPECT_EQ(log.errors.back(), "Missing mark.");
}

TEST_F(TextBufferTest, ClearAndExpanded) {
  fill(2);
  text.text_clear();
  EXPECT_EQ(text.text_line_count(), 0);
  EXPECT_FALSE(text.modified(1));
  EXPECT_EQ(text.text_free_start(), 8);
  text.text_insert_line("a\tb", 3);
  char buf[21];
  // The tab fills up to column 8, so b is the ninth character and the result is 9; the rest of the
  // 20 columns is padded with blanks.
  EXPECT_EQ(text.text_read_line_expanded(buf, 20), 9);
  EXPECT_EQ(std::string(buf), "a       b           ");
}

TEST_F(TextBufferTest, RoomKeepsFiftyBytes) {
  uint32_t cap = text.text_capacity_end();
  int end4 = int(text.region(4).end);
  // The new end must stay below capacity minus 50: this request ends at capacity minus 51 and
  // fits, while one byte more is refused.
  EXPECT_TRUE(text.text_room(int(cap) - 51 - end4));
  EXPECT_FALSE(text.text_room(int(cap) - 50 - end4));
}

}  // namespace
}  // namespace kvn
