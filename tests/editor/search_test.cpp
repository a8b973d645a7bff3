#include "tests/shell/env_fixture.h"

namespace kvn::test {

using Lines = std::vector<std::string>;

TEST(PatternMatch, CaseWildcardAndEnd) {
  struct { const char* line; const char* pat; int pos; bool hit; } cases[] = {
      {"10 PRINT X", "print", 3, true},
      {"Print", "PRINT", 0, true},
      {"ABC", "A?C", 0, true},
      {"AB", "A??", 0, false},  // "?" needs a character
      {"ABC", "", 2, true},
      {"ABC", "BC", 0, false},
  };
  for (auto& c : cases)
    EXPECT_EQ(SearchReplace::pattern_match(c.line, int(strlen(c.line)), c.pat, c.pos), c.hit)
        << c.line << " / " << c.pat;
}

class SearchTest : public EnvTest {
 protected:
  void load(const Lines& ls) {
    write_file("TEST.BAS", file_of(ls));
    start();
  }
};

TEST_F(SearchTest, FindsAnyCaseAndSearchAgainMovesOn) {
  load({"10 REM", "20 print a", "30 PRINT b", "40 END"});
  key(KEY_F10);
  type("Print\n");
  drive();
  EXPECT_EQ(line_no(), 2);
  EXPECT_EQ(env_->editor.index, 3);
  EXPECT_EQ(row(24), "Found");
  EXPECT_EQ(attr(24, 0), 0x70);
  key(12);  // Ctrl-L: from the first letter of this occurrence to the next
  drive();
  EXPECT_EQ(line_no(), 3);
  EXPECT_EQ(env_->editor.index, 3);
  key(KEY_ALT_F10);
  drive();
  EXPECT_EQ(row(24), "Not found");
  EXPECT_EQ(line_no(), 3);
  EXPECT_EQ(env_->editor.index, 3);
}

TEST_F(SearchTest, AnchoredSkipsCursorLine) {
  load({"END A", "x END", "end b"});
  key(KEY_ALT_S);
  type("^END\n");
  drive();
  EXPECT_EQ(line_no(), 3);
  EXPECT_EQ(env_->editor.index, 0);
}

TEST_F(SearchTest, EmptyPatternDoesNothing) {
  load({"A", "B"});
  keys({KEY_DOWN, KEY_RIGHT});
  key(KEY_F10);
  key(13);
  drive();
  EXPECT_EQ(line_no(), 2);
  EXPECT_EQ(env_->editor.index, 1);
  EXPECT_TRUE(env_->search.search_pattern.empty());
  key(12);
  drive();
  EXPECT_EQ(line_no(), 2);
}

TEST_F(SearchTest, KeyPressStopsSearch) {
  load(numbered(50));
  key(KEY_F10);
  type("L50\n");
  pc_->pressed.push_back('x');  // arrives while the search runs
  drive();
  EXPECT_EQ(row(24), "Not found");
  EXPECT_EQ(line_no(), 1);
}

TEST_F(SearchTest, SpacePausesAndSecondSpaceContinues) {
  load(numbered(50));
  key(KEY_F10);
  type("L50\n");
  pc_->pressed.push_back(' ');
  key(' ');  // the key that ends the pause
  drive();
  EXPECT_EQ(row(24), "Found");
  EXPECT_EQ(line_no(), 50);
}

TEST_F(SearchTest, FoundLineOffScreenIsCentred) {
  load(numbered(100));
  key(KEY_F10);
  type("L60\n");
  drive();
  EXPECT_EQ(line_no(), 60);
  EXPECT_EQ(env_->editor.top_line(), 49);
  EXPECT_EQ(row(env_->editor.cur_row), "L60");
}

TEST_F(SearchTest, ReplaceWithMaskAndCount) {
  load({"ABC A7C", "AXC"});
  key(KEY_ALT_T);
  type("A?C\nX?Y\n");
  keys({'y', 'Y', 'n'});
  drive();
  EXPECT_EQ(lines(), (Lines{"XBY X7Y", "AXC"}));
  EXPECT_EQ(row(24), "   2 changes.");
  EXPECT_EQ(attr(24, 3), 0x0F);
}

TEST_F(SearchTest, ReplaceQuitAtFirstQuestion) {
  load({"AAA"});
  key(KEY_ALT_T);
  type("A\nB\n");
  key('q');
  drive();
  EXPECT_EQ(lines(), Lines{"AAA"});
  EXPECT_EQ(row(24), "   No changes made");
}

TEST_F(SearchTest, ReplaceTooManyMasks) {
  load({"CAT"});
  key(KEY_ALT_T);
  type("A\nXY?\n");
  key('y');
  drive();
  EXPECT_EQ(lines(), Lines{"CAT"});
  EXPECT_EQ(row(24), "too many ?'s in change mask");
}

// A replacement the text has no room for is not a change: the command ends
// with the message instead of counting it and going on.
TEST_F(SearchTest, ReplaceWithoutRoomEndsTheCommand) {
  load({"A1", "A2"});
  TextBuffer& t = env_->text;
  t.attach(t.area(), uint32_t(8 + 6 + 50 + 1));  // one byte to spare
  for (const char* l : {"A1", "A2"}) {
    t.text_insert_line(l, 2);
    t.text_next_line();
  }
  t.text_goto_line(1);
  env_->editor.line_load();
  key(KEY_ALT_T);
  type("A\nXYZ\n");
  keys({'a', ' ', ' ', ' '});  // all; then enough keys for any further message
  drive();
  EXPECT_EQ(lines(), (Lines{"A1", "A2"}));
  EXPECT_EQ(row(24), "Edit error: Buffer full.");
}

// The scan goes on behind each new text, which may hold the old one.
TEST_F(SearchTest, ReplaceGoesOnBehindTheNewText) {
  struct Case {
    const char* line;
    const char* old_text;
    const char* new_text;
    const char* result;
    const char* message;
  } cases[] = {
      {"PRINT A: PRINT B", "PRINT", "LPRINT", "LPRINT A: LPRINT B", "   2 changes."},
      {"A", "A", "AA", "AA", "   1 changes."},
      {"ABAB", "AB", "?AB", "", "too many ?'s in change mask"},
  };
  for (auto& c : cases) {
    SetUp();
    load({c.line});
    key(KEY_ALT_T);
    type(std::string(c.old_text) + "\n" + c.new_text + "\n");
    key('a');
    drive();
    EXPECT_EQ(lines(), Lines{*c.result ? c.result : c.line}) << c.line;
    EXPECT_EQ(row(24), c.message) << c.line;
  }
}

// Every question is asked with its occurrence on the screen and the cursor
// on it; whatever the answers, the screen shows the text afterwards and
// typing goes into the line the cursor is on.
TEST_F(SearchTest, ReplaceKeepsScreenAndTextInStep) {
  Lines text = numbered(100);
  text[59] = "X60";
  text[61] = "X62";
  text[89] = "X90";
  const std::vector<std::vector<int>> answers = {
      {'q'}, {'n', 'n', 'n'}, {'y', 'q'}, {'n', 'y', 'n'}, {'a'},
  };
  for (auto& a : answers) {
    SetUp();
    load(text);
    for (int i = 0; i < 5; ++i) key(KEY_DOWN);  // line 6, row 6
    key(KEY_ALT_T);
    type("X\nY\n");
    for (int k : a) key(k);
    int questions = 0;
    pc_->before_key = [&] {
      if (row(24) != "Replace ? (Y/N/A/Q)") return;
      ++questions;
      EXPECT_EQ(row(env_->screen.row()).substr(size_t(env_->screen.col()), 1), "X") << "question " << questions;
      EXPECT_EQ(env_->screen.row(), env_->editor.cur_row);
    };
    drive();
    pc_->before_key = nullptr;
    std::string what = "answers " + std::string(a.begin(), a.end());
    EXPECT_EQ(questions, int(a.size())) << what;
    expect_in_step(what);
    type("Z");
    drive();
    expect_in_step(what + ", then Z");
  }
}

TEST_F(SearchTest, ReplaceAnchoredAndEmptyNew) {
  load({"END", "XEND", "end"});
  key(KEY_ALT_T);
  type("^END\nSTOP\n");
  keys({'a'});
  drive();
  EXPECT_EQ(lines(), (Lines{"STOP", "XEND", "STOP"}));
  key(KEY_ALT_T);
  type("X\n\n");  // no new text: nothing happens
  drive();
  EXPECT_EQ(lines(), (Lines{"STOP", "XEND", "STOP"}));
}

}  // namespace kvn::test
