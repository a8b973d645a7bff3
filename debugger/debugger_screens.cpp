/*
 * Runs the full-screen debugger for a program executed in memory. show_debugger prepares the
 * screen and clears the session state, and must come before debugger_command_loop, which runs at a
 * stop and returns 0 to continue or 1 to end the program. Program and debugger share the display,
 * so each entry saves one picture and puts back the other. The run object carries mode, target
 * line, breakpoints and trace between the debugger and the execution side. Variables are found
 * through the compiler's symbol table and read straight from the program's memory.
 */
#include "debugger/debugger_screens.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "codegen/types.h"
#include "compiler/compiler.h"
#include "pc/machine.h"
#include "runtime/contract.h"
#include "shell/environment.h"

namespace kvn {

namespace {
constexpr uint8_t kLineAttr = 7;
constexpr uint8_t kReverse = 0x70;
}  // namespace

// The compiler is passed as a function and asked for at each show_debugger, so no pointer to it is
// needed at construction. The result may be null, and the code below then works without source or
// symbols.
DebuggerUi::DebuggerUi(Machine& machine, Environment& env, InMemoryRun& run,
                       std::function<Compiler*()> compiler)
    : machine_(machine), env_(env), run_(run), compiler_of_(std::move(compiler)) {}

int DebuggerUi::rows() const { return env_.screen.last_row() + 1; }
int DebuggerUi::cols() const { return env_.screen.last_col() + 1; }

int DebuggerUi::getkey() {
  if (before_key) before_key();
  return env_.getkey();
}

// ---- screen save areas

void DebuggerUi::save_program_screen() {
  BiosVideo& v = machine_.bios().video();
  program_.page = v.active_page();
  program_.row = v.cursor_row(uint8_t(program_.page));
  program_.col = v.cursor_col(uint8_t(program_.page));
  // Text pages lie 0x1000 bytes apart. Each cell takes two bytes, character and attribute, so 80
  // by 25 needs 4000 bytes and fits in one page.
  uint32_t base = (uint32_t(v.segment()) << 4) + uint32_t(program_.page) * 0x1000;
  program_.cells.resize(size_t(rows() * cols() * 2));
  for (size_t i = 0; i < program_.cells.size(); ++i) program_.cells[i] = machine_.memory().read8(base + uint32_t(i));
}

void DebuggerUi::restore_program_screen() {
  BiosVideo& v = machine_.bios().video();
  // The program's page goes back as it was; the debugger drew on page 0.
  uint32_t base = (uint32_t(v.segment()) << 4) + uint32_t(program_.page) * 0x1000;
  for (size_t i = 0; i < program_.cells.size(); ++i) machine_.memory().write8(base + uint32_t(i), program_.cells[i]);
  v.select_page(uint8_t(program_.page));
  v.set_cursor(uint8_t(program_.page), uint8_t(program_.row), uint8_t(program_.col));
}

void DebuggerUi::save_debugger_screen() {
  Screen& s = env_.screen;
  debugger_.row = s.row();
  debugger_.col = s.col();
  debugger_.cells.resize(size_t(rows() * cols() * 2));
  uint32_t base = s.cell_address(0, 0);
  for (size_t i = 0; i < debugger_.cells.size(); ++i) debugger_.cells[i] = machine_.memory().read8(base + uint32_t(i));
}

void DebuggerUi::restore_debugger_screen() {
  Screen& s = env_.screen;
  // The debugger draws on page 0, so that page is made visible before its cells are written,
  // whichever page the program was showing.
  machine_.bios().video().select_page(0);
  uint32_t base = s.cell_address(0, 0);
  for (size_t i = 0; i < debugger_.cells.size(); ++i) machine_.memory().write8(base + uint32_t(i), debugger_.cells[i]);
  s.set_cursor(debugger_.row, debugger_.col);
}

// ---- drawing

// Cleared cells are blanks in 7 on 0, whatever colour the editor left set.
void DebuggerUi::clear_cells(int top, int left, int bottom, int right, int n) {
  env_.screen.set_colour(7, 0);
  env_.screen.scroll_rect(top, left, bottom, right, n);
}

void DebuggerUi::separator(int row, const char* title, int a, int b) {
  Screen& s = env_.screen;
  bool mono = s.mono;
  uint8_t line_attr = mono ? 7 : 10, title_attr = mono ? 7 : 9;
  int w = cols();
  // The caller picks a and b so that the two fills and the title leave one column for the right
  // edge. At 80 columns " Watch " with 8 and 7 gives 1 + 35 + 7 + 36 = 79, and the edge lands in
  // column 79.
  std::vector<uint8_t> run1(size_t((w - 1 - a) / 2), 205), run2(size_t((w - 1 - b) / 2), 205);
  int col = 0;
  // The top row gets corner characters; lower separators get tee pieces that join the frame's
  // sides.
  uint8_t left = row == 0 ? 201 : 204, right = row == 0 ? 187 : 185;
  s.write_cells(row, col++, &left, 1, line_attr);
  s.write_cells(row, col, run1.data(), int(run1.size()), line_attr);
  col += int(run1.size());
  int tl = int(std::strlen(title));
  s.write_cells(row, col, reinterpret_cast<const uint8_t*>(title), tl, title_attr);
  col += tl;
  s.write_cells(row, col, run2.data(), int(run2.size()), line_attr);
  col += int(run2.size());
  if (col < w) s.write_cells(row, col, &right, 1, line_attr);
}

bool DebuggerUi::is_breakpoint(int n) const {
  // Zero marks a free entry in the breakpoint table, so n must be positive or a blank row would
  // match an unused slot.
  return n > 0 && std::find(run_.breakpoints.begin(), run_.breakpoints.end(), uint16_t(n)) != run_.breakpoints.end();
}

bool DebuggerUi::line_has_code(int n) const {
  if (!compiler_ || n < 1 || n > lines_ || compiler_->work.line_flags == 0) return false;
  return (machine_.memory().read8(compiler_->work.line_flags + uint32_t(n - 1)) & 1) != 0;
}

void DebuggerUi::draw_line_row(int n) {
  int row = source_top() + (n - first_);
  // Rows from the Trace separator downwards are not source rows. Lines scrolled out of the window
  // are skipped here, so callers may pass a line without checking that it is visible.
  if (n < first_ || row >= rows() - 4) return;
  Screen& s = env_.screen;
  int w = cols();
  // The row starts as blanks, so a number past the end of the source erases what stood there. The
  // line number takes six columns and the text is cut at the screen edge.
  std::vector<uint8_t> cells(size_t(w), ' ');
  if (n >= 1 && n <= lines_) {
    char head[16];
    std::snprintf(head, sizeof head, "%4d: ", n);
    std::memcpy(cells.data(), head, 6);
    char text[256];
    size_t len = compiler_ ? compiler_->source.fetch_line(n, text, sizeof text) : 0;
    for (size_t i = 0; i < len && 6 + int(i) < w; ++i) cells[6 + i] = uint8_t(text[i]);
  }
  uint8_t attr = kLineAttr;
  bool marked = is_breakpoint(n) || (run_.target_line != 0 && n == run_.target_line);
  // Drawing the target clears it, so a run to the cursor stops only once.
  if (marked) {
    attr = s.mono ? 15 : 12;
    run_.target_line = 0;
  }
  // Tested last, so the current line shows in reverse even when it also has a breakpoint.
  if (n == current_) attr = kReverse;
  s.write_cells(row, 0, cells.data(), w, attr);
}

void DebuggerUi::draw_window() {
  for (int r = 0; r < window_height(); ++r) draw_line_row(first_ + r);
  // Remembers which line carries the reverse bar, so show_current can repaint two rows instead of
  // the whole window.
  drawn_current_ = current_;
}

void DebuggerUi::place_cursor() { env_.screen.set_cursor(source_top() + cursor_row_, 0); }

void DebuggerUi::show_current() {
  int h = window_height();
  // A current line outside the window becomes its top line and everything is redrawn. Inside the
  // window, the old line is repainted first to lose its bar, then the new one gains it.
  if (current_ < first_ || current_ >= first_ + h) {
    first_ = current_;
    draw_window();
  } else {
    int before = drawn_current_;
    drawn_current_ = current_;
    draw_line_row(before);
    draw_line_row(current_);
  }
  if (cursor_line() > lines_) cursor_row_ = std::max(0, lines_ - first_);
  place_cursor();
}

void DebuggerUi::move_up() {
  if (cursor_row_ > 0) {
    --cursor_row_;
  } else if (first_ > 1) {
    --first_;
    draw_window();
  }
  place_cursor();
}

void DebuggerUi::move_down() {
  if (cursor_line() >= lines_) return;
  if (cursor_row_ < window_height() - 1) {
    ++cursor_row_;
  } else {
    ++first_;
    draw_window();
  }
  place_cursor();
}

void DebuggerUi::key_home() {
  first_ = 1;
  cursor_row_ = 0;
  draw_window();
  place_cursor();
}

void DebuggerUi::key_end() {
  int h = window_height();
  first_ = std::max(1, lines_ - h + 1);
  cursor_row_ = std::min(h, lines_) - 1;
  if (cursor_row_ < 0) cursor_row_ = 0;
  draw_window();
  place_cursor();
}

void DebuggerUi::message(const std::string& text) {
  Screen& s = env_.screen;
  int row = rows() - 1;
  clear_cells(row, 0, row, cols() - 1, 0);
  s.write_cells(row, 0, reinterpret_cast<const uint8_t*>(text.data()),
                std::min(int(text.size()), cols()), kLineAttr);
  place_cursor();
}

// Sounds two tones, the second lower because its divisor is larger. Each lasts until the timer
// tick changes. A waiting key cuts them short but is just peeked at, so it still reaches the
// command loop.
void DebuggerUi::beep() {
  Screen& s = env_.screen;
  for (uint16_t divisor : {uint16_t(1000), uint16_t(2000)}) {
    s.speaker(divisor);
    uint32_t t = env_.pc.ticks();
    while (env_.pc.ticks() == t && env_.pc.key_peek() < 0) env_.pc.idle();
  }
  s.speaker(0);
}

// ---- the two entries

void DebuggerUi::show_debugger(int line) {
  compiler_ = compiler_of_ ? compiler_of_() : nullptr;
  // The program's picture is saved before the drawing and put back after it. The finished debugger
  // screen is kept in debugger_ for the first stop.
  save_program_screen();
  machine_.bios().video().select_page(0);
  trace_index_ = 0;
  run_.trace_write = 0;
  // Watches hold pointers to symbol records of an earlier compile, so they cannot be carried over.
  // Clearing them before the drawing also gives the source window its full height.
  watches_.clear();
  run_.target_line = 0;
  run_.mode = InMemoryRun::Mode::Step;
  cursor_row_ = 0;
  current_ = line;
  drawn_current_ = 0;
  first_ = line;
  lines_ = compiler_ ? compiler_->source.line_count() : 0;
  env_.screen.set_colour(7, 0);
  env_.screen.clear_screen();
  separator(0, " Watch ", 8, 7);
  separator(1, " Source ", 8, 8);
  separator(rows() - 4, " Trace ", 8, 7);
  separator(rows() - 2, " Message ", 10, 9);
  draw_window();
  place_cursor();
  save_debugger_screen();
  restore_program_screen();
}

int DebuggerUi::debugger_command_loop(int line) {
  current_ = line;
  // Stepping is the default, so F10 needs nothing but an answer. F5 and F7 switch to Go.
  run_.mode = InMemoryRun::Mode::Step;
  save_program_screen();
  restore_debugger_screen();
  // The restored picture still shows the values of the previous stop, so watches, trace and
  // current line are brought up to date after it is back.
  refresh_watches();
  update_trace();
  show_current();
  int answer = -1;
  while (answer < 0) {
    int key = getkey();
    switch (key) {
      case KEY_F1: help_screen(); break;
      case KEY_F2: view_output(); break;
      case KEY_F3: case 'Y': case 'y': delete_watch(); break;
      case KEY_F4: case 'W': case 'w': add_watch(); break;
      case KEY_F5:
        run_.mode = InMemoryRun::Mode::Go;
        answer = 0;
        break;
      case KEY_F7:
        // A line without code would never be reached as a target, so the key is refused with a
        // beep.
        if (!line_has_code(cursor_line())) {
          beep();
        } else {
          run_.target_line = cursor_line();
          run_.mode = InMemoryRun::Mode::Go;
          answer = 0;
        }
        break;
      case KEY_F8: case '?': display_variable(); break;
      case KEY_F9: toggle_breakpoint(); break;
      case KEY_F10: answer = 0; break;
      default: {
        int cmd = env_.translate_key(key);
        // Page up adds the cursor row to its count: with 18 rows and the cursor on row 5, 5 moves
        // reach the top and 18 more scroll. Page down makes one window's worth of moves, so it may
        // scroll less.
        if (cmd == CMD_UP) move_up();
        else if (cmd == CMD_DOWN) move_down();
        else if (cmd == CMD_PAGE_UP) for (int i = window_height() + cursor_row_; i > 0; --i) move_up();
        else if (cmd == CMD_PAGE_DOWN) for (int i = window_height(); i > 0; --i) move_down();
        else if (cmd == CMD_TOP) key_home();
        else if (cmd == CMD_BOTTOM) key_end();
        else if (cmd == CMD_EXIT) answer = 1;
      }
    }
  }
  save_debugger_screen();
  restore_program_screen();
  return answer;
}

// ---- commands

void DebuggerUi::toggle_breakpoint() {
  int n = cursor_line();
  if (!line_has_code(n)) {
    beep();
    return;
  }
  auto& bp = run_.breakpoints;
  auto it = std::find(bp.begin(), bp.end(), uint16_t(n));
  // Removing a breakpoint zeroes its entry and leaves the others in place. Setting one needs a
  // zero entry, and a full table gives a message and changes nothing.
  if (it != bp.end()) {
    *it = 0;
  } else {
    int free_entry = -1;
    for (int i = 0; i < int(bp.size()); ++i)
      if (bp[size_t(i)] == 0) free_entry = i;
    if (free_entry < 0) {
      message("All break points allocated");
      return;
    }
    bp[size_t(free_entry)] = uint16_t(n);
  }
  draw_line_row(n);
  place_cursor();
}

void DebuggerUi::view_output() {
  // The debugger's cells must be saved before the program's picture is written, since both may use
  // page 0.
  save_debugger_screen();
  restore_program_screen();
  getkey();
  save_program_screen();
  restore_debugger_screen();
}

void DebuggerUi::help_screen() {
  static const char* const kLines[] = {
      "F1:  Display this help screen            F2:  View output screen",
      "F3:  Clear a watch variable              F4:  Add a watch variable",
      "F5:  Go until breakpoint or completion",
      "F7:  Go to line with cursor              F8:  Display variable value",
      "F9:  Set/Reset breakpoint at line        F10:  Single step",
      "Alt-X:  Force program to END",
  };
  Screen& s = env_.screen;
  save_debugger_screen();
  uint8_t body = s.mono ? 0x07 : 0x71;
  clear_cells(0, 0, 15, cols() - 1, 0);
  // Clearing leaves blanks in 7 on 0, so the 16 rows are painted again in the help colours before
  // the frame and text go on.
  for (int r = 0; r <= 15; ++r) {
    std::vector<uint8_t> blank(size_t(cols()), ' ');
    s.write_cells(r, 0, blank.data(), cols(), body);
  }
  s.set_colour(4, 7);
  s.draw_box(2, 0, 0, 15, cols() - 1);
  s.set_colour(7, 0);
  auto put = [&](int row, int col, const char* t) {
    s.write_cells(row, col, reinterpret_cast<const uint8_t*>(t), int(std::strlen(t)), body);
  };
  put(1, 31, "Debug Help System");
  for (int i = 0; i < 6; ++i) put(3 + 2 * i, 4, kLines[i]);
  s.hide_cursor();
  getkey();
  restore_debugger_screen();
}

bool DebuggerUi::read_input(const std::string& prompt, std::string& text) {
  message(prompt);
  env_.screen.set_cursor(rows() - 1, int(prompt.size()));
  env_.screen.set_colour(7, 0);
  text.clear();
  int k = env_.prompts.line_input(text, kInputMax, false);
  // Succeeds for a non-empty text ended with Enter. Otherwise the prompt is wiped and the callers
  // give up without a message of their own.
  bool typed = k == CMD_ENTER && !text.empty();
  if (!typed) message("");
  place_cursor();
  return typed;
}

// ---- variables

DebuggerUi::Found DebuggerUi::find_variable(const std::string& typed, Watch& out) {
  if (typed.empty()) return Found::Nothing;
  std::string text = typed;
  // Names are looked up in upper case, and the watch later shows this same text.
  for (char& c : text) c = char(std::toupper(uint8_t(c)));
  out = Watch{};
  out.text = text;
  if (!compiler_) return Found::NotFound;
  const SymbolRecord* sym = compiler_->debugger_lookup(text.c_str());
  if (!sym || sym->is_sub()) return Found::NotFound;
  out.sym = sym;
  // Constants are reported separately because they have no storage: their value sits in the symbol
  // record.
  if (sym->is_const()) return Found::Constant;
  if (sym->dims == 0) return Found::Found;
  // Subscripts are plain numbers only: the debugger evaluates nothing.
  size_t p = text.find('(');
  if (p == std::string::npos) return Found::NotFound;
  ++p;
  for (int d = 0; d < sym->dims; ++d) {
    while (p < text.size() && text[p] == ' ') ++p;
    bool neg = p < text.size() && text[p] == '-';
    if (neg) ++p;
    // Reading stops once the value reaches 100000, which keeps it from overflowing. Array bounds
    // are 16-bit, so such a number fails the range check anyway.
    long v = 0;
    size_t digits = p;
    while (p < text.size() && std::isdigit(uint8_t(text[p])) && v < 100000) v = v * 10 + (text[p++] - '0');
    if (p == digits) return Found::NotFound;
    if (neg) v = -v;
    if (v < sym->lower[d] || v > sym->upper[d]) return Found::NotFound;
    // Stored relative to the lower bound: for bounds -2 to 3, subscript 1 becomes 3. value_text
    // relies on this and on the range check above.
    out.subscripts[d] = int(v - sym->lower[d]);
    while (p < text.size() && text[p] == ' ') ++p;
    // A comma must follow each subscript but the last, which needs the closing parenthesis. Text
    // after that is ignored.
    char want = d + 1 == sym->dims ? ')' : ',';
    if (p >= text.size() || text[p] != want) return Found::NotFound;
    ++p;
  }
  return Found::Found;
}

// Formats a number with at most 8 significant digits, dropping trailing zeros but keeping the
// point. Zero is handled first because it has no logarithm.
std::string DebuggerUi::format_real(double v) {
  if (v == 0) return "0.";
  char buf[40];
  int exp10 = int(std::floor(std::log10(std::fabs(v))));
  // Rounding to 8 digits can carry into the next decade (9.99999999 -> 10.).
  std::snprintf(buf, sizeof buf, "%.7e", v);
  exp10 = std::atoi(std::strchr(buf, 'e') + 1);
  std::string s;
  // Exponents -1 to 7 are written without an exponent part, and 7 - exp10 decimals make 8 digits:
  // 123.456 becomes 123.45600, then 123.456. At exponent 7 no decimals remain, so a point is added
  // before zeros are stripped; otherwise 10000000 would lose its own. 0.5 comes out as .5.
  if (exp10 >= -1 && exp10 <= 7) {
    std::snprintf(buf, sizeof buf, "%.*f", 7 - exp10, v);
    s = buf;
    if (s.find('.') == std::string::npos) s += '.';
    while (s.back() == '0') s.pop_back();
    // As PRINT writes it: no zero before the point.
    size_t zero = s[0] == '-' ? 1 : 0;
    if (s.size() > zero + 1 && s[zero] == '0' && s[zero + 1] == '.') s.erase(zero, 1);
    return s;
  }
  std::snprintf(buf, sizeof buf, "%.7e", v);
  std::string mant(buf, std::strchr(buf, 'e'));
  while (mant.back() == '0') mant.pop_back();
  // The exponent gets a sign and at least three digits, so 1234567890 reads 1.2345679e+009.
  std::snprintf(buf, sizeof buf, "e%c%03d", exp10 < 0 ? '-' : '+', std::abs(exp10));
  return mant + buf;
}

std::string DebuggerUi::value_text(const Watch& w) {
  const SymbolRecord& sym = *w.sym;
  Memory& m = machine_.memory();
  uint16_t ds = run_.program_data_segment;
  std::string text;
  if (sym.is_const()) {
    text = format_real(sym.const_value);
  } else {
    long pos = 0;
    if (sym.dims) {
      long scale = 1;
      // The first subscript varies fastest. With bounds 0 to 2 and 0 to 3, element (1,2) lies at 1
      // + 2 * 3 = 7.
      for (int d = 0; d < sym.dims; ++d) {
        pos += w.subscripts[d] * scale;
        scale *= sym.upper[d] - sym.lower[d] + 1;
      }
    }
    uint16_t vt = value_type(sym.type);
    bool single = (sym.type & SINGLE_FLAG) != 0;
    uint16_t size = vt == TYPE_INTEGER ? 2 : vt == TYPE_STRING ? (sym.fixed_length ? sym.fixed_length : 2) : single ? 4 : 8;
    uint16_t off = uint16_t(sym.offset + pos * size);
    if (vt == TYPE_INTEGER) {
      text = std::to_string(int16_t(m.read16(ds, off)));
    } else if (vt == TYPE_DOUBLE && single) {
      // Numbers are put together low byte first, as the program stores them, then copied bit for
      // bit into the host type.
      uint32_t bits = m.read16(ds, off) | uint32_t(m.read16(ds, uint16_t(off + 2))) << 16;
      float f;
      std::memcpy(&f, &bits, 4);
      text = format_real(f);
    } else if (vt == TYPE_DOUBLE) {
      uint64_t bits = 0;
      for (int i = 0; i < 8; ++i) bits |= uint64_t(m.read8(ds, uint16_t(off + i))) << (8 * i);
      double d;
      std::memcpy(&d, &bits, 8);
      text = format_real(d);
    } else if (sym.fixed_length) {
      for (int i = 0; i < sym.fixed_length; ++i) text += char(m.read8(ds, uint16_t(off + i)));
    } else {
      // The variable is its descriptor number; header word 6 gives the table.
      uint16_t table = m.read16(ds, data_header::kDescriptorSegment);
      // A descriptor is four bytes, the length and then the segment of the text. An array
      // element's slot is the array's first slot plus its position.
      uint16_t desc = uint16_t((sym.offset + pos) * 4);
      uint16_t len = m.read16(table, desc), seg = m.read16(table, uint16_t(desc + 2));
      // Text beyond the screen width would not be shown, so it is not read. Segment 0 means no
      // text, and the characters start at byte 2 of their segment.
      int keep = std::min<int>(len, cols());
      if (seg)
        for (int i = 0; i < keep; ++i) text += char(m.read8(seg, uint16_t(2 + i)));
    }
  }
  return text;
}

void DebuggerUi::show_value(const Watch& w, int row, int column) {
  std::string text = value_text(w);
  int room = std::max(0, cols() - 2 - column);
  if (int(text.size()) > room) text.resize(size_t(room));
  env_.screen.write_cells(row, column, reinterpret_cast<const uint8_t*>(text.data()), int(text.size()), kLineAttr);
}

void DebuggerUi::draw_watch(int i) {
  Screen& s = env_.screen;
  int row = 1 + i;
  clear_cells(row, 0, row, cols() - 1, 0);
  std::string head(1, char('0' + i));
  head += ')';
  head += watches_[size_t(i)].text;
  head += ':';
  if (int(head.size()) > cols() - 2) head.resize(size_t(cols() - 2));
  s.write_cells(row, 0, reinterpret_cast<const uint8_t*>(head.data()), int(head.size()), kLineAttr);
  // The column after the heading is kept so that refresh_watches can rewrite the value and leave
  // the name alone.
  watches_[size_t(i)].column = int(head.size());
  show_value(watches_[size_t(i)], row, watches_[size_t(i)].column);
}

void DebuggerUi::refresh_watches() {
  for (size_t i = 0; i < watches_.size(); ++i) {
    int row = 1 + int(i);
    clear_cells(row, watches_[i].column, row, cols() - 1, 0);
    show_value(watches_[i], row, watches_[i].column);
  }
}

void DebuggerUi::add_watch() {
  if (int(watches_.size()) >= kMaxWatches) {
    message(" Too many watch points.");
    return;
  }
  std::string text;
  if (!read_input("Variable? ", text)) return;
  Watch w;
  Found f = find_variable(text, w);
  if (f == Found::Nothing) return;
  if (f == Found::NotFound) {
    message("  Variable not found.");
    return;
  }
  // A constant cannot change, so its value is shown once and no watch is kept.
  if (f == Found::Constant) {
    message("Constant=[" + format_real(w.sym->const_value) + "]");
    return;
  }
  watches_.push_back(w);
  // Each watch takes a row from the source window. The cursor must be back inside before the
  // redraw, and the Source separator moves down one row, freeing its old row for the new watch.
  if (cursor_row_ >= window_height()) cursor_row_ = window_height() - 1;
  separator(source_top() - 1, " Source ", 8, 8);
  draw_watch(int(watches_.size()) - 1);
  draw_window();
  message("");
}

void DebuggerUi::delete_watch() {
  if (watches_.empty()) return;
  int high = int(watches_.size()) - 1;
  std::string ask = " Delete watch point (0-";
  ask += char('0' + high);
  ask += ") or '*' for all : ";
  message(ask);
  for (;;) {
    int k = getkey();
    // Enter or Escape leaves without deleting; keys that name no watch are ignored and the wait
    // goes on.
    if (k == 13 || k == 27) break;
    if (k == '*') {
      watches_.clear();
    } else if (k >= '0' && k <= '0' + high) {
      watches_.erase(watches_.begin() + (k - '0'));
    } else {
      continue;
    }
    // A watch is labelled with its index, so those after the deleted one change number and row.
    // The separator and source window then cover the rows that became free.
    for (int i = 0; i < int(watches_.size()); ++i) draw_watch(i);
    separator(source_top() - 1, " Source ", 8, 8);
    draw_window();
    break;
  }
  message("");
}

void DebuggerUi::display_variable() {
  std::string text;
  if (!read_input("Variable? ", text)) return;
  Watch w;
  Found f = find_variable(text, w);
  if (f == Found::Nothing) return;
  if (f == Found::NotFound) {
    message("  Variable not found.");
    return;
  }
  // Constants are accepted here as well, because value_text takes their value from the symbol
  // record.
  std::string shown = "Value=[" + value_text(w) + "]";
  if (int(shown.size()) > cols() - 2) shown.resize(size_t(cols() - 2));
  message(shown);
}

void DebuggerUi::update_trace() {
  Screen& s = env_.screen;
  int row = rows() - 3;
  // The trace is a ring: trace_index_ follows trace_write until they meet, so lines already shown
  // are not repeated.
  while (trace_index_ != run_.trace_write) {
    if (trace_index_ % 16 == 0) clear_cells(row, 0, row, cols() - 1, 0);
    char buf[8];
    std::snprintf(buf, sizeof buf, "%3d", run_.trace[size_t(trace_index_)] % 1000);
    s.write_cells(row, (trace_index_ % 16) * 5, reinterpret_cast<const uint8_t*>(buf), 3, kLineAttr);
    trace_index_ = (trace_index_ + 1) % InMemoryRun::kTraceSize;
  }
}

}  // namespace kvn
