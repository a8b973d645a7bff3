// The in-memory run: the compiled program runs on the virtual PC against
// the environment's copy of the run-time, in the free space the compile
// left, and comes back through the end-of-run entry. The debugger's start
// and step entries are host-call gates too; what the debugger shows and
// which keys it takes belong to its user interface (DebuggerScreens).
#pragma once
#include <array>
#include <cstdint>
#include <optional>

#include "pc/gates.h"

namespace kvn {

class Compiler;
class Machine;

// The debugger's screens and command loop, as the step entry calls them.
class DebuggerScreens {
 public:
  virtual ~DebuggerScreens() = default;
  virtual void show_debugger(int line) = 0;
  // 0 to continue, nonzero to end the program.
  virtual int debugger_command_loop(int line) = 0;
};


class InMemoryRun {
 public:
  struct Outcome {
    int error_number = 0;  // 0: the program ended normally
    int line = 0;          // line reported with the error (0: not known)
    bool user_break = false;  // the break key stopped it (error_number 6)
  };
  // "Break key pressed": the run-time never raises it, so it can name a
  // run the user stopped.
  static constexpr int kBreakError = 6;

  static constexpr int kBreakpoints = 20;
  static constexpr int kTraceSize = 100;
  enum class Mode : uint8_t { Step = 0, Go = 1 };

  // Make it before the environment takes its memory block: it takes a
  // block of its own for the images.
  explicit InMemoryRun(Machine& machine);
  ~InMemoryRun();
  InMemoryRun(const InMemoryRun&) = delete;
  InMemoryRun& operator=(const InMemoryRun&) = delete;

  void set_screens(DebuggerScreens* screens) { screens_ = screens; }

  // Runs the last error-free compile's main program; returns when it ended.
  Outcome run(Compiler& compiler);

  // The debugger's state (read and changed by its user interface).
  Mode mode = Mode::Step;
  int target_line = 0;
  std::array<uint16_t, kBreakpoints> breakpoints{};
  std::array<uint16_t, kTraceSize> trace{};
  int trace_write = 0;
  uint16_t program_data_segment = 0;  // as seen at debugger start

  // The step decision for line `line` (header word 26h), with the
  // Ctrl-Break flag the run-time handed over: 0 continue, else end.
  int debugger_step(int line, bool ctrl_break);

  // Where the run-time image lies in the virtual PC (0 when there was no
  // memory for it).
  uint16_t runtime_segment() const { return runtime_seg_; }

 private:
  bool load_images();
  void install_images();
  void on_end_of_run();
  void on_debugger_start();
  void on_debugger_step();

  Machine& machine_;
  DebuggerScreens* screens_ = nullptr;
  uint16_t block_ = 0;
  uint16_t runtime_seg_ = 0;
  std::optional<Gates::Gate> end_gate_, start_gate_, step_gate_;
  Outcome outcome_;
  bool ended_ = false;
};

}  // namespace kvn
