// The debugger screen shown while a program compiled with the Debugger
// option is stopped: watch lines, the source window, the trace row and the
// message row, and the keys that step, run, set breakpoints and watch.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "debugger/in_memory_run.h"

namespace kvn {

class Compiler;
class Machine;
class Environment;
struct SymbolRecord;

class DebuggerUi : public DebuggerScreens {
 public:
  static constexpr int kMaxWatches = 10;
  static constexpr int kInputMax = 40;

  // `compiler` gives the compile whose program is running (line flags,
  // source lines, the kept symbol table); it is asked at every debugger
  // start, as the driver may have made a new one.
  DebuggerUi(Machine& machine, Environment& env, InMemoryRun& run,
             std::function<Compiler*()> compiler);

  void show_debugger(int line) override;
  int debugger_command_loop(int line) override;

  // Called before every key the command loop waits for (tests look at the
  // screen there).
  std::function<void()> before_key;

  enum class Found { Nothing, NotFound, Constant, Found };
  struct Watch {
    const SymbolRecord* sym = nullptr;
    int column = 0;
    int subscripts[8] = {};
    std::string text;
  };
  Found find_variable(const std::string& text, Watch& out);
  void show_value(const Watch& w, int row, int column);
  std::string value_text(const Watch& w);
  static std::string format_real(double v);

 private:
  struct ScreenImage {
    std::vector<uint8_t> cells;
    int page = 0, row = 0, col = 0;
  };
  void save_program_screen();
  void restore_program_screen();
  void save_debugger_screen();
  void restore_debugger_screen();

  int rows() const;
  int cols() const;
  int source_top() const { return int(watches_.size()) + 2; }
  int window_height() const { return rows() - 4 - source_top(); }
  void clear_cells(int top, int left, int bottom, int right, int n);
  void separator(int row, const char* title, int a, int b);
  void draw_line_row(int n);
  void draw_window();
  void show_current();
  void place_cursor();
  void move_up();
  void move_down();
  void key_home();
  void key_end();
  void message(const std::string& text);
  void beep();
  bool line_has_code(int n) const;
  bool is_breakpoint(int n) const;
  int cursor_line() const { return first_ + cursor_row_; }
  void toggle_breakpoint();
  void add_watch();
  void delete_watch();
  void display_variable();
  void refresh_watches();
  void draw_watch(int i);
  void update_trace();
  void help_screen();
  void view_output();
  bool read_input(const std::string& prompt, std::string& text);
  int getkey();

  Machine& machine_;
  Environment& env_;
  InMemoryRun& run_;
  std::function<Compiler*()> compiler_of_;
  Compiler* compiler_ = nullptr;

  ScreenImage program_, debugger_;
  std::vector<Watch> watches_;
  int lines_ = 0;       // N
  int first_ = 1;       // first line shown
  int cursor_row_ = 0;  // within the window
  int current_ = 0;
  int drawn_current_ = 0;
  int trace_index_ = 0;
};

}  // namespace kvn
