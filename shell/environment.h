// The environment: the start-up, the command loop and the exit of kvn,
// wiring together one object per part of the editor (the screen, the
// keyboard, the text buffer, the line editor, prompts, search and replace,
// blocks, file commands, the menus), built on a Platform. Each part reaches
// the others it needs through references given here. Tests make as many
// environments as they like.
//
// Operations return 1 when done and -1 when refused; a refusal has already
// put its message on the message line.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/text_buffer.h"
#include "shell/block_commands.h"
#include "shell/block_marks.h"
#include "shell/file_commands.h"
#include "shell/keys.h"
#include "shell/line_editor.h"
#include "shell/menus.h"
#include "shell/message_line.h"
#include "shell/options.h"
#include "shell/platform.h"
#include "shell/prompts.h"
#include "shell/screen.h"
#include "shell/search_replace.h"
#include "shell/status_line.h"

namespace kvn {

class Environment;

// What later subsystems plug in: the help viewer, the compile driver, the
// in-memory run. Empty hooks leave the command without effect.
struct EnvironmentHooks {
  // Start-up question; 0 no help file, 1 accepted, 2 declined.
  std::function<int(Environment&)> help_open;
  // Loads the help index at linear address p; returns the address after it.
  std::function<uint32_t(Environment&, uint32_t p)> help_load_index;
  std::function<void(Environment&)> help_view;   // F1
  // Ctrl-F1: the help page of the word at `index` in the cursor's line.
  std::function<void(Environment&, const std::string& line, int index)> help_topic;
  std::function<void(Environment&)> compile;     // F7, Run menu Compile
  std::function<void(Environment&)> next_error;  // F8
  std::function<void(Environment&)> run;         // F9, Run menu Run
  std::function<void(Environment&)> shutdown;    // before the memory goes back to DOS
};

class Environment : private TextListener {
 public:
  static constexpr int kTextRows = LineEditor::kTextRows;
  static constexpr uint16_t kKeepForDos = 512;  // paragraphs

  explicit Environment(Platform& pc);
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;
  ~Environment() override;

  // The whole program: command line, start-up screen, editing, exit.
  // Returns the process exit code: 0, 1 when memory cannot be had, 2 when
  // the key source ran dry (a spent script) before the user left.
  int main(const std::vector<std::string>& args);

  // ---- program entry and command loop
  void apply_command_line(const std::vector<std::string>& args);
  int startup_screen();
  int text_init();        // 1, or -1 when DOS has too little memory
  void text_release();
  void start_environment();
  // Puts the whole editing screen back (menu bar, status, text window,
  // cleared message line, cursor): after a run or a full-screen viewer.
  void redraw_screen();
  void command_loop();
  int dispatch_command(int cmd);
  void help_not_available();  // F1 while no help viewer is plugged in
  int getkey() { return keys.getkey(); }
  int getkey_nowait() { return keys.getkey_nowait(); }
  int translate_key(int key) { return keys.translate_key(key); }
  int next_command() { return keys.translate_key(keys.getkey()); }

  // A chosen item of the File, Edit and Run menus.
  void menu_command(int menu, int item);

  // ---- state (public: the compiler, the debugger and tests read it)
  Platform& pc;
  Memory& mem;
  TextBuffer text;
  Screen screen;
  Keyboard keys;
  Options options;
  MessageLine messages;
  StatusLine status;
  BlockMarks marks;
  LineEditor editor;
  Prompts prompts;
  SearchReplace search;
  BlockCommands blocks;
  FileCommands files;
  MenuBar menus;
  EnvironmentHooks hooks;

  bool mono_switch = false;  // /M on the command line
  bool mono() const { return screen.mono; }
  bool exit_requested = false;
  int help_state = 0;  // what the start-up question returned

  // The memory block taken from DOS.
  uint16_t block_segment = 0;
  uint32_t block_bytes = 0;

 private:
  void edit_error(const char* what) override { messages.report_error("Edit error: ", what); }
  void modified_changed() override { status.status_modified(false); }
  bool text_ready_ = false;
};

}  // namespace kvn
