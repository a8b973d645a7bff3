/*
 * Calls the screen layer directly, without going through the key loop, and checks cells, cursor
 * and window records. A window saves the cells it covers in a record in the text's free space, and
 * closing it checks that record before putting the cells back. That is why both the screen and the
 * text have to be set up before a window is opened.
 */
#include "tests/shell/env_fixture.h"

namespace kvn::test {

class ScreenTest : public EnvTest {
 protected:
  void SetUp() override {
    EnvTest::SetUp();
    env_->screen.screen_init();
    ASSERT_EQ(env_->text_init(), 1);
  }
  Screen& s() { return env_->screen; }
};

TEST_F(ScreenTest, ColourAttribute) {
  // The foreground's bit 4 becomes the blink bit 7, and the background keeps three bits. So 18 on
  // 9 is 0x80 + 0x10 + 2 = 0x92, while 33 on 8 loses both high parts and leaves 0x01.
  struct { int fg, bg; uint8_t attr; } cases[] = {{18, 9, 0x92}, {7, 0, 0x07}, {15, 1, 0x1F}, {0, 7, 0x70}, {33, 8, 0x01}};
  for (auto c : cases) {
    s().set_colour(c.fg, c.bg);
    EXPECT_EQ(s().attribute(), c.attr) << c.fg << "," << c.bg;
  }
}

TEST_F(ScreenTest, TeletypeEdges) {
  s().set_colour(7, 0);
  s().set_cursor(5, 75);
  s().put_char(9);  // the stop at 80 lies past the right edge
  EXPECT_EQ(s().col(), 75);
  s().set_cursor(0, 0);
  s().put_char(8);
  EXPECT_EQ(s().row(), 0);
  EXPECT_EQ(s().col(), 0);
  s().set_cursor(3, 0);
  s().put_char(8);
  EXPECT_EQ(s().row(), 2);
  EXPECT_EQ(s().col(), 79);
  s().set_cursor(24, 79);
  s().put_char('Z');  // bottom right: the window scrolls
  EXPECT_EQ(row(23).back(), 'Z');
  EXPECT_EQ(s().row(), 24);
  EXPECT_EQ(s().col(), 0);
}

TEST_F(ScreenTest, MonochromeAdapterUsesB000) {
  // This is the BIOS equipment word; with bits 4 and 5 both set it reports a monochrome adapter.
  // screen_init() has to run again to see it, as SetUp() has already called it.
  pc_->memory().write16(0x410, 0x30);
  s().screen_init();
  EXPECT_TRUE(s().mono);
  EXPECT_EQ(s().video_segment(), 0xB000);
}

TEST_F(ScreenTest, BoxCorners) {
  // The style comes first, 1 for single and 2 for double lines, then top, left, bottom and right,
  // with both ends included.
  s().draw_box(1, 2, 3, 5, 10);
  EXPECT_EQ(s().char_at(2, 3), 218);
  EXPECT_EQ(s().char_at(2, 10), 191);
  EXPECT_EQ(s().char_at(5, 3), 192);
  EXPECT_EQ(s().char_at(5, 10), 217);
  EXPECT_EQ(s().char_at(3, 3), 179);
  EXPECT_EQ(s().char_at(2, 4), 196);
  s().draw_box(2, 2, 3, 5, 10);
  EXPECT_EQ(s().char_at(2, 3), 201);
  EXPECT_EQ(s().char_at(5, 10), 188);
}

TEST_F(ScreenTest, WindowRestoresEveryCellAndInvalidatesCode) {
  for (int r = 0; r < 25; ++r) {
    s().set_colour(r % 16, r % 8);
    s().set_cursor(r, 0);
    s().put_string(std::string(80, char('A' + r)));
  }
  // The expected cells are read back rather than worked out from the loop above, so it does not
  // matter whether filling the bottom right cell scrolled the screen.
  std::vector<uint16_t> before;
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) before.push_back(uint16_t(s().char_at(r, c) | s().attr_at(r, c) << 8));
  env_->text.code_invalid = false;
  s().set_colour(7, 0);
  ASSERT_TRUE(s().openwin(2, 5, 10, 40));
  EXPECT_TRUE(env_->text.code_invalid);
  EXPECT_EQ(s().char_at(5, 10), ' ');
  s().closewin(true);
  size_t i = 0;
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c, ++i)
      ASSERT_EQ(uint16_t(s().char_at(r, c) | s().attr_at(r, c) << 8), before[i]) << r << "," << c;
  EXPECT_EQ(s().win_levels(), 0);
}

TEST_F(ScreenTest, CloseWindowErrors) {
  s().set_cursor(10, 0);
  s().closewin(true);
  EXPECT_EQ(row(10), "closewin() err: no window open");
  ASSERT_TRUE(s().openwin(1, 1, 2, 2));
  uint32_t rec = env_->text.linear(env_->text.text_free_start());
  // Overwrites the two signature bytes at the head of the record. closewin() then refuses to
  // restore from it but still drops the level, so the next window is stored at the same address.
  pc_->memory().write16(rec, 0x1234);
  s().set_cursor(11, 0);
  s().closewin(true);
  EXPECT_EQ(row(11), "closewin() err: Bad mem id");
  EXPECT_EQ(s().win_levels(), 0);
  // A record whose rectangle was overwritten with one off the screen.
  ASSERT_TRUE(s().openwin(1, 1, 2, 2));
  pc_->memory().write16(rec + 6, 999);
  s().set_cursor(12, 0);
  s().closewin(true);
  EXPECT_EQ(row(12), "closewin() err: Bad mem id");
}

TEST_F(ScreenTest, WindowRecordLayoutInFreeSpace) {
  uint32_t rec = env_->text.linear(env_->text.text_free_start());
  ASSERT_TRUE(s().openwin(3, 4, 5, 6));
  Memory& m = pc_->memory();
  EXPECT_EQ(m.read8(rec), 'z');
  EXPECT_EQ(m.read8(rec + 1), 'q');
  EXPECT_EQ(m.read16(rec + 2), 3);
  EXPECT_EQ(m.read16(rec + 8), 6);
  // The header is 10 bytes: two signature bytes and four words for top, left, bottom and right.
  // Rows 3 to 5 by columns 4 to 6 are 9 cells of 2 bytes, so the next record starts 28 bytes on.
  EXPECT_EQ(s().win_next(), rec + 10 + 9 * 2);
}

TEST_F(ScreenTest, NumbersAndBlanks) {
  s().set_cursor(3, 0);
  s().put_number(42, 5);
  s().put_string("|");
  s().put_number_right(42, 5);
  EXPECT_EQ(row(3), "42   |   42");
}

TEST_F(ScreenTest, FileNameField) {
  struct { std::string name, shown; } cases[] = {
      {"", "[No File]"},
      {"PROG.BAS", "PROG.BAS"},
      {"C:\\BASIC\\PROJECTS\\SAMPLES\\LONGNAME.BAS", "LONGNAME.BAS"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", "GHIJKLMNOPQRSTUVWXYZ0123456789"},
  };
  // The field is 30 columns wide from column 31. A long path is cut down to its file name, and a
  // 36-character name without a path loses its first 6 characters.
  for (auto& c : cases) {
    env_->editor.status_full(c.name);
    std::string f = row(0).substr(31, 30);
    while (!f.empty() && f.back() == ' ') f.pop_back();
    EXPECT_EQ(f, c.shown);
  }
}

}  // namespace kvn::test
