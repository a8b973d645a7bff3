#include <gtest/gtest.h>

#include "shell/compile_command.h"
#include "tests/shell/env_fixture.h"

namespace kvn {
namespace {

constexpr int kF7 = KEY_F7, kF8 = KEY_F8;

class CompileCommand : public test::EnvTest {
 protected:
  void open(const std::string& text) {
    write_file("TEST.BAS", text);
    start("TEST.BAS");
    driver_ = std::make_unique<CompileDriver>(*env_);
    driver_->install();
  }
  void press(int k) {
    key(k);
    drive();
  }
  std::unique_ptr<CompileDriver> driver_;
};

TEST_F(CompileCommand, ErrorsAreCountedAndVisitedByF8) {
  open("X = 1\nBREAK\nWEND\n");
  press(kF7);
  EXPECT_EQ(row(24), "  2 Error(s) found.");
  EXPECT_EQ(driver_->error_count(), 2);
  press(kF8);
  EXPECT_EQ(row(24), "Error:[Syntax error]");
  EXPECT_EQ(env_->text.text_line_number(), 2);
  press(kF8);
  EXPECT_EQ(row(24), "Error:[BREAK, CONTINUE or WEND without WHILE]");
  EXPECT_EQ(env_->text.text_line_number(), 3);
  press(kF8);  // and round again
  EXPECT_EQ(row(24), "Error:[Syntax error]");
  EXPECT_EQ(attr(24, 0), 0x0F);
}

TEST_F(CompileCommand, FiftyErrorsEndTheCompileAndF8CyclesThroughThem) {
  std::string src;
  for (int i = 0; i < 60; ++i) src += "BREAK\n";
  open(src);
  press(kF7);
  EXPECT_EQ(row(24), " 50 Error(s) found.");
  for (int i = 1; i <= 50; ++i) {
    press(kF8);
    ASSERT_EQ(env_->text.text_line_number(), i);
  }
  press(kF8);
  EXPECT_EQ(env_->text.text_line_number(), 1);
}

TEST_F(CompileCommand, CleanCompileClearsTextChanged) {
  open("X = 1\nEND\n");
  env_->text.text_changed = true;
  press(kF7);
  EXPECT_EQ(driver_->error_count(), 0);
  EXPECT_FALSE(env_->text.text_changed);
  EXPECT_EQ(row(24).rfind("Compiling line", 0), 0u);
  press(kF8);
  EXPECT_EQ(row(24), "No errors.");
  // Nothing changed: F9's compile step leaves the code as it is.
  EXPECT_TRUE(driver_->compile_for_run());
}

TEST_F(CompileCommand, WrittenTargets) {
  open("END\n");
  env_->options.opt_output = 2;
  env_->options.opt_debugger = 255;
  press(kF7);
  EXPECT_EQ(row(24), " Written ok");
  ASSERT_TRUE(exists("TEST.CHN"));
  EXPECT_GT(read_file("TEST.CHN").size(), 18u);
  // The debugger is off for a written program and on again afterwards.
  EXPECT_EQ(env_->options.opt_debugger, 255);
  EXPECT_EQ(driver_->compiler().options.debugger, 0);
  env_->options.opt_output = 1;
  press(kF7);
  ASSERT_TRUE(exists("TEST.EXE"));
  EXPECT_EQ(read_file("TEST.EXE").substr(0, 2), "MZ");
  driver_->writer = [](Compiler&, OutputTarget, uint16_t) { return 1; };
  press(kF7);
  EXPECT_EQ(row(24), "  Disk full writing file [TEST.exe]");
  driver_->writer = nullptr;
  press(kF7);
  EXPECT_EQ(row(24), "  No executable writer in this build [TEST.exe]");
}

// A source named PROG.EXE (or .CHN) is not emptied by its own output.
TEST_F(CompileCommand, OutputOverTheSourceIsRefused) {
  write_file("PROG.EXE", "END\r\n");
  write_file("PROG.CHN", "END\r\n");
  start("PROG.EXE");
  driver_ = std::make_unique<CompileDriver>(*env_);
  driver_->install();
  for (int target : {1, 2}) {
    std::string name = target == 1 ? "PROG.EXE" : "PROG.CHN";
    if (target == 2) env_->files.file_load(name);
    env_->options.opt_output = target;
    press(kF7);
    EXPECT_EQ(row(24), "  Unable to open the output file [PROG." + std::string(target == 1 ? "exe" : "chn") + "]");
    EXPECT_EQ(read_file(name), "END\r\n");
  }
}

TEST_F(CompileCommand, RunCompilesOnlyWhenNeededAndShowsRunTimeErrors) {
  open("X = 1\nEND\n");
  // A compile resets the results; the runner marks them to tell a run
  // without a compile from one after a compile.
  int compiles = 0, runs = 0;
  driver_->runner = [&](Compiler& c) {
    ++runs;
    if (c.results.data_size != 999) ++compiles;
    c.results.data_size = 999;
    EXPECT_TRUE(c.results.has_main);
    CompileDriver::RunOutcome o;
    o.runtime_error = runs == 2;
    o.error_number = 4;
    o.line = 2;
    return o;
  };
  driver_->runtime_message = [](int n) { return n == 4 ? std::string("RETURN without GOSUB") : std::string(); };
  auto f9 = [&] {
    key(KEY_F9);
    key('x');  // the key that ends the run's output
    drive();
  };
  f9();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(compiles, 1);
  EXPECT_FALSE(env_->text.text_changed);
  f9();  // unchanged: runs again without a compile
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(compiles, 1);
  EXPECT_EQ(row(24), " Error #  4 : RETURN without GOSUB");
  EXPECT_EQ(env_->text.text_line_number(), 2);
  // Toggled options make the next F9 compile again.
  env_->text.code_invalid = true;
  f9();
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(compiles, 2);
  EXPECT_FALSE(env_->text.code_invalid);
}

// F8 and the end of a run put the cursor on a line: the screen, the
// cursor and row 0's line field all follow it.
TEST_F(CompileCommand, JumpsLeaveScreenAndTextInStep) {
  std::string src;
  for (int i = 1; i <= 40; ++i) src += i == 30 ? "BREAK\n" : "X = " + std::to_string(i) + "\n";
  open(src);
  for (int i = 0; i < 5; ++i) key(KEY_DOWN);
  press(kF7);
  press(kF8);
  EXPECT_EQ(line_no(), 30);
  expect_in_step("F8");

  press(kF7);
  press(kF8);
  expect_in_step("F8 after a new compile");

  struct Case {
    const char* what;
    CompileDriver::RunOutcome outcome;
    int line;  // where the cursor ends up
    const char* message;
  } cases[] = {
      {"run-time error", {true, 5, 3, false}, 3, " Error #  5 : Unexpected empty string"},
      {"run", {}, 2, ""},
      {"break, line unknown", {true, 6, 0, true}, 2, " Error #  6 : Break key pressed"},
      {"break on line 3", {true, 6, 3, true}, 3, " Error #  6 : Break key pressed"},
  };
  for (auto& c : cases) {
    SetUp();
    open("X = 1\nY = 2\nEND\n");
    key(KEY_DOWN);
    driver_->runner = [&](Compiler&) { return c.outcome; };
    key(KEY_F9);
    press('x');
    EXPECT_EQ(line_no(), c.line) << c.what;
    EXPECT_EQ(row(24), c.message) << c.what;
    expect_in_step(c.what);
  }
}

// With Autosave on, a save that fails stops F9 before the run would clear
// its message: the user must not believe the text is on disk.
TEST_F(CompileCommand, FailedAutosaveStopsTheRun) {
  open("X = 1\nEND\n");
  env_->options.opt_autosave = 255;
  type("Y = 2\n");
  pc_->read_only.insert("TEST.BAS");
  int runs = 0;
  driver_->runner = [&](Compiler&) {
    ++runs;
    return CompileDriver::RunOutcome{};
  };
  key(KEY_F9);
  drive();
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(row(24), "Error opening file.");
  EXPECT_TRUE(env_->text.modified(1));
  pc_->read_only.clear();
  key(KEY_F9);
  press('x');
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(read_file("TEST.BAS"), "Y = 2\r\nX = 1\r\nEND\r\n");
}

TEST_F(CompileCommand, EmptyTextRunsNothing) {
  open("");
  int runs = 0;
  driver_->runner = [&](Compiler&) {
    ++runs;
    return CompileDriver::RunOutcome{};
  };
  key(KEY_F9);
  key('x');
  drive();
  EXPECT_EQ(driver_->error_count(), 0);
  EXPECT_FALSE(driver_->compiler().results.has_main);
  EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace kvn
