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

std::string quote(const std::string& s) {
  std::string q(1, '\'');
  for (char c : s) {
    if (c == '\'')
      q.append("'\\''");
    else
      q.push_back(c);
  }
  q.push_back('\'');
  return q;
}

struct Outcome {
  int status = -1;
  std::string screen, attrs, stderr_text;
  std::map<std::string, std::string> files;
};

// Runs `tool` (kvnrun or dosbox-run, same command line) on a fresh copy of
// the program in its own drive folder.
Outcome run_tool(const std::string& tool, const ProgramCase& c) {
  TempDir work;
  fs::path drive = work.path / "drive";
  fs::create_directory(drive);
  fs::copy_file(fs::path(KVN_BINARY_DIR) / "tests/asm" / c.file, drive / c.file);
  for (const auto& f : c.extra) fs::copy_file(fs::path(KVN_BINARY_DIR) / "tests/asm" / f, drive / f);
  std::string cmd = tool;
  auto arg = [&](const std::string& a) {
    cmd.push_back(' ');
    cmd.append(a);
  };
  arg("--drive");
  arg(quote(drive.string()));
  arg("--screen");
  arg(quote((work.path / "screen").string()));
  arg("--attrs");
  arg(quote((work.path / "attrs").string()));
  arg("--timeout 30");
  if (*c.keys) {
    arg("--keys");
    arg(quote(c.keys));
  }
  arg(c.file);
  for (const auto& a : c.args) arg(quote(a));
  arg(">/dev/null 2>" + quote((work.path / "stderr").string()));
  Outcome o;
  int rc = std::system(cmd.c_str());
  o.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  o.screen = read_file(work.path / "screen");
  o.attrs = read_file(work.path / "attrs");
  o.stderr_text = read_file(work.path / "stderr");
  for (const auto& f : c.outputs) o.files[f] = read_file(drive / f);
  return o;
}

std::string kvnrun() { return quote(std::string(KVN_BINARY_DIR) + "/kvnrun"); }

std::string dosbox_run() {
  return quote(std::string(KVN_SHARED_DIR) + "/tools/dosbox/dosbox-run");
}

bool have_dosbox() { return std::system("command -v dosbox >/dev/null 2>&1") == 0; }

class Programs : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(Programs, MatchTheScreensDosBoxGave) {
  const ProgramCase& c = GetParam();
  Outcome o = run_tool(kvnrun(), c);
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
  if (!have_dosbox()) GTEST_SKIP() << "DOSBox is not installed (apt-get install dosbox)";
  const ProgramCase& c = GetParam();
  Outcome ours = run_tool(kvnrun(), c);
  Outcome theirs = run_tool(dosbox_run(), c);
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
