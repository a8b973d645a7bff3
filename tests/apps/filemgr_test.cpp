// The sample file manager, as built, driven by scripted keys in a scratch
// drive directory: the screens it shows (on kvnrun, which reports the screen
// when the script runs out at a question) and the files it leaves behind
// (on kvnrun and, when installed, DOSBox, with every script ending in Quit).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace kvn {
namespace {

namespace fs = std::filesystem;

const std::string kExe = KVN_BINARY_DIR "/filemgr.exe";

// The title screen's key wait eats the first key of every script.
const std::string kPastTitle = "x";
const std::string kQuit = "10{Enter}";

using test::read_file;
using test::write_file;

struct Outcome {
  int status;
  std::string screen;
};

class FilemgrTest : public ::testing::Test {
protected:
  fs::path dir;

  void SetUp() override {
    ASSERT_TRUE(fs::exists(kExe) && fs::exists(test::kvnrun_path()))
        << "filemgr.exe or kvnrun not built";
    std::string tmpl = (fs::temp_directory_path() / "filemgr-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    fs::copy_file(kExe, dir / "FILEMGR.EXE");
  }
  void TearDown() override {
    if (!dir.empty())
      fs::remove_all(dir);
  }

  Outcome run(const std::string &runner, const std::string &keys,
              bool headless = true, int timeout = 10) {
    test::RunOptions o;
    o.drive = dir.string();
    o.keys = keys;
    o.timeout = timeout;
    if (headless)
      o.tool_options = "--headless";
    test::RunResult r = test::run_tool(runner, "FILEMGR.EXE", o);
    return {r.exit_code, r.screen};
  }
  // Scripts end at a question, where kvnrun stops at once; one that ends at
  // a key wait (a loop on INKEY$) needs a timeout to stop.
  Outcome kvnrun(const std::string &keys, int timeout = 10) {
    return run(test::kvnrun_path(), keys, true, timeout);
  }

  // The files of the drive other than the program and the screen dump.
  std::map<std::string, std::string> files() {
    std::map<std::string, std::string> out;
    for (auto &e : fs::recursive_directory_iterator(dir)) {
      std::string name = fs::relative(e.path(), dir).generic_string();
      if (name == "FILEMGR.EXE" || name == ".screen")
        continue;
      out[name] = e.is_directory() ? "<dir>" : read_file(e.path());
    }
    return out;
  }
};

std::string screen_line(const std::string &screen, int row) {
  std::istringstream in(screen);
  std::string line;
  for (int i = 0; i <= row && std::getline(in, line); ++i) {
  }
  return line;
}

const char *const kMainMenu =
    "                                  Your options:\n"
    "\n"
    "\n"
    "1- Work with CONFIG.SYS file.                            9- Get "
    "time/date.\n"
    "\n"
    "2- Work with AUTOEXEC.BAT file.                          10-Quit.\n"
    "\n"
    "3- Delete files.\n"
    "\n"
    "4- Make directory.\n"
    "\n"
    "5- Display file contents.\n"
    "\n"
    "6- Copy a file.\n"
    "\n"
    "7- Get file length.\n"
    "\n"
    "8- Move file.\n"
    "\n"
    "\n"
    "Please press the number of your choice, and then press Enter.\n";

TEST_F(FilemgrTest, TitleThenMainMenuAndChoicesThatComeStraightBack) {
  std::string title = screen_line(kvnrun("", 1).screen, 0);
  EXPECT_EQ(title,
            "                    The Korvane File Manager, Version 1.04");

  for (const char *keys :
       {"", "7{Enter}", "8{Enter}", "9{Enter}", "0{Enter}", "11{Enter}",
        "-3{Enter}", "7{Enter}9{Enter}0{Enter}"}) {
    Outcome r = kvnrun(kPastTitle + keys);
    EXPECT_EQ(r.status, 2) << keys; // still waiting at the menu question
    EXPECT_EQ(r.screen, std::string(kMainMenu)) << keys;
  }

  Outcome quit = kvnrun(kPastTitle + kQuit);
  EXPECT_EQ(quit.status, 0);
  EXPECT_EQ(quit.screen.find_first_not_of(" \n"),
            std::string::npos); // cleared before the end
}

TEST_F(FilemgrTest, ViewsATextFileLineByLine) {
  write_file(dir / "NOTE.TXT",
             "first line\r\nsecond, with a comma\r\n\r\nlast\r\n");
  Outcome r = kvnrun(kPastTitle + "5{Enter}note.txt{Enter}k");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.screen, "first line\nsecond, with a comma\n\nlast\nDo you want "
                      "to view more files?\n");

  // Q leaves before any file is opened, so a missing name is no error.
  r = kvnrun(kPastTitle + "5{Enter}q{Enter}");
  EXPECT_EQ(r.screen, std::string(kMainMenu));
}

TEST_F(FilemgrTest, DeletesOnlyAfterTheSecondGoAhead) {
  write_file(dir / "OLD.TXT", "x\r\n");
  write_file(dir / "KEEP.TXT", "y\r\n");
  Outcome r = kvnrun(kPastTitle + "3{Enter}{Enter}keep.txt{Enter}Q{Enter}" +
                     "3{Enter}{Enter}old.txt{Enter}{Enter}");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.screen.find("All the data in OLD.TXT will be destroyed."),
            std::string::npos)
      << r.screen;
  EXPECT_NE(r.screen.find("OLD.TXT has been deleted.\nDelete another?"),
            std::string::npos)
      << r.screen;
  EXPECT_EQ(files(),
            (std::map<std::string, std::string>{{"KEEP.TXT", "y\r\n"}}));

  // An answer other than Y or N clears the screen and asks again.
  r = kvnrun(kPastTitle + "3{Enter}{Enter}keep.txt{Enter}{Enter}yes{Enter}");
  EXPECT_EQ(r.screen, "Delete another?\n");
  EXPECT_TRUE(files().empty());
}

TEST_F(FilemgrTest, MakesDirectoriesFromDriveAndName) {
  Outcome r =
      kvnrun(kPastTitle +
             "4{Enter}c:{Enter}docs{Enter}y{Enter}c:{Enter}docs\\old{Enter}");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.screen.find("You have created directory: C:\\DOCS\n"),
            std::string::npos)
      << r.screen;
  EXPECT_NE(r.screen.find("You have created directory: C:\\DOCS\\OLD\n"),
            std::string::npos)
      << r.screen;
  EXPECT_EQ(files(), (std::map<std::string, std::string>{
                         {"DOCS", "<dir>"}, {"DOCS/OLD", "<dir>"}}));
}

TEST_F(FilemgrTest, CopiesATextFileAndSaysSo) {
  write_file(dir / "NOTE.TXT", "alpha\r\nbeta\r\n");
  Outcome r = kvnrun(kPastTitle + "6{Enter}knote.txt{Enter}copy.txt{Enter}");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(
      r.screen.find("NOTE.TXT has been copied to COPY.TXT.\nCopy another?"),
      std::string::npos)
      << r.screen;
  EXPECT_EQ(read_file(dir / "COPY.TXT"), "alpha\r\nbeta\r\n");

  // Quitting at the destination question closes the source and writes nothing.
  r = kvnrun(kPastTitle + "6{Enter}knote.txt{Enter}q{Enter}");
  EXPECT_EQ(r.screen, std::string(kMainMenu));
  EXPECT_EQ(files().size(), 2u);
}

TEST_F(FilemgrTest, BuildsANewConfigSysAndKeepsTheOldOne) {
  write_file(dir / "CONFIG.SYS", "FILES=10\r\n");
  const std::string build = kPastTitle + "1{Enter}c:{Enter}3{Enter}k" +
                            "20{Enter}15{Enter}c:\\dos\\ansi.sys{Enter}y{Enter}"
                            "c:\\mouse.sys{Enter}n{Enter}";
  Outcome r = kvnrun(build + "on{Enter}k");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(screen_line(r.screen, 0), "Here is your file:");
  EXPECT_NE(r.screen.find("If you're happy with it as is, type OK and Enter."),
            std::string::npos);
  EXPECT_EQ(read_file(dir / "CONFIG.SYS"),
            "files=20\r\nbuffers=15\r\ndevices=c:\\dos\\ansi.sys\r\ndevices=c:"
            "\\mouse.sys\r\nbreak=on\r\n");
  EXPECT_EQ(read_file(dir / "CONFIG.BAS"), "FILES=10\r\n");

  // Anything but ON writes no break line; C starts the questions over.
  fs::remove(dir / "CONFIG.BAS");
  write_file(dir / "CONFIG.SYS", "FILES=10\r\n");
  r = kvnrun(build + "OFF{Enter}kc{Enter}30{Enter}8{Enter}N{Enter}On{Enter}k");
  EXPECT_EQ(read_file(dir / "CONFIG.SYS"), "files=30\r\nbuffers=8\r\n");

  // R brings the original back from the saved copy.
  fs::remove(dir / "CONFIG.BAS");
  write_file(dir / "CONFIG.SYS", "FILES=10\r\n");
  r = kvnrun(build + "off{Enter}kmaybe{Enter}r{Enter}k");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(screen_line(r.screen, 0), "You have the following options:");
  EXPECT_EQ(read_file(dir / "CONFIG.SYS"), "FILES=10\r\n");
}

TEST_F(FilemgrTest, DriveAnswersThatSelectNoConfigSys) {
  // "c:\" becomes "c:\\" and selects nothing, so the empty path fails to open
  // and the program ends with a run-time error instead of showing a file.
  write_file(dir / "CONFIG.SYS", "FILES=10\r\n");
  Outcome r = kvnrun(kPastTitle + "1{Enter}c:\\{Enter}1{Enter}");
  EXPECT_NE(r.screen.find("Run-time error #"), std::string::npos) << r.screen;

  // Back at the sub-menu after the shown file, so C: found it.
  r = kvnrun(kPastTitle + "1{Enter}C:{Enter}1{Enter}k");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(screen_line(r.screen, 0), "You have the following options:");
}

TEST_F(FilemgrTest, TypesANewAutoexecBat) {
  write_file(dir / "AUTOEXEC.BAT", "@ECHO OFF\r\n");
  Outcome r = kvnrun(kPastTitle +
                     "2{Enter}c:{Enter}3{Enter}kPROMPT $P$G{Enter}PATH "
                     "C:\\DOS{Enter}q{Enter}k" +
                     "oK{Enter}4{Enter}");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.screen, std::string(kMainMenu));
  EXPECT_EQ(read_file(dir / "AUTOEXEC.BAT"), "PROMPT $P$G\r\nPATH C:\\DOS\r\n");
  EXPECT_EQ(read_file(dir / "AUTOEXEC.BAS"), "@ECHO OFF\r\n");
}

// The same sessions on DOSBox, judged by the files they leave.
TEST_F(FilemgrTest, SessionsOnDosbox) {
  KVN_REQUIRE_DOSBOX();
  write_file(dir / "NOTE.TXT", "alpha\r\nbeta\r\n");
  write_file(dir / "OLD.TXT", "x\r\n");
  write_file(dir / "CONFIG.SYS", "FILES=10\r\n");
  std::string keys = kPastTitle + "5{Enter}note.txt{Enter}kn{Enter}" +
                     "4{Enter}c:{Enter}docs{Enter}n{Enter}" +
                     "3{Enter}{Enter}old.txt{Enter}{Enter}n{Enter}" +
                     "6{Enter}knote.txt{Enter}docs\\copy.txt{Enter}n{Enter}k" +
                     "1{Enter}c:{Enter}3{Enter}k20{Enter}15{Enter}n{Enter}on{"
                     "Enter}kok{Enter}4{Enter}" +
                     kQuit;
  Outcome r = run(test::dosbox_run_path(), keys, false);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(files(),
            (std::map<std::string, std::string>{
                {"CONFIG.BAS", "FILES=10\r\n"},
                {"CONFIG.SYS", "files=20\r\nbuffers=15\r\nbreak=on\r\n"},
                {"DOCS", "<dir>"},
                {"DOCS/COPY.TXT", "alpha\r\nbeta\r\n"},
                {"NOTE.TXT", "alpha\r\nbeta\r\n"}}));
}

} // namespace
} // namespace kvn
