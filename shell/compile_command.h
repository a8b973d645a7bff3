// The compile commands of the environment: F7 (Compile), F8 (Find next
// error) and the compile half of F9. The driver keeps the compiler object,
// the outcome of the last compile and the F8 position between commands.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "compiler/compiler.h"

namespace kvn {

class Environment;

class CompileDriver {
 public:
  explicit CompileDriver(Environment& env);
  ~CompileDriver();
  CompileDriver(const CompileDriver&) = delete;
  CompileDriver& operator=(const CompileDriver&) = delete;

  // Hooks this driver into the environment's F7 and F8 commands.
  void install();

  void compile_command();  // F7
  void find_next_error();  // F8
  // F9's first half: compiles when the text or the options changed;
  // true when error-free code is ready to run.
  bool compile_for_run();
  // F9: compile when needed, then run in memory through `runner` and show
  // how the run ended.
  void run_command();

  // How an in-memory run ended.
  struct RunOutcome {
    bool runtime_error = false;
    int error_number = 0;
    int line = 0;  // 1-based source line the run-time reported
    // Stopped by the break key; line is 0 when the program kept none.
    bool user_break = false;
  };
  // The in-memory run and the run-time's message table; the run is skipped
  // while no runner is installed.
  std::function<RunOutcome(Compiler&)> runner;
  std::function<std::string(int)> runtime_message;

  // The executable and chain-file writer (the run-time's, through DOS);
  // returns 0 on success. Tests put their own in; without one a written
  // target reports that it cannot be written.
  std::function<int(Compiler&, OutputTarget, uint16_t handle)> writer;

  Compiler& compiler() { return *compiler_; }
  int error_count() const { return error_count_; }
  int next_error_position() const { return f8_position_; }

 private:
  class Source;
  class Progress;
  int run_compile();

  Environment& env_;
  std::unique_ptr<Source> source_;
  std::unique_ptr<Progress> progress_;
  std::unique_ptr<Compiler> compiler_;
  int error_count_ = 0;
  int f8_position_ = 0;
  bool compiled_once_ = false;
};

}  // namespace kvn
