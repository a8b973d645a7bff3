#include <functional>

#include "tests/shell/env_fixture.h"

namespace kvn::test {

using Lines = std::vector<std::string>;

class BlockTest : public EnvTest {
 protected:
  void load(int n) {
    write_file("TEST.BAS", file_of(numbered(n)));
    start();
  }
  void go(int line) {
    key(KEY_HOME);
    for (int i = 1; i < line; ++i) key(KEY_DOWN);
  }
  void mark_block(int a, int b) {
    go(a);
    key(KEY_ALT_M);
    go(b);
    key(KEY_ALT_M);
  }
  Lines names(std::initializer_list<int> ns) {
    Lines v;
    for (int n : ns) v.push_back(std::string("L").append(std::to_string(n)));
    return v;
  }
};

TEST_F(BlockTest, MarksInEitherOrderAndHighlight) {
  load(10);
  go(8);
  key(KEY_ALT_M);
  drive();
  EXPECT_EQ(row(24), " Waiting for second mark...");
  go(3);
  key(KEY_ALT_M);
  drive();
  EXPECT_EQ(env_->marks.first, 3);
  EXPECT_EQ(env_->marks.last, 8);
  EXPECT_EQ(attr(3, 0), 0x0F);
  EXPECT_EQ(attr(8, 1), 0x0F);
  EXPECT_EQ(attr(9, 0), 0x07);
  key(KEY_ALT_M);  // third press clears
  drive();
  EXPECT_EQ(env_->marks.first, 0);
  EXPECT_EQ(attr(3, 0), 0x07);
}

TEST_F(BlockTest, CopyAboveMovesTheMarks) {
  load(10);
  mark_block(3, 8);
  go(1);
  key(KEY_ALT_C);
  drive();
  EXPECT_EQ(lines(), names({1, 3, 4, 5, 6, 7, 8, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(env_->marks.first, 9);
  EXPECT_EQ(env_->marks.last, 14);
  EXPECT_EQ(line_no(), 1);
  EXPECT_EQ(row(2), "L3");
  EXPECT_EQ(attr(9, 0), 0x0F);
  EXPECT_EQ(attr(2, 0), 0x07);
  EXPECT_EQ(env_->text.region(4).count, 0);
}

TEST_F(BlockTest, CopyOnLastLineGoesRightBelow) {
  load(10);
  mark_block(3, 8);
  key(KEY_ALT_C);
  drive();
  EXPECT_EQ(lines(), names({1, 2, 3, 4, 5, 6, 7, 8, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(env_->marks.first, 3);
  EXPECT_EQ(env_->marks.last, 8);
}

TEST_F(BlockTest, MoveDownToTheEnd) {
  load(10);
  mark_block(3, 5);
  go(10);
  key(KEY_ALT_V);
  drive();
  EXPECT_EQ(lines(), names({1, 2, 6, 7, 8, 9, 10, 3, 4, 5}));
  EXPECT_EQ(env_->marks.first, 8);
  EXPECT_EQ(env_->marks.last, 10);
  EXPECT_EQ(line_no(), 8);
  EXPECT_EQ(row(8), "L3");
}

TEST_F(BlockTest, MoveOntoItsOwnLastLineChangesNothing) {
  load(10);
  mark_block(3, 5);
  key(KEY_ALT_V);
  drive();
  EXPECT_EQ(lines(), numbered(10));
  EXPECT_EQ(line_no(), 3);
}

TEST_F(BlockTest, Refusals) {
  load(10);
  go(4);
  key(KEY_ALT_M);
  key(KEY_ALT_V);  // only one mark
  drive();
  EXPECT_EQ(row(24), " No block marked.");
  go(8);
  key(KEY_ALT_M);
  go(5);
  key(KEY_ALT_C);
  drive();
  EXPECT_EQ(row(24), " Can't copy/move into a marked block.");
  EXPECT_EQ(lines(), numbered(10));
}

TEST_F(BlockTest, LineEditsKeepMarksInStep) {
  load(10);
  mark_block(3, 5);
  go(1);
  key(25);  // delete line 1: the block is now 2-4
  drive();
  EXPECT_EQ(env_->marks.first, 2);
  EXPECT_EQ(env_->marks.last, 4);
  go(3);
  key(13);  // Enter inside the block: it grows by one
  drive();
  EXPECT_EQ(env_->marks.last, 5);
}

// The copy puts the cursor at column 0, so a window scrolled sideways comes
// back to the left edge with it.
TEST_F(BlockTest, CopyFromAScrolledWindowShowsTheLeftEdge) {
  write_file("TEST.BAS", file_of({std::string(100, 'W'), "L2", "L3"}));
  start();
  mark_block(2, 3);
  go(1);
  key(KEY_F6);  // end of the long line: the window scrolls sideways
  drive();
  ASSERT_GT(env_->editor.hoffset, 0);
  key(KEY_ALT_C);
  drive();
  EXPECT_EQ(env_->editor.hoffset, 0);
  EXPECT_EQ(row(1), std::string(80, 'W'));
  EXPECT_EQ(row(2), "L2");
  EXPECT_EQ(env_->screen.col(), 0);
}

// A block whose lines went with the old text must not be copied out of
// lines that are not there.
TEST_F(BlockTest, MarksBeyondANewTextAreDropped) {
  struct Case {
    const char* what;
    std::function<void()> replace_text;
  };
  const Case cases[] = {
      {"File New", [this] { keys({KEY_ALT_F, 'N', 13}); }},
      {"load a shorter file",
       [this] {
         write_file("SHORT.BAS", "S1\r\nS2\r\n");
         key(KEY_ALT_L);
         type("SHORT\n");
       }},
  };
  for (const Case& c : cases) {
    SetUp();
    load(10);
    mark_block(3, 8);
    c.replace_text();
    drive();
    EXPECT_EQ(env_->marks.last, 0) << c.what;
    Lines before = lines();
    key(KEY_ALT_C);
    drive();
    EXPECT_EQ(lines(), before) << c.what;
    EXPECT_EQ(row(24), " No block marked.") << c.what;
  }
}

// A block still inside a longer new text keeps its line numbers.
TEST_F(BlockTest, MarksInsideALoadedTextStay) {
  load(10);
  mark_block(3, 5);
  write_file("LONG.BAS", file_of(numbered(12)));
  key(KEY_ALT_L);
  type("LONG\n");
  drive();
  EXPECT_EQ(env_->marks.first, 3);
  EXPECT_EQ(env_->marks.last, 5);
}

// Lines opened with Alt-I and Alt-K push the marks down like Enter does,
// so the block keeps naming the lines it highlights.
TEST_F(BlockTest, OpenedLinesKeepMarksInStep) {
  struct Case {
    int line, key, first, last;
  } cases[] = {
      {1, KEY_ALT_I, 4, 6},  // Alt-I above the block
      {3, KEY_ALT_I, 4, 6},  // Alt-I on its first line: the new line is above it
      {4, KEY_ALT_I, 3, 6},  // Alt-I inside: it grows
      {2, KEY_ALT_K, 4, 6},  // Alt-K right above it
      {4, KEY_ALT_K, 3, 6},  // Alt-K inside
      {5, KEY_ALT_K, 3, 5},  // Alt-K below its last line
      {6, KEY_ALT_I, 3, 5},  // below the block
  };
  for (const Case& c : cases) {
    SetUp();
    load(10);
    mark_block(3, 5);
    go(c.line);
    key(c.key);
    drive();
    EXPECT_EQ(env_->marks.first, c.first) << c.line << " " << c.key;
    EXPECT_EQ(env_->marks.last, c.last) << c.line << " " << c.key;
    EXPECT_EQ(attr(c.first, 0), 0x0F) << c.line << " " << c.key;
    EXPECT_EQ(attr(c.last + 1, 0), 0x07) << c.line << " " << c.key;
  }
}

// Lines that come or go above a block move it with them; the block keeps
// naming the lines it highlights.
TEST_F(BlockTest, JoinUndeleteAndReadAboveTheBlockMoveIt) {
  struct Case {
    const char* what;
    int line;
    std::function<void()> act;
    int first, last;
  };
  auto join = [this] { keys({KEY_F6, KEY_DEL}); };
  auto undelete = [this] { keys({25, KEY_UP, 21}); };  // park line L in the store, bring it back above L-1
  auto read = [this] {
    write_file("TWO.BAS", "x\r\ny\r\n");
    key(KEY_ALT_A);
    type("TWO\n");
  };
  const Case cases[] = {
      {"join above", 1, join, 3, 5},
      {"join onto the line above the block", 3, join, 3, 5},
      {"join below", 7, join, 4, 6},
      {"undelete above", 3, undelete, 4, 6},
      {"read above", 1, read, 6, 8},
      {"read inside", 4, read, 4, 8},
      {"read below", 6, read, 4, 6},
  };
  for (const Case& c : cases) {
    SetUp();
    load(10);
    mark_block(4, 6);
    go(c.line);
    c.act();
    drive();
    EXPECT_EQ(env_->marks.first, c.first) << c.what;
    EXPECT_EQ(env_->marks.last, c.last) << c.what;
  }
}

// A single mark on the last line goes with it when that line is deleted;
// it would otherwise make the next block reach past the end of the text.
TEST_F(BlockTest, DeletingTheMarkedLastLineDropsTheMark) {
  load(5);
  go(5);
  keys({KEY_ALT_M, 25});  // mark line 5, delete it
  go(2);
  key(KEY_ALT_M);  // a first mark again, not a block reaching to line 5
  go(1);
  key(KEY_ALT_C);
  drive();
  EXPECT_EQ(lines(), names({1, 2, 3, 4}));
  EXPECT_EQ(row(24), " No block marked.");
}

// A text area sized to the byte: the three lines, the 50 spare bytes and
// `extra` more.
class TightBlockTest : public BlockTest {
 protected:
  void tight(int extra) {
    load(0);
    TextBuffer& t = env_->text;
    t.attach(t.area(), uint32_t(8 + 9 + 50 + extra));
    for (const char* l : {"L1", "L2", "L3"}) {
      t.text_insert_line(l, 2);
      t.text_next_line();
    }
    t.text_goto_line(1);
    env_->editor.line_load();
  }
};

TEST_F(TightBlockTest, CopyWithoutRoomLeavesTextAndSaysSo) {
  for (int extra : {2, 4}) {  // no line fits; one line fits but not two
    SetUp();
    tight(extra);
    mark_block(1, 2);
    go(3);
    keys({KEY_ALT_C, ' '});
    drive();
    EXPECT_EQ(lines(), names({1, 2, 3})) << extra;
    EXPECT_EQ(row(24), "Edit error: Text capacity exceeded") << extra;
    EXPECT_EQ(env_->text.region(4).count, 0) << extra;
  }
}

TEST_F(TightBlockTest, MoveWithoutRoomLosesNoLine) {
  tight(2);
  mark_block(1, 2);
  go(3);
  keys({KEY_ALT_V, ' '});
  drive();
  EXPECT_EQ(lines(), names({1, 2, 3}));
}

}  // namespace kvn::test
