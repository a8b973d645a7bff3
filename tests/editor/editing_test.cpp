#include "tests/shell/env_fixture.h"

namespace kvn::test {

using Lines = std::vector<std::string>;

class EditTest : public EnvTest {
 protected:
  void load(const Lines& ls) {
    write_file("TEST.BAS", file_of(ls));
    start();
  }
  std::string buffer() { return std::string(env_->editor.line, size_t(env_->editor.line_len)); }
};

TEST_F(EditTest, TypingOnEmptyTextInsertsLineOne) {
  load({});
  EXPECT_EQ(env_->text.text_line_count(), 0);
  type("ABC");
  key(KEY_DOWN);  // Down commits
  drive();
  EXPECT_EQ(lines(), Lines{"ABC"});
  EXPECT_EQ(row(1), "ABC");
  EXPECT_EQ(row(0).substr(30, 1), "*");
}

TEST_F(EditTest, EnterSplitsAndOpens) {
  load({"PRINT X", "END"});
  for (int i = 0; i < 5; ++i) key(KEY_RIGHT);
  key(13);
  drive();
  EXPECT_EQ(lines(), (Lines{"PRINT", " X", "END"}));
  EXPECT_EQ(env_->editor.cur_row, 2);
  EXPECT_EQ(env_->editor.index, 0);
  EXPECT_EQ(row(1), "PRINT");
  EXPECT_EQ(row(2), " X");
  EXPECT_EQ(row(3), "END");
  EXPECT_EQ(row(0).substr(62, 3), "2/3");
  key(KEY_UP);
  key(KEY_HOME);
  key(13);  // Enter at index 0 of line 1
  drive();
  EXPECT_EQ(lines(), (Lines{"", "PRINT", " X", "END"}));
}

TEST_F(EditTest, BackspaceAndDeleteAtEdges) {
  load({"AB", "CD"});
  key(8);  // at column 0: nothing
  key(KEY_END);  // End: last line
  key(KEY_F6);  // F6: end of line
  key(KEY_DEL);  // Del at the end of the last line: nothing
  drive();
  EXPECT_EQ(lines(), (Lines{"AB", "CD"}));
  keys({KEY_UP, KEY_F6, KEY_DEL});  // end of line 1, Del joins
  drive();
  EXPECT_EQ(lines(), (Lines{"ABCD"}));
  EXPECT_EQ(row(1), "ABCD");
  EXPECT_EQ(row(2), "");
}

TEST_F(EditTest, JoinTooLongDoesNothing) {
  load({std::string(200, 'a'), std::string(100, 'b')});
  keys({KEY_F6, KEY_DEL});
  drive();
  EXPECT_EQ(lines()[0].size(), 200u);
  EXPECT_EQ(lines().size(), 2u);
}

TEST_F(EditTest, WantedIndexSurvivesShortLines) {
  load({std::string(40, 'a'), std::string(10, 'b'), std::string(50, 'c')});
  for (int i = 0; i < 30; ++i) key(KEY_RIGHT);
  key(KEY_DOWN);
  drive();
  EXPECT_EQ(env_->editor.index, 10);
  key(KEY_DOWN);
  drive();
  EXPECT_EQ(env_->editor.index, 30);
}

TEST_F(EditTest, WordMoves) {
  load({" X1 = Y", "A", "last word  "});
  keys({KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, 1});  // index 3, the blank after X1, then Ctrl-A
  drive();
  // From index 3 (the blank after X1) word left goes to the start of X1.
  EXPECT_EQ(env_->editor.index, 1);
  keys({KEY_RIGHT, KEY_RIGHT, 1});  // on the digit 1: back to X
  drive();
  EXPECT_EQ(env_->editor.index, 1);
  keys({KEY_END, KEY_F6, 6});  // End of file, end of line, word right
  drive();
  EXPECT_EQ(line_no(), 3);
  EXPECT_EQ(env_->editor.index, 10);  // the line's last character
}

TEST_F(EditTest, DeleteAndUndeleteKeepOrder) {
  load({"A", "B", "C", "D", "E"});
  key(KEY_DOWN);  // line 2
  keys({25, 25, 25});  // Ctrl-Y three times: B, C, D
  drive();
  EXPECT_EQ(lines(), (Lines{"A", "E"}));
  keys({21, 21, 21});
  drive();
  EXPECT_EQ(lines(), (Lines{"A", "B", "C", "D", "E"}));
  EXPECT_EQ(row(2), "B");
}

TEST_F(EditTest, DeleteLastLineMovesUp) {
  load({"A", "B"});
  keys({KEY_DOWN, KEY_ALT_D});  // Alt-D on the last line
  drive();
  EXPECT_EQ(lines(), Lines{"A"});
  EXPECT_EQ(line_no(), 1);
  EXPECT_EQ(env_->editor.cur_row, 1);
  EXPECT_EQ(row(2), "");
}

TEST_F(EditTest, TypingFullLineDoesNothing) {
  load({std::string(255, 'x')});
  keys({KEY_F6, 'y', KEY_HOME, 'z'});
  drive();
  EXPECT_EQ(buffer(), std::string(255, 'x'));
}

TEST_F(EditTest, OverwriteMode) {
  load({"ABC"});
  keys({KEY_INS, 'x', 'y', 'z', 'w'});
  drive();
  EXPECT_EQ(buffer(), "xyzw");
  EXPECT_EQ(row(0).substr(78, 1), "O");
}

TEST_F(EditTest, PageUpFromLine30) {
  load(numbered(60));
  // Put line 21 at the top and the cursor on row 10 (line 30).
  with_keys([&] {
    env_->editor.goto_line_col(30, 0, 1);
  });
  ASSERT_EQ(env_->editor.top_line(), 19);
  // Bring the window to top 21, row 10.
  env_->text.text_goto_line(30);
  env_->editor.cur_row = 10;
  env_->editor.draw_rows(21, 1, 23);
  key(KEY_PGUP);
  drive();
  EXPECT_EQ(env_->editor.top_line(), 1);
  EXPECT_EQ(line_no(), 7);
  EXPECT_EQ(row(7), "L7");
}

TEST_F(EditTest, PageDownHomeEnd) {
  load(numbered(60));
  key(KEY_PGDN);
  drive();
  EXPECT_EQ(env_->editor.top_line(), 24);
  EXPECT_EQ(line_no(), 24);
  EXPECT_EQ(row(1), "L24");
  key(KEY_END);
  drive();
  EXPECT_EQ(line_no(), 60);
  EXPECT_EQ(env_->editor.cur_row, 23);
  EXPECT_EQ(row(23), "L60");
  key(KEY_PGDN);  // the last line is in view: nothing
  drive();
  EXPECT_EQ(line_no(), 60);
  key(KEY_HOME);
  drive();
  EXPECT_EQ(line_no(), 1);
  EXPECT_EQ(row(1), "L1");
}

TEST_F(EditTest, DownScrollsAtBottomRow) {
  load(numbered(30));
  for (int i = 0; i < 23; ++i) key(KEY_DOWN);
  drive();
  EXPECT_EQ(line_no(), 24);
  EXPECT_EQ(env_->editor.cur_row, 23);
  EXPECT_EQ(row(1), "L2");
  EXPECT_EQ(row(23), "L24");
}

TEST_F(EditTest, NewLinesOnTheBottomRowScrollTheWindow) {
  for (int k : {13, int(KEY_ALT_K)}) {  // Enter, Alt-K
    SetUp();
    load(numbered(30));
    for (int i = 0; i < 22; ++i) key(KEY_DOWN);
    key(k);
    drive();
    EXPECT_EQ(env_->editor.cur_row, 23) << k;
    EXPECT_EQ(line_no(), 24) << k;
    EXPECT_EQ(row(1), "L2") << k;
    // Enter at index 0 leaves the empty part above; Alt-K opens below.
    EXPECT_EQ(row(22), k == 13 ? "" : "L23") << k;
    EXPECT_EQ(row(23), k == 13 ? "L23" : "") << k;
    EXPECT_EQ(lines().size(), 31u) << k;
  }
}

TEST_F(EditTest, TabsAndSidewaysScrolling) {
  load({"\tA\tB", std::string(120, 'q')});
  keys({KEY_RIGHT, KEY_RIGHT});  // past the tab and the A
  drive();
  EXPECT_EQ(env_->screen.col(), 9);
  EXPECT_EQ(row(1), "        A       B");
  keys({KEY_DOWN, KEY_F5});
  for (int i = 0; i < 100; ++i) key(KEY_RIGHT);
  drive();
  EXPECT_EQ(env_->editor.hoffset, 21);  // column 100 is the rightmost shown
  EXPECT_EQ(env_->screen.col(), 79);
  EXPECT_EQ(row(0).substr(74, 3), "101");
  key(KEY_F5);  // F5 back to the start
  drive();
  EXPECT_EQ(env_->editor.hoffset, 0);
}

// Enter starts the new line at column 0 of an unscrolled window: every row,
// those above the cursor too, is shown from the left edge again.
TEST_F(EditTest, EnterInAScrolledWindowRedrawsFromTheLeftEdge) {
  load({"L1" + std::string(98, 'w'), std::string(100, 'x')});
  keys({KEY_DOWN, KEY_F6, 13});  // end of the long second line, Enter
  drive();
  EXPECT_EQ(env_->editor.hoffset, 0);
  EXPECT_EQ(row(1), "L1" + std::string(78, 'w'));
  EXPECT_EQ(row(2), std::string(80, 'x'));
  EXPECT_EQ(row(3), "");
  EXPECT_EQ(env_->screen.col(), 0);
}

TEST_F(EditTest, InsertLineAboveAndBelow) {
  load({"A", "B"});
  keys({KEY_ALT_I, 'x'});  // Alt-I, type
  keys({KEY_DOWN, KEY_ALT_K, 'y'});  // down to A, Alt-K, type
  key(KEY_DOWN);
  drive();
  EXPECT_EQ(lines(), (Lines{"x", "A", "y", "B"}));
  EXPECT_EQ(row(3), "y");
}

TEST_F(EditTest, BufferFullOnCommitLosesOnlyTheTyping) {
  load({"A"});
  // Leave no room: shrink the capacity to what the text already uses.
  TextBuffer& t = env_->text;
  t.attach(t.area(), t.text_free_start() + 50);
  t.text_insert_line("A", 1);
  t.text_goto_line(1);
  env_->editor.line_load();
  keys({'x', KEY_DOWN, ' '});  // type, move (commit fails, waits for a key)
  drive();
  EXPECT_EQ(lines(), Lines{"A"});
  EXPECT_EQ(row(24), "Edit error: Buffer full.");
}

TEST_F(EditTest, EnterWithFullBufferKeepsTheLine) {
  load({});
  TextBuffer& t = env_->text;
  t.attach(t.area(), 8 + 50 + 7);
  t.text_insert_line("ABCDEF", 6);
  t.text_goto_line(1);
  env_->editor.line_load();
  keys({KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, 13, ' '});
  drive();
  EXPECT_EQ(lines(), Lines{"ABCDEF"});
}

// A commit that finds no room says so and shows the line as the text has
// it; the screen never keeps typing that went nowhere.
TEST_F(EditTest, CommitWithoutRoomShowsWhatTheTextHolds) {
  for (uint32_t spare : {0u, 1u, 2u}) {
    SetUp();
    load({});
    TextBuffer& t = env_->text;
    t.attach(t.area(), 8 + 50 + 2 + spare);
    type("AB");
    keys({KEY_DOWN, KEY_F2});  // Down commits; F2 (no command) for the message
    drive();
    Lines l = lines();
    EXPECT_EQ(row(1), l.empty() ? "" : l[0]) << spare;
    EXPECT_EQ(buffer(), l.empty() ? "" : l[0]) << spare;
  }
}

// Typing past column 79 scrolls sideways, and scrolling commits the line;
// when that commit finds no room the typing is undone and the window must
// stay where the line that is left fits.
TEST_F(EditTest, SidewaysScrollWithoutRoomStaysPut) {
  load({});
  TextBuffer& t = env_->text;
  const std::string l79(79, 'q');
  t.attach(t.area(), 8 + 50 + 80 + 1);
  t.text_insert_line(l79.data(), 79);
  t.text_goto_line(1);
  env_->editor.line_load();
  keys({KEY_F6, 'x', KEY_F2});  // end of the line, type, F2 for the message
  drive();
  EXPECT_EQ(lines(), Lines{l79});
  EXPECT_EQ(env_->editor.hoffset, 0);
  EXPECT_EQ(row(1), l79);
  EXPECT_EQ(env_->screen.col(), 79);
}

// Typed on the position after the last line, the line is not in the text
// yet: both halves go in, so Enter needs room for one more line end than a
// split of a stored line does.
TEST_F(EditTest, EnterOnANewLastLineNeverLosesItsSecondHalf) {
  for (uint32_t spare : {0u, 1u, 2u, 3u}) {
    SetUp();
    load({});
    TextBuffer& t = env_->text;
    t.attach(t.area(), 8 + 50 + 2 + spare);
    type("AB");
    keys({KEY_LEFT, 13, ' '});
    drive();
    Lines l = lines();
    EXPECT_TRUE(l.empty() || l == (Lines{"A", "B"})) << spare << ": " << l.size();
  }
}

}  // namespace kvn::test
