// BASIC programs through the real compiler and writer, run on the virtual
// PC and, where DOSBox is installed, under DOSBox: the screen behind the
// run-time's banner and the exit code must be as expected on both.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "tests/runtime/runtime_fixture.h"

namespace kvn::test {

// One row of a table of BASIC programs: the screen it must leave behind
// the run-time's banner.
struct BasicCase {
  const char* name;
  const char* source;
  const char* screen;
};

// Compiles `source` into PROG.EXE in `dir`; empty when the compile fails.
inline std::string compile_program(const TempDir& dir, const std::string& source,
                                   const CompileOptions& options = {}) {
  return compile_basic_to(dir, source, options);
}

inline void expect_basic_run(const std::string& source, const CompileOptions& options,
                             const std::string& screen, int exit_code = 0) {
  TempDir dir;
  std::string exe = compile_program(dir, source, options);
  ASSERT_FALSE(exe.empty());
  RunResult vpc = run_on_virtual_pc(exe);
  EXPECT_EQ(vpc.exit_code, exit_code);
  EXPECT_EQ(vpc.screen, kRuntimeBanner + screen);
  if (compare_with_dosbox()) {
    RunResult box = run_under_dosbox(exe);
    EXPECT_EQ(box.exit_code, exit_code);
    EXPECT_EQ(box.screen, vpc.screen);
  }
}

}  // namespace kvn::test
