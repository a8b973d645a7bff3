// Headless sessions with the help viewer plugged into the environment: the
// start-up question, finding and loading kvn.hlp, pages, the subject list
// and the page history.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "help/help_file_builder.h"
#include "help/help_viewer.h"
#include "tests/shell/env_fixture.h"

namespace kvn::test {
namespace {

constexpr int F1 = 0x13B, F2 = 0x13C, F3 = 0x13D, F4 = 0x13E, DOWN = 0x150;

std::string lines_of(const std::string& stem, int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += stem + std::to_string(i) + "\n";
  return s;
}

std::string help_file(const std::string& source) {
  std::string error;
  std::string bytes = build_help_file(source, error);
  EXPECT_EQ(error, "");
  return bytes;
}

// Subjects given out of order, so that the list shows the sort; the filler
// page keeps the file above the size below which it is ignored.
const char kSmall[] =
    "@ Zeta\nzeta page\n"
    "@ Alpha\nalpha page\nsecond alpha line\n"
    "@ Mid\nmid page\n"
    "@ Filler\n"
    "..................................................................\n";

class HelpTest : public EnvTest {
 protected:
  // Also called again by table tests for a fresh session per case; the
  // viewer goes first, as it holds the old platform's open file.
  void SetUp() override {
    viewer_.reset();
    vars_.clear();
    EnvTest::SetUp();
    viewer_ = std::make_unique<HelpViewer>(*env_, [this](const std::string& n) {
      auto it = vars_.find(n);
      return it == vars_.end() ? std::string() : it->second;
    });
    viewer_->install();
  }
  void TearDown() override { viewer_.reset(); }

  // The question answered with `answer`, then the editor up on TEST.BAS.
  void open_and_start(int answer = 'y') {
    env_->screen.screen_init();
    key(answer);
    env_->help_state = viewer_->help_open();
    start();
  }
  // A fresh session on a help file made from `source`, driven by `ks`.
  void session(const std::string& source, std::initializer_list<int> ks) {
    SetUp();
    write_file("KVN.HLP", help_file(source));
    open_and_start();
    keys(ks);
    drive();
  }
  bool on_screen(const std::string& text) {
    for (int r = 0; r < 25; ++r)
      if (row(r).find(text) != std::string::npos) return true;
    return false;
  }

  std::map<std::string, std::string> vars_;
  std::unique_ptr<HelpViewer> viewer_;
};

TEST_F(HelpTest, QuestionAcceptsOnlyYOrNInEitherCase) {
  struct Case {
    std::vector<int> keys;
    int state;
    char echo;
  } cases[] = {{{'y'}, 1, 'Y'}, {{'N'}, 2, 'N'}, {{'x', '1', 13, 'n'}, 2, 'N'}, {{'q', 'Y'}, 1, 'Y'}};
  for (const Case& c : cases) {
    SetUp();
    write_file("KVN.HLP", help_file(kSmall));
    for (int k : c.keys) key(k);
    env_->screen.screen_init();
    env_->screen.set_cursor(8, 30);
    EXPECT_EQ(viewer_->help_open(), c.state);
    EXPECT_EQ(row(8).substr(30), std::string("Load help file? (Y/N)") + c.echo);
  }
}

TEST_F(HelpTest, StartUpAsksAndDecliningLeavesHelpOff) {
  write_file("KVN.HLP", help_file(kSmall));
  key('n');
  key(F1);
  run();
  EXPECT_EQ(env_->help_state, 2);
  EXPECT_FALSE(viewer_->loaded());
}

TEST_F(HelpTest, F1AfterDecliningSaysHelpNotAvailable) {
  write_file("KVN.HLP", help_file(kSmall));
  open_and_start('n');
  key(F1);
  drive();
  EXPECT_EQ(row(24), "  Help not available");
  EXPECT_EQ(attr(24, 2), 0x0F);
  EXPECT_EQ(env_->screen.win_levels(), 0);
}

TEST_F(HelpTest, FileIsFoundInTheCurrentDirectoryOrWhereKvnPoints) {
  struct Case {
    const char* file;  // where the fake drive holds it
    const char* kvn;   // value of KVN, "" unset
    int state;
  } cases[] = {
      {"KVN.HLP", "", 1},
      {"HELP\\KVN.HLP", "C:\\HELP", 1},
      {"HELP\\KVN.HLP", "C:\\HELP\\", 1},
      {"KVN.HLP", "C:\\HELP", 1},  // the current directory comes first
      {"HELP\\KVN.HLP", "", 0},
      {"OTHER\\KVN.HLP", "C:\\HELP", 0},
  };
  for (const Case& c : cases) {
    SetUp();
    write_file(c.file, help_file(kSmall));
    if (*c.kvn) vars_["KVN"] = c.kvn;
    key('y');
    env_->screen.screen_init();
    EXPECT_EQ(viewer_->help_open(), c.state) << c.file << " KVN=" << c.kvn;
    if (c.state == 0) {
      EXPECT_EQ(row(0).find("Load help"), std::string::npos);
    }
  }
}

TEST_F(HelpTest, NoHelpFileMeansNoQuestionAndNoHelp) {
  key(F1);
  run();
  EXPECT_EQ(env_->help_state, 0);
  EXPECT_FALSE(viewer_->loaded());
}

TEST_F(HelpTest, DamagedFilesAreTreatedAsNoHelpFile) {
  std::string good = help_file(kSmall);
  auto with_index_at = [&](uint32_t at) {
    std::string s = good;
    for (int i = 0; i < 4; ++i) s[size_t(i)] = char((at >> (8 * i)) & 0xFF);
    return s;
  };
  uint32_t at = uint32_t(uint8_t(good[0])) | uint32_t(uint8_t(good[1])) << 8;
  std::string too_many = good;
  too_many[at] = char(0xFF);  // 255 records promised, 4 there
  std::string no_width = good;
  no_width[at + 2] = 0;
  no_width[at + 3] = 0;
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"shorter than 100 bytes", good.substr(0, 99)},
      {"empty", ""},
      {"index past the end", with_index_at(uint32_t(good.size()) + 10)},
      {"index inside the header", with_index_at(2)},
      {"index of a few bytes", with_index_at(uint32_t(good.size()) - 2)},
      {"more records than bytes", too_many},
      {"zero name width", no_width},
      {"a text file", "This is no help file at all.\r\n" + std::string(200, 'x')},
      {"a program", std::string("\x7f" "ELF\2\1\1", 7) + std::string(300, '\0')},
  };
  for (const Case& c : cases) {
    SetUp();
    write_file("KVN.HLP", c.bytes);
    open_and_start();
    EXPECT_FALSE(viewer_->loaded()) << c.what;
    key(F1);
    drive();
    EXPECT_EQ(row(24), "  Help not available") << c.what;
    // The text area starts where it would without help.
    EXPECT_EQ(env_->text.linear(0), uint32_t(0x10000)) << c.what;
  }
}

// Help files whose index looks sound but whose bytes are anything at all:
// the viewer may show odd names or empty pages, but it must neither crash
// nor leave the editor in a state it cannot come back from.
TEST_F(HelpTest, GarbledIndexNeverBreaksTheViewer) {
  std::string good = help_file(kSmall);
  uint32_t at = uint32_t(uint8_t(good[0])) | uint32_t(uint8_t(good[1])) << 8;
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (int round = 0; round < 40; ++round) {
    std::string bytes = good;
    // Garble the records (names and offsets), keeping count and width.
    for (int i = 0; i < 12; ++i) bytes[at + 4 + next() % (bytes.size() - at - 4)] = char(next());
    SetUp();
    write_file("KVN.HLP", bytes);
    open_and_start();
    drive();
    std::string menu = row(0);
    keys({F1, F2, DOWN, 13, F3, F4, F2, 27, F1});
    drive();
    EXPECT_EQ(env_->screen.win_levels(), 0) << round;
    EXPECT_EQ(row(0), menu) << round;
  }
}

// The help file installed with kvn is a host file outside drive C:, read
// when neither the current directory nor KVN has one.
TEST_F(HelpTest, InstalledFileIsTheLastPlaceLooked) {
  std::string installed = (std::filesystem::temp_directory_path() /
                           ("kvn-installed-" + std::to_string(::getpid()) + ".hlp")).string();
  std::string missing = installed + ".none";
  std::string folder = std::filesystem::temp_directory_path().string();
  std::string fifo = installed + ".fifo";  // opening it must not wait for a writer
  ::unlink(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  {
    std::ofstream f(installed, std::ios::binary);
    f << help_file(kSmall);
  }
  struct Case {
    const char* what;
    bool drive_file;
    std::vector<std::string> paths;
    int state;
  } cases[] = {
      {"only the installed file", false, {missing, folder, fifo, installed}, 1},
      {"the drive's file comes first", true, {installed}, 1},
      {"nothing installed", false, {missing, folder, fifo}, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    viewer_->set_installed_files(c.paths);
    if (c.drive_file) write_file("KVN.HLP", help_file("@ Own\nown page\n@ Pad\n" + std::string(80, '.') + "\n"));
    key('y');
    env_->screen.screen_init();
    EXPECT_EQ(viewer_->help_open(), c.state) << c.what;
    if (c.state != 1) continue;
    start();
    keys({F1, F2, 13});
    drive();
    // The list opens on the first name: "Alpha" from the installed file,
    // "Own" from the drive.
    const char* page = c.drive_file ? "own page" : "alpha page";
    EXPECT_EQ(row(1), page) << c.what;
    keys({F3, F4});  // a second read of the page seeks back in the file
    drive();
    EXPECT_EQ(row(1), page) << c.what;
  }
  std::filesystem::remove(installed);
  std::filesystem::remove(fifo);
}

// Ctrl-F1 looks up the keyword under the cursor, two-word subjects first.
TEST_F(HelpTest, CtrlF1OpensTheSubjectOfTheWordUnderTheCursor) {
  const std::string source =
      "@ PRINT\nprint page\n@ PRINT USING\nusing page\n@ ON ERROR\non error page\n"
      "@ LEFT$\nleft page\n@ $INCLUDE\ninclude page\n@ Filler\n" + std::string(80, '.') + "\n";
  struct Case {
    const char* line;
    int column;        // of the cursor
    const char* page;  // its first row; "" for the subject list
  } cases[] = {
      {"PRINT X", 0, "print page"},
      {"PRINT X", 3, "print page"},
      {"PRINT X", 5, "print page"},  // just after the word
      {"  print using \"##\"; 3", 10, "using page"},
      {"PRINT USING F$; 3", 2, "using page"},
      {"ON ERROR GOTO 100", 0, "on error page"},
      {"ON ERROR GOTO 100", 4, "on error page"},
      {"A$ = LEFT$(B$, 2)", 7, "left page"},
      {"$INCLUDE \"X.BAS\"", 1, "include page"},
      {"GOTO 10", 1, ""},  // no such subject
      {"(  )", 2, ""},      // no word at all
  };
  for (const Case& c : cases) {
    // Once to look at the viewer, once more to leave it again.
    for (bool leave : {false, true}) {
      SetUp();
      write_file("KVN.HLP", help_file(source));
      write_file("TEST.BAS", std::string(c.line) + "\r\n");
      open_and_start();
      for (int i = 0; i < c.column; ++i) key(0x14D);
      key(KEY_CTRL_F1);
      if (leave) {
        key(27);                // leaves the page, or the list
        if (!*c.page) key(F1);  // and then the viewer
      }
      drive();
      if (leave) {
        EXPECT_EQ(env_->screen.win_levels(), 0) << c.line;
        EXPECT_EQ(row(1), c.line) << c.line;
      } else if (*c.page) {
        EXPECT_EQ(row(1), c.page) << c.line << " at " << c.column;
        EXPECT_EQ(viewer_->history_count(), 1) << c.line;
      } else {
        EXPECT_EQ(row(0).substr(5, 9), "Esc:Exit ") << c.line << " at " << c.column;
      }
    }
  }
}

TEST_F(HelpTest, CtrlF1WithoutHelpSaysSo) {
  write_file("TEST.BAS", "PRINT\r\n");
  open_and_start();
  key(KEY_CTRL_F1);
  drive();
  EXPECT_EQ(row(24), "  Help not available");
}

TEST_F(HelpTest, IndexSitsBelowTheTextAndIsSorted) {
  std::string bytes = help_file(kSmall);
  write_file("KVN.HLP", bytes);
  open_and_start();
  ASSERT_TRUE(viewer_->loaded());
  uint32_t at = uint32_t(uint8_t(bytes[0])) | uint32_t(uint8_t(bytes[1])) << 8;
  uint32_t size = uint32_t(bytes.size()) - at;
  EXPECT_EQ(env_->text.linear(0), (0x10000 + size + 15) & ~15u);
  Memory& m = env_->mem;
  EXPECT_EQ(m.read16(0x10000), 4);
  int w = m.read16(0x10002);
  std::vector<std::string> names;
  for (int i = 0; i < 4; ++i) {
    std::string n;
    for (uint32_t a = 0x10004 + uint32_t(i * (w + 4)); m.read8(a); ++a) n.push_back(char(m.read8(a)));
    names.push_back(n);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Filler", "Mid", "Zeta"}));
}

TEST_F(HelpTest, F1WithEmptyHistoryShowsKeySummaryAndF3F4DoNothing) {
  session(kSmall, {F1, F3, F4});
  EXPECT_EQ(row(0), "     F1:Edit   F2:New Subject   F3:Previous help screen  F4:Next help screen");
  EXPECT_EQ(attr(0, 0), 0x70);
  EXPECT_TRUE(on_screen("Cursor Movement"));
  EXPECT_EQ(viewer_->current_entry(), -1);
  EXPECT_EQ(env_->screen.win_levels(), 1);
}

TEST_F(HelpTest, LeavingTheViewerPutsTheEditorBack) {
  for (int leave : {F1, 27, 0x12D}) {
    session(kSmall, {});
    std::string menu = row(0);
    int cursor_row = env_->screen.row(), cursor_col = env_->screen.col();
    keys({F1, F2, 13, leave});
    drive();
    EXPECT_EQ(row(0), menu) << leave;
    EXPECT_EQ(env_->screen.win_levels(), 0) << leave;
    EXPECT_EQ(env_->screen.row(), cursor_row) << leave;
    EXPECT_EQ(env_->screen.col(), cursor_col) << leave;
    EXPECT_FALSE(env_->exit_requested) << leave;  // Alt-X leaves only the viewer
  }
}

TEST_F(HelpTest, SubjectListShowsSortedNames) {
  session(kSmall, {F1, F2});
  EXPECT_EQ(row(0), std::string("     Esc:Exit  Enter:View subject  ") + char(24) + char(25) + ":Select subject");
  EXPECT_NE(row(7).find("Alpha"), std::string::npos);
  EXPECT_NE(row(8).find("Filler"), std::string::npos);
  EXPECT_NE(row(10).find("Zeta"), std::string::npos);
}

TEST_F(HelpTest, ChosenSubjectIsShownAndRemembered) {
  session(kSmall, {F1, F2, DOWN, DOWN, 13});
  EXPECT_EQ(row(1), "mid page");
  EXPECT_EQ(row(2), "");  // *END* stops the page
  EXPECT_EQ(row(0).substr(0, 12), "     F1:Edit");
  EXPECT_EQ(viewer_->history_count(), 1);
  // Esc in the list keeps the page and adds nothing.
  session(kSmall, {F1, F2, DOWN, DOWN, 13, F2, 27});
  EXPECT_EQ(row(1), "mid page");
  EXPECT_EQ(viewer_->history_count(), 1);
  // Reopening shows the subject viewed last.
  session(kSmall, {F1, F2, 13, F2, DOWN, DOWN, 13, 27, F1});
  EXPECT_EQ(row(1), "mid page");
  EXPECT_EQ(viewer_->current_entry(), 1);
}

TEST_F(HelpTest, LongPageStopsAtMore) {
  struct Case {
    const char* what;
    std::vector<int> keys;  // after the first "--More--"
    std::vector<std::pair<int, std::string>> rows;
    bool asking;  // still at a "--More--"
  } cases[] = {
      {"first screenful", {}, {{1, "line1"}, {23, "line23"}, {24, "--More--"}}, true},
      // Space: one more line, then the question again under it.
      {"space", {' '}, {{1, "line2"}, {23, "line24"}, {24, "--More--"}}, true},
      // Any other key: the rest of the page (30 lines in all).
      {"other key", {'x'}, {{17, "line24"}, {23, "line30"}, {24, ""}}, false},
      {"space then other", {' ', 13}, {{23, "line30"}, {24, ""}}, false},
      {"esc", {27}, {{1, "line1"}, {23, "line23"}, {24, ""}}, false},
  };
  for (const Case& c : cases) {
    SetUp();
    write_file("KVN.HLP", help_file("@ Long\n" + lines_of("line", 30)));
    open_and_start();
    keys({F1, F2, 13});
    for (int k : c.keys) key(k);
    drive();
    for (auto& [r, text] : c.rows) EXPECT_EQ(row(r), text) << c.what << " row " << r;
    EXPECT_EQ(attr(24, 0) == 0x0F, c.asking) << c.what;
    // Row 0 keeps the key line only while a page is being written.
    EXPECT_EQ(env_->screen.win_top, c.asking ? 1 : 0) << c.what;
  }
}

TEST_F(HelpTest, ReopenedPageShowsOnlyTheFirstScreenful) {
  write_file("KVN.HLP", help_file("@ Long\n" + lines_of("line", 30)));
  open_and_start();
  keys({F1, F2, 13, 'x', F1, F1});
  drive();
  EXPECT_EQ(row(1), "line1");
  EXPECT_EQ(row(23), "line23");
  EXPECT_EQ(row(24), "");
  EXPECT_EQ(env_->screen.win_top, 0);
}

TEST_F(HelpTest, HistoryKeepsTheLastNineAndF3EndsAtTheKeySummary) {
  std::string src;
  for (int i = 0; i < 10; ++i) src += "@ S" + std::to_string(i) + "\npage " + std::to_string(i) + "\n";
  // Views subjects 0-9, then goes back `back` times and forward `fwd` times.
  auto view_all = [&](int back, int fwd) {
    SetUp();
    write_file("KVN.HLP", help_file(src));
    open_and_start();
    key(F1);
    for (int i = 0; i < 10; ++i) {
      key(F2);
      for (int d = 0; d < i; ++d) key(DOWN);
      key(13);
    }
    for (int i = 0; i < back; ++i) key(F3);
    for (int i = 0; i < fwd; ++i) key(F4);
    drive();
  };
  view_all(0, 0);
  EXPECT_EQ(row(1), "page 9");
  EXPECT_EQ(viewer_->history_count(), 9);
  EXPECT_EQ(viewer_->current_entry(), 8);
  view_all(8, 0);
  EXPECT_EQ(row(1), "page 1");  // the oldest kept; page 0 was dropped
  EXPECT_EQ(viewer_->current_entry(), 0);
  view_all(9, 0);
  EXPECT_EQ(viewer_->current_entry(), -1);
  EXPECT_TRUE(on_screen("Cursor Movement"));
  EXPECT_FALSE(on_screen("page 1"));
  view_all(10, 1);  // F3 on the key summary does nothing
  EXPECT_EQ(row(1), "page 1");
  view_all(3, 12);  // F4 stops at the last entry
  EXPECT_EQ(row(1), "page 9");
  EXPECT_EQ(viewer_->current_entry(), 8);
}

TEST_F(HelpTest, PageLinesExpandTabsAndBreakAtAnyLineEnd) {
  // The builder ends lines with CR LF; a CR inside a source line is a
  // line end of its own for the viewer.
  std::string src = "@ Lines\nab\tc\n\tindented\ncr only\rlf only\n" + std::string(90, 'x') +
                    "\n@ Filler\n" + std::string(100, '.') + "\n";
  std::string bytes = help_file(src);
  write_file("KVN.HLP", bytes);
  open_and_start();
  keys({F1, F2, DOWN, 13});  // "Filler" sorts before "Lines"
  drive();
  EXPECT_EQ(row(1), "ab      c");
  EXPECT_EQ(row(2), "        indented");
  EXPECT_EQ(row(3), "cr only");
  EXPECT_EQ(row(4), "lf only");
  EXPECT_EQ(row(5), std::string(80, 'x'));  // the 84 read are cut at the edge
  EXPECT_EQ(row(6), std::string(6, 'x'));   // the rest is a line of its own
  EXPECT_EQ(row(7), "");                    // no empty line after the cut
}

TEST_F(HelpTest, PageOffsetPastTheEndShowsAnEmptyPage) {
  std::string bytes = help_file(kSmall);
  uint32_t at = uint32_t(uint8_t(bytes[0])) | uint32_t(uint8_t(bytes[1])) << 8;
  int w = uint8_t(bytes[at + 2]);
  // Every subject's page at offset 0x00FFFFFF.
  for (int i = 0; i < 4; ++i) {
    size_t off = at + 4 + size_t(i * (w + 4) + w);
    bytes[off] = bytes[off + 1] = bytes[off + 2] = char(0xFF);
    bytes[off + 3] = 0;
  }
  write_file("KVN.HLP", bytes);
  open_and_start();
  keys({F1, F2, 13});
  drive();
  for (int r = 1; r < 25; ++r) EXPECT_EQ(row(r), "") << r;
  EXPECT_EQ(viewer_->history_count(), 1);
}

TEST_F(HelpTest, NoRoomForTheSavedScreenLeavesTheEditorAlone) {
  write_file("KVN.HLP", help_file(kSmall));
  pc_->free_paragraphs = 512 + 200;  // a 3,200-byte block
  open_and_start();
  ASSERT_TRUE(viewer_->loaded());
  std::string menu = row(0);
  key(F1);
  drive();
  EXPECT_EQ(row(24), " Not enough memory to display HELP");
  EXPECT_EQ(attr(24, 34), 0x70);  // its closing blank is written too
  EXPECT_EQ(row(0), menu);
  EXPECT_EQ(env_->screen.win_levels(), 0);
}

TEST_F(HelpTest, EnvironmentBlockLookup) {
  Memory mem;
  const char block[] = "COMSPEC=C:\\COMMAND.COM\0KVNX=no\0KVN=C:\\HELP\0\0\1\0C:\\KVN.EXE";
  for (size_t i = 0; i < sizeof block; ++i) mem.write8(0x2000 + uint32_t(i), uint8_t(block[i]));
  EXPECT_EQ(dos_environment_value(mem, 0x200, "KVN"), "C:\\HELP");
  EXPECT_EQ(dos_environment_value(mem, 0x200, "COMSPEC"), "C:\\COMMAND.COM");
  EXPECT_EQ(dos_environment_value(mem, 0x200, "PATH"), "");
  EXPECT_EQ(dos_environment_value(mem, 0x200, "C:\\KVN.EXE"), "");  // the program name is not a variable
}

// The build's kvn.hlp is made from every help source, in the order the
// build gives them (pages, then the reference, each sorted by name).
std::vector<HelpSource> help_sources() {
  std::vector<std::filesystem::path> paths;
  for (const char* dir : {"/help/pages", "/help/reference"}) {
    std::vector<std::filesystem::path> here;
    const std::string folder = std::string(KVN_SOURCE_DIR) + dir;
    if (!std::filesystem::is_directory(folder)) continue;  // as the build's glob finds nothing
    for (const auto& e : std::filesystem::directory_iterator(folder))
      if (e.path().extension() == ".txt") here.push_back(e.path());
    std::sort(here.begin(), here.end());
    paths.insert(paths.end(), here.begin(), here.end());
  }
  std::vector<HelpSource> sources;
  for (const auto& p : paths) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    sources.push_back({p.string(), text.str()});
  }
  return sources;
}

TEST(HelpFile, BuiltFileMatchesItsSources) {
  std::string error;
  std::string built = build_help_file(help_sources(), error);
  ASSERT_EQ(error, "");
  std::ifstream shipped(std::string(KVN_BINARY_DIR) + "/kvn.hlp", std::ios::binary);
  ASSERT_TRUE(shipped) << "the build makes kvn.hlp";
  std::stringstream bytes;
  bytes << shipped.rdbuf();
  EXPECT_TRUE(bytes.str() == built) << "kvn.hlp is older than its sources";
}

TEST(HelpFile, BuilderRefusesWhatTheLayoutCannotHold) {
  struct Case {
    std::string source;
    const char* error_start;
  } cases[] = {
      {"no subject here\n", "no subject"},
      {"@ A\n*END*\nmore\n", "help:2:"},
      {"@ \nx\n", "help:1:"},
      {"@ A\nx\n@ B\ny\n@ A\nz\n", "help:5: subject A is named twice"},
      // Tabs count as the viewer expands them: ten reach column 80.
      {"@ A\n" + std::string(10, '\t') + "x\n", "help:2: the line is wider"},
      {"@ A\n" + std::string(80, 'x') + "\n", ""},
  };
  for (const Case& c : cases) {
    std::string error;
    std::string bytes = build_help_file({{"help", c.source}}, error);
    EXPECT_EQ(bytes.empty(), *c.error_start != 0) << c.source;
    EXPECT_EQ(error.rfind(c.error_start, 0), 0u) << error;
  }
}

}  // namespace
}  // namespace kvn::test
