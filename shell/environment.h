// The environment: one object owning everything a session of kvn has (the
// screen, the keyboard, the text buffer, the line editor, the options and
// the menus), built on a Platform. Tests make as many as they like.
//
// Operations return 1 when done and -1 when refused; a refusal has already
// put its message on the message line.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/text_buffer.h"
#include "shell/keys.h"
#include "shell/options.h"
#include "shell/platform.h"
#include "shell/screen.h"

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
  static constexpr int kTextRows = 23;
  static constexpr int kImageWidth = 256;
  static constexpr int kMaxHOffset = 176;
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
  // 1 when the text may go (saved, unchanged, or the answer was N); -1
  // when the save failed, its message shown: the caller must keep the text.
  int ask_save();
  void help_not_available();  // F1 while no help viewer is plugged in
  int getkey() { return keys.getkey(); }
  int getkey_nowait() { return keys.getkey_nowait(); }
  int translate_key(int key) { return keys.translate_key(key); }
  int next_command() { return keys.translate_key(keys.getkey()); }

  // ---- status fields and message line
  void status_full(const std::string& name);
  void status_position();
  void status_column();
  void status_modified(bool force);
  void status_mode();
  void status_line_field();
  void show_message(const std::string& text);
  void report_error(const std::string& a, const std::string& b);
  void message_inverse(const std::string& text);  // cleared line, 0 on 7

  // ---- text window
  void render_row(const char* line, int len, int row);
  void show_rows(int first_row, int count, int first_line);
  void draw_rows(int first_line, int first_row, int count);
  void draw_cursor_line();
  void images_down(int first_row, int last_row);
  void images_up(int first_row, int last_row);
  int top_line() const { return text.text_line_number() - cur_row + 1; }

  // ---- menus and options
  void menu_bar();
  void menu_run(int m);
  void menu_execute(int item, int m, bool stay);
  void editor_help();
  void editor_keys_page(bool framed);
  const std::string& option_item(int i) const { return option_items_[i]; }

  // ---- prompts and pickers
  int line_input(std::string& buf, int max, bool show);
  int ask_filename(std::string& answer, const std::string& prompt, const char* pattern);
  bool file_picker(const std::string& pattern, int answer_col, std::string& chosen);
  // Records of `stride` bytes (name first, 0-terminated) at linear `list`.
  int list_picker(uint32_t list, int count, int stride, int& result, int top, int left,
                  int bottom, int echo_row, int echo_col, int width,
                  const std::string& echo_prefix, const std::string& title);

  // ---- line editor
  void line_load();
  int line_commit();
  void cursor_place(int row);
  void set_hscroll(int offset);
  void set_index(int n);
  void goto_line_col(int line, int index, int top);
  int display_column(int index) const;
  void type_char(uint8_t ch);
  void cmd_enter();
  void cmd_backspace();
  void cmd_delete();
  void cmd_delete_line();
  void cmd_undelete();
  void cmd_up();
  void cmd_down();
  void cmd_left();
  void cmd_right();
  void cmd_word_left();
  void cmd_word_right();
  void cmd_insert_line();
  void cmd_insert_line_below();
  void cmd_page_up();
  void cmd_page_down();
  void cmd_top();
  void cmd_bottom();
  void cmd_line_start();
  void cmd_line_end();
  void cmd_insert_mode();

  // ---- file commands
  int file_load(const std::string& name);
  int file_read();
  int file_save();
  int file_new_name();
  int file_print();
  static std::string default_extension(std::string name, const std::string& ext, bool replace);

  // ---- search and replace
  int search(bool ask);
  int replace();
  static bool pattern_match(const char* line, int len, const std::string& pattern, int pos);
  int build_replacement(const char* line, int len, std::string& out, const std::string& old_text,
                        const std::string& new_text, int pos);

  // ---- blocks
  void block_mark();
  void block_copy();
  void block_move();

  // ---- state (public: the compiler, the debugger and tests read it)
  Platform& pc;
  Memory& mem;
  TextBuffer text;
  Screen screen;
  Keyboard keys;
  Options options;
  EnvironmentHooks hooks;

  std::string file_name = "UNNAMED.BAS";
  bool mono_switch = false;  // /M on the command line
  bool mono() const { return screen.mono; }
  bool insert_mode = true;
  bool exit_requested = false;
  int block_first = 0, block_last = 0;
  int tab_width = 8;
  int help_state = 0;  // what the start-up question returned

  // Line editor.
  char line[TextBuffer::kMaxLine + 1] = {};
  int line_len = 0;
  int index = 0;
  bool line_dirty = false;
  int wanted_index = 0;
  int hoffset = 0;
  int cur_row = 1;  // screen row of the current line

  std::string search_pattern;
  // The text holds only the start of its file (it did not fit the text
  // area): the next save keeps the file it replaces as its backup,
  // whatever the Backup option says, and does not save without it.
  bool partial_text = false;

  // The memory block taken from DOS.
  uint16_t block_segment = 0;
  uint32_t block_bytes = 0;

 private:
  void edit_error(const char* what) override { report_error("Edit error: ", what); }
  void modified_changed() override { status_modified(false); }
  void save_cursor() { saved_row_ = screen.row(); saved_col_ = screen.col(); }
  bool is_block_line(int n) const { return block_last && n >= block_first && n <= block_last; }
  int read_text_line(char* buf);  // at most 255 characters of the current line
  void window_from(int top);      // redraw rows 1-23 from line `top`
  void undelete_store(const char* chars, int len);
  int fill_block_store(bool move, int& target);
  void empty_block_store(int target, int n);
  bool block_target_ok();
  void drop_marks_past_end();
  void marks_for_new_line(int n);
  int replace_current(const std::string& s, int at);
  int read_file_lines(uint16_t handle, const std::function<int(const char*, int)>& take);
  bool name_usable(const std::string& name);  // else says why
  void report_leftover(const std::string& name);
  int create_scratch(const std::string& dir, std::string& name, uint16_t& handle);
  int write_scratch(const std::string& name, std::string& scratch);
  bool backup_copy(const std::string& name);
  int replace_ask(int line, int pos, int top, int& reply);
  void menu_open(int m);
  void menu_close(int m);
  void menu_highlight(int m, int item, bool on);
  void menu_title(int m, bool open);
  void option_toggle(int item);
  void reset_option_items();
  void set_check(int item, bool on);
  std::string option_items_[11];

  uint8_t images_[kTextRows][kImageWidth] = {};
  int shown_col_ = -1;       // last column field value drawn
  int shown_modified_ = -1;  // last modified field value drawn
  int saved_row_ = 0, saved_col_ = 0;
  bool text_ready_ = false;
};

}  // namespace kvn
