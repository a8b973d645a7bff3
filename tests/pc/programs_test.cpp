// The NASM programs of tests/asm under kvnrun, against the screens DOSBox
// gave for them (kept in tests/asm/expected) and, where DOSBox is
// installed, against dosbox-run itself: same screen, attributes, exit code
// and written files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "support.h"

namespace kvn {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;

struct ProgramCase {
  const char* name;
  const char* file;
  std::vector<std::string> args;
  const char* keys;
  int exit_code;
  bool attrs;                        // compare attribute bytes too
  std::vector<std::string> outputs;  // files the program writes
  std::vector<std::string> extra = {};  // more programs it needs in its drive
};

// Keeps test listings to the case's name instead of a byte dump.
void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }

const ProgramCase kCases[] = {
    {"video", "VIDEO.COM", {}, "", 7, true, {}},
    {"keys", "KEYS.COM", {}, "aZ1{Enter}{F1}{Alt-X}{Ctrl-C}{Up}{{{Esc}", 10, false, {}},
    {"timer", "TIMER.COM", {}, "", 0, false, {}},
    {"dosio", "DOSIO.COM", {}, "", 42, false, {"OUT.TXT"}},
    {"mzexe", "MZEXE.EXE", {"hello", "world"}, "", 3, false, {}},
    {"pages", "PAGES.COM", {}, "", 9, true, {}},
    {"dosin", "DOSIN.COM", {}, "xyzhel{Bksp}p me{Enter}", 4, false, {}},
    {"exec", "EXEC.COM", {}, "", 0, false, {}, {"CHILD.COM"}},
};

struct Outcome {
  int status = -1;
  std::string screen, attrs, stderr_text;
  std::map<std::string, std::string> files;
};

// Runs `tool` (kvnrun or dosbox-run, same command line) on a fresh copy of
// the program in its own drive folder.
Outcome run_program(const std::string& tool, const ProgramCase& c) {
  TempDir work;
  fs::path drive = work.path / "drive";
  fs::create_directory(drive);
  fs::copy_file(fs::path(KVN_BINARY_DIR) / "tests/asm" / c.file, drive / c.file);
  for (const auto& f : c.extra) fs::copy_file(fs::path(KVN_BINARY_DIR) / "tests/asm" / f, drive / f);
  test::RunOptions o;
  o.drive = drive.string();
  o.attrs = true;
  o.timeout = 30;
  o.keys = c.keys;
  o.args = c.args;
  test::RunResult r = test::run_tool(tool, c.file, o);
  Outcome out{r.exit_code, r.screen, r.attrs, r.stderr_text, {}};
  for (const auto& f : c.outputs) out.files[f] = read_file(drive / f);
  return out;
}

class Programs : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(Programs, MatchTheScreensDosBoxGave) {
  const ProgramCase& c = GetParam();
  Outcome o = run_program(test::kvnrun_path(), c);
  fs::path expected = fs::path(KVN_SOURCE_DIR) / "tests/asm/expected";
  std::string stem = fs::path(c.file).stem().string();
  EXPECT_EQ(o.status, c.exit_code) << o.stderr_text;
  EXPECT_EQ(o.screen, read_file(expected / (stem + ".screen")));
  if (c.attrs) {
    EXPECT_EQ(o.attrs, read_file(expected / (stem + ".attrs")));
  }
  for (const auto& f : c.outputs) EXPECT_EQ(o.files[f], read_file(expected / (stem + "." + f)));
}

TEST_P(Programs, AgreeWithDosBox) {
  KVN_REQUIRE_DOSBOX();
  const ProgramCase& c = GetParam();
  Outcome ours = run_program(test::kvnrun_path(), c);
  Outcome theirs = run_program(test::dosbox_run_path(), c);
  ASSERT_EQ(theirs.status, c.exit_code) << theirs.stderr_text;
  EXPECT_EQ(ours.status, theirs.status) << ours.stderr_text;
  EXPECT_EQ(ours.screen, theirs.screen);
  if (c.attrs) {
    EXPECT_EQ(ours.attrs, theirs.attrs);
  }
  EXPECT_EQ(ours.files, theirs.files);
}

INSTANTIATE_TEST_SUITE_P(Asm, Programs, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kvn
