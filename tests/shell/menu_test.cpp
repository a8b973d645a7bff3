/*
 * Drives the drop-down menus with scripted keys and checks the outcome on the emulated screen, in
 * the options and in the editor's text. A test queues keys, lets drive() work through them, then
 * reads characters and attributes by row and column. An attribute has its background in the high
 * hex digit and its foreground in the low one, so 0x7C is the highlighted item (12 on 7) and 0x09
 * a plain one. A test that goes on after a script has ended inside a menu calls SetUp() again
 * first, to get a fresh environment.
 */
#include "shell/menus.h"

#include "tests/shell/env_fixture.h"

namespace kvn::test {

class MenuTest : public EnvTest {
 protected:
  void SetUp() override {
    EnvTest::SetUp();
    // Written before start() loads it. A on row 1 and B on row 2 show later whether a closed menu
    // put back what it covered.
    write_file("TEST.BAS", "A\r\nB\r\n");
    start();
  }
  // The check-mark cell of Options item i.
  uint8_t mark(int i) { return env_->screen.char_at(i + 2, 22); }
  // Reads the item's own text, not the screen, so it also works after the menu has closed. The
  // cast matters where char is signed: there the stored byte is negative and would never equal the
  // int 251.
  bool checked_text(int i) { return env_->menus.option_item(i)[1] == char(251); }
};

TEST_F(MenuTest, OptionsOpenWithMemoryMarked) {
  key(KEY_ALT_O);
  drive();
  EXPECT_EQ(row(2).substr(20, 12), "\xB3   Autosave");
  EXPECT_EQ(mark(OPT_MEMORY), 251);
  EXPECT_EQ(mark(OPT_AUTOSAVE), ' ');
  EXPECT_EQ(attr(2, 21), 0x09);  // items 9 on 0
  EXPECT_EQ(attr(1, 20), 0x0C);  // frame 12 on 0
  EXPECT_EQ(attr(0, 20), 0x07);  // the open title
}

// Each script ends inside the menu (where the screen is looked at) or
// closes it; a menu cannot be re-entered half way.
TEST_F(MenuTest, DebuggerSwitchesThreeOptionsTogether) {
  keys({KEY_ALT_O, 'D', ' '});
  drive();
  EXPECT_EQ(env_->options.opt_debugger, 255);
  EXPECT_EQ(env_->options.opt_range_check, 255);
  EXPECT_EQ(env_->options.opt_line_numbers, 255);
  EXPECT_EQ(mark(OPT_DEBUGGER), 251);
  EXPECT_EQ(mark(OPT_RANGE_CHECK), 251);
  EXPECT_EQ(mark(OPT_LINE_NUMBERS), 251);
  EXPECT_EQ(attr(OPT_DEBUGGER + 2, 21), 0x7C);  // still highlighted
  EXPECT_TRUE(env_->text.code_invalid);
}

TEST_F(MenuTest, DebuggerOffAgainAndClose) {
  // The second space undoes the first, and the linked options go off with the debugger. Esc then
  // closes the menu.
  keys({KEY_ALT_O, 'D', ' ', ' ', 27});
  drive();
  EXPECT_EQ(env_->options.opt_debugger, 0);
  EXPECT_EQ(env_->options.opt_range_check, 0);
  EXPECT_FALSE(env_->menus.option_item(OPT_LINE_NUMBERS)[1] == char(251));
  EXPECT_EQ(env_->screen.win_levels(), 0);
  EXPECT_EQ(row(2), "B");
}

TEST_F(MenuTest, HotKeysCycleThroughSameLetter) {
  // Upper and lower case count alike: R stops at Range Check, and r moves on to the next item with
  // that letter.
  keys({KEY_ALT_O, 'R', 'r'});
  drive();
  EXPECT_EQ(attr(OPT_RANGE_CHECK + 2, 21), 0x09);
  EXPECT_EQ(attr(OPT_RESUME_NEXT + 2, 21), 0x7C);
}

TEST_F(MenuTest, RadioGroupWithEnter) {
  keys({KEY_ALT_O, 'E', 13});
  drive();
  EXPECT_EQ(env_->options.opt_output, 1);
  EXPECT_TRUE(checked_text(OPT_EXE));
  EXPECT_FALSE(checked_text(OPT_MEMORY));
  EXPECT_EQ(env_->screen.win_levels(), 0);
  EXPECT_EQ(row(1), "A");  // the menu is closed
  // A fresh environment starts with every option off and Memory marked.
  SetUp();
  EXPECT_EQ(env_->options.opt_output, 0);
  EXPECT_TRUE(checked_text(OPT_MEMORY));
  EXPECT_FALSE(checked_text(OPT_EXE));
}

TEST_F(MenuTest, LeftFromFileIsOptions) {
  keys({KEY_ALT_F, KEY_LEFT});
  drive();
  EXPECT_EQ(mark(OPT_MEMORY), 251);
  // Going left from the first menu wraps round to the last. One level, not two, shows that the
  // File window was closed before Options opened.
  EXPECT_EQ(env_->screen.win_levels(), 1);
}

TEST_F(MenuTest, RightFromOptionsIsFileAndEnterWithoutHighlightDoesNothing) {
  keys({KEY_ALT_O, KEY_RIGHT});
  drive();
  EXPECT_EQ(row(2).substr(4, 15), "  Load... Alt-L");
  SetUp();
  keys({KEY_ALT_F, 13});
  drive();
  EXPECT_EQ(env_->screen.win_levels(), 0);
  EXPECT_EQ(row(1), "A");
}

TEST_F(MenuTest, NoHotKeyIsIgnored) {
  keys({KEY_ALT_E, 'C'});
  drive();
  EXPECT_EQ(attr(2, 10), 0x09);
  EXPECT_EQ(attr(5, 10), 0x09);
}

TEST_F(MenuTest, EscapeRestoresBar) {
  keys({KEY_ALT_E, 27});
  drive();
  EXPECT_EQ(attr(0, 9), 0x74);  // title back in the bar colours
  EXPECT_EQ(row(1), "A");
}

TEST_F(MenuTest, UpFromNothingIsLastThenDownWraps) {
  // With nothing highlighted, Up goes to the last item, row 3 of this two-item menu. Down from
  // there wraps to row 2.
  keys({KEY_ALT_R, KEY_UP});
  drive();
  EXPECT_EQ(attr(3, 16), 0x7C);
  SetUp();
  keys({KEY_ALT_R, KEY_UP, KEY_DOWN});
  drive();
  EXPECT_EQ(attr(2, 16), 0x7C);
  EXPECT_EQ(attr(3, 16), 0x09);
}

TEST_F(MenuTest, FileNewAndExit) {
  type("x");
  keys({KEY_ALT_F, 'N', 13, 'n', 13});  // New, decline to save
  drive();
  EXPECT_TRUE(lines().empty());
  EXPECT_EQ(env_->files.file_name, "UNNAMED.BAS");
  EXPECT_EQ(read_file("TEST.BAS"), "A\r\nB\r\n");
  // New has closed its menu, so the same environment can take a second script. The text is now
  // empty and unmodified, so Exit needs no answer to a save question.
  keys({KEY_ALT_F, 'E', 13});
  drive();
  EXPECT_TRUE(env_->exit_requested);
}

TEST_F(MenuTest, EditorHelpBox) {
  keys({KEY_ALT_E, 'H', 13});
  drive();
  EXPECT_EQ(row(4).substr(5, 52), "\xBA  Cursor Movement                     File Commands");
  EXPECT_EQ(row(4).substr(75), "\xBA");
  EXPECT_EQ(row(23).substr(28, 25), "\xB5Press any key to return\xC6");
  EXPECT_EQ(attr(4, 8), 0x71);
}

TEST_F(MenuTest, EditorHelpGoesAwayOnAnyKey) {
  keys({KEY_ALT_E, 'H', 13, ' '});
  drive();
  EXPECT_EQ(row(4), "");
  EXPECT_EQ(env_->screen.win_levels(), 0);
}

TEST_F(MenuTest, HooksForLaterCommands) {
  int compiled = 0, ran = 0, helped = 0;
  env_->hooks.compile = [&](Environment&) { ++compiled; };
  env_->hooks.run = [&](Environment&) { ++ran; };
  env_->hooks.help_view = [&](Environment&) { ++helped; };
  // The function keys and the Run menu reach the same hooks, so compile and run count two each,
  // and help, called by F1 alone here, counts one.
  keys({KEY_F7, KEY_F9, KEY_F1, KEY_ALT_R, 'C', 13, KEY_ALT_R, 'R', 13});
  drive();
  EXPECT_EQ(compiled, 2);
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(helped, 1);
}

TEST_F(MenuTest, HelpWithoutViewer) {
  key(KEY_F1);
  drive();
  EXPECT_EQ(row(24), "  Help not available");
}

}  // namespace kvn::test

namespace kvn::test {

// Based on EnvTest because MenuTest has already started the environment in its SetUp(), while /M
// has to be there at start-up.
TEST_F(EnvTest, MonochromeScheme) {
  key(KEY_ALT_F);  // the script ends with the File menu open
  EXPECT_EQ(run({"/M"}, false), 2);
  EXPECT_EQ(attr(0, 3), 0x07);   // the open title
  EXPECT_EQ(attr(0, 9), 0x70);   // other titles, hot letter too: 0 on 7
  EXPECT_EQ(attr(0, 10), 0x70);
  EXPECT_EQ(attr(1, 3), 0x07);   // frame 7 on 0
  EXPECT_EQ(attr(2, 4), 0x07);   // items 7 on 0
}

}  // namespace kvn::test
