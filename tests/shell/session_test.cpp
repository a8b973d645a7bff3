// Whole sessions: start-up, typing, saving, leaving.
#include "tests/shell/env_fixture.h"

namespace kvn::test {

// The last line gets its line end in the file although Enter was not typed after it. Saving also
// clears the modified state: the Alt-X that run() adds by default leaves with 0 instead of asking.
TEST_F(EnvTest, WriteSaveAndLeave) {
  type("10 PRINT \"HI\"\n20 END");
  key(KEY_ALT_W);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(read_file("TEST.BAS"), "10 PRINT \"HI\"\r\n20 END\r\n");
}

TEST_F(EnvTest, StartupScreenAndStatusLine) {
  write_file("PROG.BAS", "A\r\nB\r\nC\r\n");
  env_->files.file_name = "PROG.BAS";
  start("PROG.BAS");
  EXPECT_EQ(row(1), "A");
  EXPECT_EQ(row(3), "C");
  std::string bar = row(0);
  EXPECT_EQ(bar.substr(0, 30), std::string("\xC7\xC4\xC4") + "File  Edit  Run  Options\xC4\xC4\xB6");
  EXPECT_EQ(bar.substr(31, 8), "PROG.BAS");
  // The field holds the current line and the line count; column 74 holds the cursor column,
  // counted from 1.
  EXPECT_EQ(bar.substr(62, 12), "1/3         ");
  EXPECT_EQ(bar.substr(74, 1), "1");
  EXPECT_EQ(bar.substr(78, 1), "I");
  EXPECT_EQ(attr(0, 3), 0x74);  // hot letter 4 on 7
  EXPECT_EQ(attr(0, 4), 0x71);
  EXPECT_EQ(attr(0, 31), 0x70);
}

TEST_F(EnvTest, ExitAsksOnlyWhenModified) {
  write_file("TEST.BAS", "X\r\n");
  // Unchanged text: Alt-X leaves at once.
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(read_file("TEST.BAS"), "X\r\n");
}

TEST_F(EnvTest, SaveQuestionIgnoresOtherKeysAndEditsTheAnswer) {
  type("NEW");
  key(KEY_ALT_X);                      // Alt-X asks
  // Backspace takes the N back, so the answer that Enter confirms is Y and the file is written.
  keys({27, KEY_UP, 'N', 8, 'Y', 13});  // Esc, Up ignored; N, Backspace, Y, Enter
  EXPECT_EQ(run({"TEST.BAS"}, false), 0);
  EXPECT_EQ(read_file("TEST.BAS"), "NEW\r\n");
}

TEST_F(EnvTest, SaveQuestionNoLeavesFileAlone) {
  type("NEW");
  keys({KEY_ALT_X, 'n', 13});
  EXPECT_EQ(run({"TEST.BAS"}, false), 0);
  EXPECT_FALSE(exists("TEST.BAS"));
}

TEST_F(EnvTest, SaveAndExitWithCtrlKX) {
  type("Q");
  // 11 is Ctrl-K. This command saves without asking, so no answer follows in the script.
  keys({11, 'X'});
  EXPECT_EQ(run({"TEST.BAS"}, false), 0);
  EXPECT_EQ(read_file("TEST.BAS"), "Q\r\n");
}

TEST_F(EnvTest, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    std::string name;
    bool mono;
  } cases[] = {
      {{}, "UNNAMED.BAS", false},
      {{"/m"}, "UNNAMED.BAS", true},
      {{"/M", "A.BAS", "B.BAS"}, "B.BAS", true},
      {{"/X", "NEWPROG"}, "NEWPROG.bas", false},
  };
  // SetUp() gives each case a new environment, so the name and scheme of one do not carry over.
  // The last file name wins, an unknown switch is passed over, and a name without an extension
  // gets .bas.
  for (const Case& c : cases) {
    SetUp();
    EXPECT_EQ(run(c.args), 0);
    EXPECT_EQ(env_->files.file_name, c.name);
    EXPECT_EQ(env_->mono(), c.mono);
  }
}

TEST_F(EnvTest, TooLittleMemoryEndsWithCodeOne) {
  pc_->free_paragraphs = 515;
  EXPECT_EQ(run(), 1);
  EXPECT_NE(row(25 - 1).find("kvn: Not enough memory"), std::string::npos);
}

TEST_F(EnvTest, HelpIndexFillingTheBlockIsNotEnoughMemory) {
  pc_->free_paragraphs = 512 + 16;
  // The hook returns its argument moved on by 250, as if an index had been loaded there. The 16
  // paragraphs above 512 are 256 bytes, so this index uses up nearly all of them.
  env_->hooks.help_load_index = [](Environment&, uint32_t p) { return p + 250; };
  EXPECT_EQ(run(), 1);
}

TEST_F(EnvTest, RedrawPutsTheEditorBack) {
  write_file("TEST.BAS", "ONE\r\nTWO\r\n");
  start();
  keys({KEY_DOWN, 'x'});
  drive();
  env_->screen.clear_screen();
  env_->redraw_screen();
  EXPECT_EQ(row(1), "ONE");
  EXPECT_EQ(row(2), "xTWO");
  EXPECT_EQ(row(0).substr(31, 8), "TEST.BAS");
  EXPECT_EQ(env_->screen.row(), 2);
  EXPECT_EQ(env_->screen.col(), 1);
}

TEST_F(EnvTest, ScriptThatRunsDryEndsTheSession) {
  type("ABC");  // no Alt-X
  // Without the added Alt-X the keys run out while the editor still waits, and the result is 2
  // instead of 0.
  EXPECT_EQ(run({"TEST.BAS"}, false), 2);
}

TEST_F(EnvTest, PrefixKeys) {
  start();
  // Ctrl-K d (lower case) is swallowed; Ctrl-K Ctrl-D saves.
  type("X");
  keys({11, 'd'});
  drive();
  EXPECT_FALSE(exists("TEST.BAS"));
  keys({11, 4});
  drive();
  // The file holds just X, so the swallowed d did not get into the text either.
  EXPECT_EQ(read_file("TEST.BAS"), "X\r\n");
  EXPECT_EQ(env_->translate_key(KEY_F2), KEY_F2);  // F2 is no command
}

TEST_F(EnvTest, TabAndEscape) {
  start();
  keys({9, 'A', 27, KEY_F2, KEY_ALT_B});  // Tab, A, Esc, F2, Alt-B
  drive();
  // The tab stays one character in the line but takes 8 columns on the screen. With the A after it
  // the cursor is in column 10, and Esc, F2 and Alt-B have added nothing.
  EXPECT_EQ(std::string(env_->editor.line, size_t(env_->editor.line_len)), "\tA");
  EXPECT_EQ(row(1), "        A");
  EXPECT_EQ(row(0).substr(74, 3), "10 ");
}

}  // namespace kvn::test
