// BASIC programs for the number tests: compiled with the real compiler,
// written as an executable, run on the virtual PC and, when it is
// installed, under DOSBox, whose screen must be the same.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/runtime/runtime_fixture.h"

namespace kvn::test {

inline const std::string& kBanner = kRuntimeBanner;

// The screen behind the banner (all of it when the banner has scrolled
// away); empty after a compile failure, which is reported. The program
// must end by itself, with the exit status its last words call for.
inline std::string run_numbers_program(const std::string& source, const CompileOptions& options = {},
                                       const std::string& keys = "", bool with_dosbox = true) {
  TempDir dir;
  std::string exe = compile_basic_to(dir, source, options);
  if (exe.empty()) return "";
  RunResult vpc = run_on_virtual_pc(exe, 20, keys);
  EXPECT_EQ(vpc.end, "exited") << source;
  EXPECT_EQ(vpc.exit_code, exit_code_for(vpc.screen)) << vpc.screen;
  if (with_dosbox && compare_with_dosbox()) {
    RunResult box = run_under_dosbox(exe, keys);
    EXPECT_EQ(box.screen, vpc.screen) << "DOSBox differs for:\n" << source;
    EXPECT_EQ(box.exit_code, vpc.exit_code) << source;
  }
  if (vpc.screen.compare(0, kBanner.size(), kBanner) != 0) return vpc.screen;
  return vpc.screen.substr(kBanner.size());
}

// One statement that writes one line, and that line.
struct LineCase {
  const char* basic;
  const char* line;
};

inline CompileOptions trapping_errors() {
  CompileOptions o;
  o.on_error = 1;
  o.resume_next = 1;
  return o;
}

// Runs the statements, twenty to a program so that the banner and the
// lines fit on the screen, behind `prologue` (procedures go first); a failing error reaches the
// handler, which writes "error n " in front of what the statement writes
// after it.
inline void check_line_cases(const std::vector<LineCase>& cases, const std::string& prologue = "") {
  for (size_t first = 0; first < cases.size(); first += 20) {
    size_t end = std::min(cases.size(), first + 20);
    std::string source = prologue + "ON ERROR GOTO handler\n";
    for (size_t i = first; i < end; ++i) source += std::string(cases[i].basic) + "\n";
    source += "END\nhandler:\nPRINT \"error \"; STR$(ERR); \" \";\nRESUME NEXT\n";
    std::vector<std::string> lines = screen_lines(run_numbers_program(source, trapping_errors()));
    for (size_t i = first; i < end; ++i) {
      size_t row = i - first;
      EXPECT_EQ(row < lines.size() ? lines[row] : "(no line)", cases[i].line) << cases[i].basic;
    }
  }
}

}  // namespace kvn::test
