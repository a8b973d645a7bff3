#include "tests/shell/env_fixture.h"

namespace kvn::test {

class PromptTest : public EnvTest {
 protected:
  void SetUp() override {
    EnvTest::SetUp();
    start();
  }
  int ask(std::string& answer, const char* pattern = "*.bas") {
    int r = -2;
    with_keys([&] { r = env_->prompts.ask_filename(answer, "File : ", pattern); });
    return r;
  }
  void files(int n) {
    for (int i = 1; i <= n; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "F%02d.BAS", i);
      write_file(name, "");
    }
  }
};

TEST_F(PromptTest, EmptyAndEscape) {
  std::string a = "old";
  key(13);
  EXPECT_EQ(ask(a, nullptr), 0);
  EXPECT_EQ(a, "");
  type("HALF");
  key(27);
  EXPECT_EQ(ask(a, nullptr), 0);
}

TEST_F(PromptTest, ProposedPatternIsReplacedOrEdited) {
  std::string a;
  type("P\n");
  EXPECT_EQ(ask(a), 1);
  EXPECT_EQ(a, "P");
  key(8);
  key(13);  // "*.ba": still a pattern, so the picker opens and finds nothing
  key(' ');
  key(27);  // leave the question asked again
  EXPECT_EQ(ask(a), 0);
}

// A tab is echoed as blanks up to the next stop; erasing it takes the
// cursor back to where the tab began, so the field on screen stays the text.
TEST_F(PromptTest, BackspaceOverATabInTheField) {
  std::string buf;
  type("A\t");
  key(8);
  type("B\tC");
  key(8);
  key(8);
  type("D");
  with_keys([&] {
    env_->screen.clear_message_line();
    env_->screen.put_string("File : ");
    env_->prompts.line_input(buf, 65, false);
  });
  EXPECT_EQ(buf, "ABD");
  EXPECT_EQ(row(24), "File : ABD");
  EXPECT_EQ(env_->screen.col(), 10);
}

// "File to read : " and a full 65-character name end in the last column;
// the echo must not scroll the whole screen up.
TEST_F(PromptTest, FullFieldInTheLastColumnDoesNotScroll) {
  std::string a;
  std::string bar = row(0);
  type(std::string(65, 'n'));
  with_keys([&] { env_->prompts.ask_filename(a, "File to read : ", nullptr); });
  EXPECT_EQ(row(0), bar);
  EXPECT_EQ(row(24), "File to read : " + std::string(65, 'n'));
}

TEST_F(PromptTest, FieldLimit) {
  std::string a;
  type(std::string(70, 'x') + "\n");
  EXPECT_EQ(ask(a, nullptr), 1);
  EXPECT_EQ(a.size(), 65u);
}

TEST_F(PromptTest, PickerSortsAndReturnsDirectoryPart) {
  write_file("WORK\\ZED.BAS", "");
  write_file("WORK\\ALPHA.BAS", "");
  write_file("WORK\\MID.BAS", "");
  write_file("WORK\\NOTE.TXT", "");
  std::string a;
  type("C:\\WORK\\*.BAS\n");
  key(KEY_DOWN);  // second name
  key(13);     // choose it: the answer field shows it
  key(13);     // accept
  EXPECT_EQ(ask(a), 1);
  EXPECT_EQ(a, "C:\\WORK\\MID.BAS");
  EXPECT_EQ(env_->screen.win_levels(), 0);
}

TEST_F(PromptTest, PickerScreen) {
  files(3);
  std::string a;
  type("*.BAS\n");
  key(KEY_DOWN);
  ask(a);  // the script ends inside the picker
  EXPECT_EQ(row(4).substr(27, 7), "C:\\WORK");
  EXPECT_EQ(row(6).substr(27, 7), "F01.BAS");
  EXPECT_EQ(attr(7, 27), 0x70);  // the current name
  EXPECT_EQ(attr(6, 27), 0x07);
  EXPECT_EQ(row(24).substr(7), "F02.BAS");  // echoed in the answer field
  EXPECT_EQ(env_->screen.char_at(3, 24), 201);
  EXPECT_EQ(env_->screen.char_at(5, 25), 218);
}

// DOS directories go 64 characters deep; a title that long must not push
// the picker's window past the screen's right edge, where it could not be
// saved or put back.
TEST_F(PromptTest, DeepDirectoryTitleStaysOnTheScreen) {
  files(3);
  pc_->cwd = "PROJECTS\\BASIC\\SAMPLES\\GAMES\\ARCADE\\SPACE\\LEVELS\\FINAL";
  std::vector<std::string> before;
  for (int r = 0; r < 24; ++r) before.push_back(row(r));
  std::string a;
  type("*.BAS\n");
  key(27);
  ask(a);  // Esc: the picker goes away, the question is asked again
  for (int r = 3; r < 22; ++r) EXPECT_EQ(row(r), before[size_t(r)]) << r;
  EXPECT_EQ(row(24).find("closewin"), std::string::npos);
}

TEST_F(PromptTest, PickerPaging) {
  files(40);
  struct Case {
    std::vector<int> ks;
    int first_row_name, current;
  } cases[] = {
      {{KEY_PGDN}, 15, 15},                 // PgDn from index 0
      {{KEY_END}, 27, 40},                 // End
      {{KEY_END, KEY_PGUP}, 13, 26},          // End, PgUp
      {{KEY_PGDN, KEY_HOME}, 1, 1},            // PgDn, Home
      {{KEY_PGDN, KEY_PGDN, KEY_PGDN, KEY_PGDN}, 27, 40},
      {{KEY_UP}, 1, 1},                   // Up at index 0
  };
  for (auto& c : cases) {
    SetUp();
    files(40);
    std::string a;
    type("*.BAS\n");
    for (int k : c.ks) key(k);
    ask(a);
    char want[16];
    std::snprintf(want, sizeof want, "F%02d.BAS", c.first_row_name);
    EXPECT_EQ(row(6).substr(27, 7), want) << c.ks.size();
    std::snprintf(want, sizeof want, "F%02d.BAS", c.current);
    EXPECT_EQ(row(24).substr(7), want) << c.ks.size();
  }
}

TEST_F(PromptTest, NoFilesAndEscapeBringBackTheInitialPattern) {
  std::string a;
  type("Q*.BAS\n");
  key(' ');  // "No files found" waits for a key
  ask(a);
  EXPECT_EQ(row(24), "File : *.bas");
  SetUp();
  files(2);
  type("F*\n");
  key(27);  // Esc in the picker
  ask(a);
  EXPECT_EQ(row(24), "File : *.bas");
  EXPECT_EQ(env_->screen.win_levels(), 0);
}

TEST_F(PromptTest, NoFilesMessages) {
  struct { const char* pattern; const char* message; } cases[] = {
      {"Q*.BAS\n", "          No files found"},
      {"NODIR\\*.BAS\n", "          Bad directory path."},
  };
  for (auto& c : cases) {
    SetUp();
    std::string a;
    type(c.pattern);
    ask(a);  // ends while the message waits
    EXPECT_EQ(row(24), c.message);
  }
}

TEST_F(PromptTest, LoadThroughPicker) {
  write_file("ONE.BAS", "first\r\n");
  write_file("TWO.BAS", "second\r\n");
  key(KEY_ALT_L);  // Alt-L, field shows *.bas
  keys({13, KEY_DOWN, 13, 13});
  drive();
  EXPECT_EQ(env_->files.file_name, "TWO.BAS");
  EXPECT_EQ(row(1), "second");
}

}  // namespace kvn::test
