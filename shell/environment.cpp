/*
 * Builds the editor's parts around one Platform and runs a session from command line to exit. The
 * path is fixed: the start-up screen, then one memory block taken from DOS and attached to the
 * text buffer, then file loading and the command loop, and last the release of the block. Each key
 * becomes a command number that goes to one part; a number no command claims may be typed as text.
 * The commands share the exit flag, which the loop tests after each one it handles.
 */
#include "shell/environment.h"

#include <cctype>

#include "shell/menus.h"

namespace kvn {

namespace {
// The start-up screen shows all four rows; the first is shown again on the message line when
// editing begins.
const char* const kBanner[4] = {
    "  Korvane BASIC  Version 1.0  ",
    "A complete BASIC development environment",
    "Editor, one-pass compiler, in-memory runs and debugger",
    "for 8086 PCs under DOS",
};
}  // namespace

// Members are built in the order the header declares them, not in the order of this list, so a
// part that uses another during construction must be declared after it.
Environment::Environment(Platform& p)
    : pc(p),
      mem(p.memory()),
      text(p.memory()),
      screen(p, text),
      keys(p),
      messages(screen, keys),
      status(screen, text),
      editor(text, screen, status, messages, marks),
      prompts(pc, text, screen, keys, messages),
      search(text, editor, screen, keys, prompts, messages),
      blocks(text, editor, screen, messages, marks),
      files(pc, text, editor, marks, screen, keys, prompts, messages, options),
      menus(text, screen, keys, editor, messages, options) {
  // From here the text buffer reports edit errors to the message line and changes of its modified
  // state to the status line, through the two private overrides.
  text.set_listener(this);
  menus.execute = [this](int m, int item) { menu_command(m, item); };
}

Environment::~Environment() { text.set_listener(nullptr); }

// The last name given wins. Only the letter after the slash counts, so /m and /mono both select
// mono, and other switches are ignored. An empty argument empties the name, and editing then
// starts without loading a file.
void Environment::apply_command_line(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (!a.empty() && a[0] == '/') {
      if (a.size() > 1 && std::toupper(static_cast<unsigned char>(a[1])) == 'M') mono_switch = true;
    } else {
      // A name the file commands cannot take is refused when it is loaded,
      // with the reason, rather than cut into some other name here.
      files.file_name = a;
    }
  }
}

int Environment::main(const std::vector<std::string>& args) {
  try {
    files.file_name = "UNNAMED.BAS";
    mono_switch = false;
    apply_command_line(args);
    screen.screen_init();
    // Set after screen_init so that the switch has the last word; without it, mono stays as
    // screen_init left it.
    if (mono_switch) screen.mono = true;
    help_state = startup_screen();
    screen.set_colour(7, 0);
    editor.insert_mode = true;
    exit_requested = false;
    marks.first = marks.last = 0;
    editor.tab_width = 8;
    if (text_init() < 0) return 1;
    start_environment();
  } catch (const KeysSpent&) {
    // A scripted session whose keys ran out: nobody is there to answer the
    // save question, so it ends at once, leaving the screen to be looked at.
    text_release();
    return 2;
  }
  return 0;
}

int Environment::startup_screen() {
  screen.set_colour(2, 0);
  for (int i = 0; i < 4; ++i) {
    std::string s = kBanner[i];
    // Centres the row on 80 columns: the 40 characters of the second row start at column 20.
    screen.set_cursor(4 + i, (80 - int(s.size())) / 2);
    screen.put_string(s);
  }
  screen.set_colour(mono() ? 7 : 12, 0);
  screen.draw_box(2, 3, 9, 9, 70);
  screen.set_colour(2, 0);
  screen.set_cursor(8, 30);
  int answer = hooks.help_open ? hooks.help_open(*this) : 0;
  if (answer == 0) {
    screen.set_cursor(25, 0);
    uint32_t start = pc.ticks();
    // The unsigned difference stays right when the counter wraps: from 0xFFFFFFF0 to 0x10 gives 32
    // ticks.
    while (pc.ticks() - start < 48) {
      if (keys.getkey_nowait() >= 0) break;
      pc.idle();
    }
  }
  return answer;
}

int Environment::text_init() {
  uint16_t seg = 0, largest = 0;
  // Asks for more than DOS is expected to have, so that the refusal reports the largest free block
  // in `largest`.
  int err = pc.dos_allocate(0xFFFF, seg, largest);
  if (err == 0) {
    // A DOS that hands out a full 1 MiB block: give it back and keep the rule.
    pc.dos_free(seg);
    largest = 0xFFFF;
  }
  // The text area needs its eight sentinel bytes and the 50 bytes that always
  // stay free; a block smaller than that would put the regions outside it.
  uint16_t paras = largest >= kKeepForDos + 8 ? uint16_t(largest - kKeepForDos) : 0;
  // With 520 paragraphs free, 8 are taken, which is 128 bytes; with 519 the size is 0 and DOS is
  // not asked.
  if (!paras || pc.dos_allocate(paras, seg, largest) != 0) {
    // The start-up pause leaves the cursor below the screen, where the
    // message would never be seen.
    if (screen.row() > screen.last_row()) screen.set_cursor(screen.last_row(), 0);
    screen.put_string("kvn: Not enough memory");
    return -1;
  }
  block_segment = seg;
  block_bytes = uint32_t(paras) * 16;
  uint32_t start = uint32_t(seg) << 4;
  uint32_t end = hooks.help_load_index ? hooks.help_load_index(*this, start) : start;
  // Rounds up to the next paragraph: an index ending at 0x12345 puts the text area at 0x12350. The
  // test below keeps the unsigned subtraction from wrapping when the index reaches the end of the
  // block.
  uint32_t area = (end + 15) & ~uint32_t(15);
  uint32_t block_end = start + block_bytes;
  uint32_t avail = area < block_end ? block_end - area : 0;
  if (avail < 8 + TextBuffer::kKeepFree) {
    // The help index took the whole block: there is no room for the text.
    pc.dos_free(seg);
    if (screen.row() > screen.last_row()) screen.set_cursor(screen.last_row(), 0);
    screen.put_string("kvn: Not enough memory");
    return -1;
  }
  text.attach(area, avail);
  text.tab_width = editor.tab_width;
  // Set only once everything has succeeded; the failure path above has freed the block itself, so
  // text_release must not free it again.
  text_ready_ = true;
  return 1;
}

// May be called more than once: only the first call after a successful text_init acts. The
// shutdown hook runs while the block is still allocated.
void Environment::text_release() {
  if (!text_ready_) return;
  if (hooks.shutdown) hooks.shutdown(*this);
  pc.dos_free(block_segment);
  text_ready_ = false;
}

void Environment::start_environment() {
  editor.tab_width = 8;
  text.tab_width = editor.tab_width;
  screen.clear_screen();
  menus.menu_bar();
  screen.clear_message_line();
  screen.set_colour(15, 0);
  screen.put_string(kBanner[0]);
  screen.set_colour(7, 0);
  // A name that cannot be loaded (the reason is on the message line) is
  // dropped, so that the first save asks for one instead of failing.
  if (!files.file_name.empty() && files.file_load(files.file_name) < 0) files.file_name.clear();
  // A successful load has already drawn the full status line, so it is drawn here only when there
  // is no name.
  if (files.file_name.empty()) editor.status_full(files.file_name);
  text.text_goto_line(1);
  editor.line_load();
  editor.cur_row = 1;
  editor.hoffset = 0;
  screen.set_cursor(1, 0);
  screen.win_reset();
  command_loop();
  screen.set_colour(7, 0);
  screen.clear_screen();
  screen.set_cursor(0, 0);
  text_release();
}

void Environment::redraw_screen() {
  screen.set_colour(7, 0);
  screen.clear_screen();
  menus.menu_bar();
  screen.clear_message_line();
  editor.window_from(editor.top_line());
  // The cursor's row is drawn again from the editor's own line buffer, which may hold typing not
  // yet committed to the text.
  editor.render_row(editor.line, editor.line_len, editor.cur_row);
  editor.show_rows(editor.cur_row, 1, text.text_line_number());
  editor.status_full(files.file_name);
  editor.cursor_place(editor.cur_row);
}

void Environment::command_loop() {
  for (;;) {
    int cmd = next_command();
    if (dispatch_command(cmd) == 1) {
      if (exit_requested) return;
      continue;
    }
    // Tab and codes 32 to 255 are typed; other unclaimed codes are dropped.
    if (cmd == 9 || (cmd >= 32 && cmd <= 255)) {
      editor.type_char(uint8_t(cmd));
      editor.status_column();
    }
  }
}

// Returns 1 for a known command even when it was refused, and 0 only for a number that is no
// command.
int Environment::dispatch_command(int cmd) {
  switch (cmd) {
    case CMD_ENTER: editor.cmd_enter(); editor.status_position(); break;
    case CMD_BACKSPACE: editor.cmd_backspace(); editor.status_column(); break;
    case CMD_DELETE: editor.cmd_delete(); editor.status_position(); break;
    case CMD_INSERT_MODE: editor.cmd_insert_mode(); break;
    case CMD_DELETE_LINE: editor.cmd_delete_line(); editor.status_position(); break;
    case CMD_UNDELETE: editor.cmd_undelete(); editor.status_position(); break;
    case CMD_UP: editor.cmd_up(); break;
    case CMD_DOWN: editor.cmd_down(); break;
    case CMD_INSERT_LINE: editor.cmd_insert_line(); editor.status_position(); break;
    case CMD_INSERT_LINE_BELOW: editor.cmd_insert_line_below(); editor.status_position(); break;
    case CMD_LEFT: editor.cmd_left(); break;
    case CMD_RIGHT: editor.cmd_right(); break;
    case CMD_WORD_LEFT: editor.cmd_word_left(); break;
    case CMD_WORD_RIGHT: editor.cmd_word_right(); break;
    case CMD_SAVE: files.file_save(); break;
    case CMD_MENU_FILE: menus.menu_run(1); break;
    case CMD_MENU_EDIT: menus.menu_run(2); break;
    case CMD_MENU_RUN: menus.menu_run(3); break;
    case CMD_MENU_OPTIONS: menus.menu_run(4); break;
    case CMD_NEW_NAME: files.file_new_name(); break;
    case CMD_READ: files.file_read(); break;
    case CMD_PAGE_UP: editor.cmd_page_up(); break;
    case CMD_PAGE_DOWN: editor.cmd_page_down(); break;
    case CMD_TOP: editor.cmd_top(); break;
    case CMD_BOTTOM: editor.cmd_bottom(); break;
    case CMD_SEARCH: search.search(true); editor.status_position(); break;
    case CMD_SEARCH_AGAIN: search.search(false); editor.status_position(); break;
    case CMD_REPLACE: search.replace(); editor.status_position(); break;
    case CMD_HELP:
      if (hooks.help_view) hooks.help_view(*this);
      else help_not_available();
      break;
    case CMD_HELP_TOPIC:
      if (hooks.help_topic) hooks.help_topic(*this, std::string(editor.line, size_t(editor.line_len)), editor.index);
      else help_not_available();
      break;
    case CMD_LINE_START: editor.cmd_line_start(); editor.status_position(); break;
    case CMD_LINE_END: editor.cmd_line_end(); editor.status_position(); break;
    case CMD_COMPILE:
      // The line being edited is committed first, so that the hook finds it in the text; Next
      // error and Run do the same.
      editor.line_commit();
      if (hooks.compile) hooks.compile(*this);
      break;
    case CMD_NEXT_ERROR:
      editor.line_commit();
      if (hooks.next_error) hooks.next_error(*this);
      break;
    case CMD_RUN:
      editor.line_commit();
      if (hooks.run) hooks.run(*this);
      break;
    case CMD_MARK: blocks.block_mark(); break;
    case CMD_COPY_BLOCK: blocks.block_copy(); break;
    case CMD_MOVE_BLOCK: blocks.block_move(); break;
    case CMD_EXIT:
      // An answer of N also gives 1 and leaves; a failed save gives -1 and editing goes on.
      exit_requested = files.ask_save() > 0;
      break;
    case CMD_LOAD: files.file_load(""); break;
    case CMD_SAVE_EXIT:
      // A failed save stops here without a further question. After a good one, ask_save still
      // looks at the modified state of both regions.
      exit_requested = files.file_save() > 0 && files.ask_save() > 0;
      break;
    default: return 0;
  }
  return 1;
}

void Environment::help_not_available() {
  // Writing the message moves the cursor, so its place is kept and put back.
  int row = screen.row(), col = screen.col();
  screen.clear_message_line();
  screen.set_colour(15, 0);
  screen.put_string("  Help not available");
  screen.set_colour(7, 0);
  screen.set_cursor(row, col);
}

// Reached through menus.execute with items counted from 0. An exit chosen here only sets the flag;
// command_loop sees it once the menu command returns.
void Environment::menu_command(int m, int item) {
  switch (m) {
    case MENU_FILE:
      switch (item) {
        case 0: files.file_load(""); break;
        case 1: editor.line_commit(); files.file_save(); break;
        case 2: files.file_read(); break;
        case 3: exit_requested = files.ask_save() > 0; break;
        case 4: files.file_print(); break;
        case 5: files.file_new(); break;
      }
      break;
    case MENU_EDIT:
      switch (item) {
        case 1: search.search(true); editor.status_position(); break;
        case 2: search.search(false); editor.status_position(); break;
        case 3: search.replace(); break;
      }
      break;
    case MENU_RUN:
      editor.line_commit();
      if (item == 0 && hooks.compile) hooks.compile(*this);
      if (item == 1 && hooks.run) hooks.run(*this);
      break;
  }
}

}  // namespace kvn
