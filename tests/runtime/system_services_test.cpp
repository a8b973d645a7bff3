// The DOS path statements and the system functions, as BASIC programs
// through the compiler and the writer, run on the virtual PC and under
// DOSBox. Date and time differ between the two machines, so those lines are
// checked for their form and range rather than compared.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "tests/runtime/basic_fixture.h"

namespace kvn::test {
namespace {

CompileOptions with_resume() {
  CompileOptions o;
  o.on_error = 1;
  o.resume_next = 1;
  o.line_numbers = 1;
  return o;
}

std::string behind_banner(const std::string& screen) {
  if (screen.rfind(kRuntimeBanner, 0) != 0) return "no banner: " + screen;
  return screen.substr(kRuntimeBanner.size());
}

// The files the path program expects to find, and the ones it must leave.
void prepare_path_files(const TempDir& dir) {
  std::error_code ec;
  std::filesystem::remove_all(dir.path / "KEEP", ec);
  write_file(dir.path / "DOOMED.TXT", std::string("x"));
}

void check_path_files(const TempDir& dir) {
  EXPECT_TRUE(std::filesystem::is_directory(dir.path / "KEEP"));
  EXPECT_FALSE(std::filesystem::exists(dir.path / "SUB"));
  EXPECT_FALSE(std::filesystem::exists(dir.path / "DOOMED.TXT"));
}

TEST(SystemServices, PathStatementsAndTheirErrors) {
  TempDir dir;
  auto exe = compile_program(dir, R"(ON ERROR GOTO handler
MKDIR "SUB"
CHDIR "sub"
PRINT CDIR$(0)
CHDIR ".."
PRINT CDIR$(3)
RMDIR "SUB"
MKDIR "KEEP"
KILL "doomed.txt"
KILL "DOOMED.TXT"
RMDIR "NONE"
CHDIR "NONE"
MKDIR "KEEP"
PRINT CDIR$(27)
PRINT CDIR$(25)
PRINT CDIR$(-1)
SHELL "DIR"
PRINT "done"
END
handler:
PRINT "error"; ERR; ERL
RESUME NEXT
)",
                             with_resume());
  ASSERT_FALSE(exe.empty());
  const std::string expected =
      "C:\\SUB\nC:\\\n"
      "error2110\nerror2111\nerror2112\nerror2113\n"
      "error2914\nerror2915\nerror2916\nerror2017\ndone\n";
  prepare_path_files(dir);
  RunResult vpc = run_on_virtual_pc(exe);
  EXPECT_EQ(vpc.exit_code, 0);
  EXPECT_EQ(behind_banner(vpc.screen), expected);
  check_path_files(dir);
  if (compare_with_dosbox()) {
    prepare_path_files(dir);
    RunResult box = run_under_dosbox(exe);
    EXPECT_EQ(box.exit_code, 0);
    EXPECT_EQ(box.screen, vpc.screen);
    check_path_files(dir);
  }
}

// Lines: DATE$ and its length, TIME$ and its length, then whether TIMER
// agrees with TIME$ and lies in a day; then the environment lines.
const char kClockProgram[] = R"(D$ = DATE$
PRINT D$; LEN(D$)
T$ = TIME$
S = TIMER
PRINT T$; LEN(T$)
C = VAL(LEFT$(T$, 2)) * 3600 + VAL(MID$(T$, 4, 2)) * 60 + VAL(RIGHT$(T$, 2))
IF S < C THEN S = S + 86400
IF S >= 0 AND S < 86400 + 3 AND S - C < 3 THEN PRINT "timer ok" ELSE PRINT "timer"; S; C
PRINT "["; ENV$("path"); "]["; ENV$("PAT"); "]["; ENV$("ATH"); "]["; ENV$(""); "]"
PRINT "["; ENV$("ComSpec"); "]"
)";

void check_clock_lines(const std::string& screen) {
  auto lines = screen_lines(behind_banner(screen));
  ASSERT_GE(lines.size(), 5u) << screen;
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[0], m, std::regex(R"((\d\d)-(\d\d)-(\d{4})10)"))) << lines[0];
  int month = std::stoi(m[1]), day = std::stoi(m[2]), year = std::stoi(m[3]);
  EXPECT_TRUE(month >= 1 && month <= 12 && day >= 1 && day <= 31 && year >= 1980) << lines[0];
  ASSERT_TRUE(std::regex_match(lines[1], m, std::regex(R"((\d\d):(\d\d):(\d\d)8)"))) << lines[1];
  EXPECT_TRUE(std::stoi(m[1]) < 24 && std::stoi(m[2]) < 60 && std::stoi(m[3]) < 60) << lines[1];
  EXPECT_EQ(lines[2], "timer ok");
  // Only a whole name before "=" counts, whatever its case.
  EXPECT_TRUE(std::regex_match(lines[3], std::regex(R"(\[[^\]=]+\]\[\]\[\]\[\])"))) << lines[3];
  EXPECT_TRUE(std::regex_match(lines[4], std::regex(R"(\[.*COMMAND\.COM\])"))) << lines[4];
}

TEST(SystemServices, ClockAndEnvironmentFunctions) {
  TempDir dir;
  auto exe = compile_program(dir, kClockProgram, {});
  ASSERT_FALSE(exe.empty());
  RunResult vpc = run_on_virtual_pc(exe);
  EXPECT_EQ(vpc.exit_code, 0);
  check_clock_lines(vpc.screen);
  auto lines = screen_lines(behind_banner(vpc.screen));
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[3], "[C:\\][][][]");
  EXPECT_EQ(lines[4], "[C:\\COMMAND.COM]");
  if (compare_with_dosbox()) {
    RunResult box = run_under_dosbox(exe);
    EXPECT_EQ(box.exit_code, 0);
    check_clock_lines(box.screen);
  }
}

}  // namespace
}  // namespace kvn::test
