// BASIC programs through the real compiler and writer, run on the virtual
// PC and, where DOSBox is installed, under DOSBox: the screen behind the
// run-time's banner and the exit code must be as expected on both.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "compiler/compiler.h"
#include "compiler/source_text.h"
#include "tests/runtime/runtime_fixture.h"

namespace kvn::test {

inline const std::string kRuntimeBanner = "Korvane BASIC run-time library\nVersion 1.00\n";

// Compiles `source` into PROG.EXE in `dir`; empty when the compile fails.
inline std::string compile_program(const TempDir& dir, const std::string& source,
                                   const CompileOptions& options = {}) {
  std::string text = source;
  Memory memory;
  MemorySourceText src(text.data(), text.size());
  Compiler compiler(memory, src);
  compiler.set_work_area(0x20000, 0x40000);
  compiler.set_menu_options(options);
  compiler.set_target(OutputTarget::Exe);
  EXPECT_EQ(compiler.compile(), 0) << source;
  std::string message;
  std::string exe = (dir.path / "PROG.EXE").string();
  if (!write_output_file(exe, compiler, OutputTarget::Exe, message)) {
    ADD_FAILURE() << message;
    return {};
  }
  return exe;
}

inline void expect_basic_run(const std::string& source, const CompileOptions& options,
                             const std::string& screen, int exit_code = 0) {
  TempDir dir;
  std::string exe = compile_program(dir, source, options);
  ASSERT_FALSE(exe.empty());
  RunResult vpc = run_on_virtual_pc(exe);
  EXPECT_EQ(vpc.exit_code, exit_code);
  EXPECT_EQ(vpc.screen, kRuntimeBanner + screen);
  if (dosbox_available()) {
    RunResult box = run_under_dosbox(exe);
    EXPECT_EQ(box.exit_code, exit_code);
    EXPECT_EQ(box.screen, vpc.screen);
  }
}

}  // namespace kvn::test
