// The console calls of INT 21h (01h-0Ch) and the CON device behind handles.
#include "pc/dos/dos.h"
#include "pc/dos/dos_internal.h"

namespace kvn {

bool Dos::ctrl_c_pending() {
  if (pending_scan_ >= 0) return false;
  int k = host_.console_peek_key();
  if (k < 0 || (k & 0xFF) != 3) return false;
  host_.console_read_key();
  return true;
}

// Shows ^C and lets INT 23h decide; true when the call must stop here.
bool Dos::break_requested(DosRegs& r) {
  if (!ctrl_c_pending()) return false;
  for (char c : std::string("^C\r\n")) console_out(uint8_t(c));
  reflect_ctrl_c(r);
  return true;
}

void Dos::end_everything() {
  if (ended_) return;
  ended_ = true;
  last_exit_ = 0x00FF;
  host_.program_ended(0xFF);
}

int Dos::read_char(bool wait) {
  if (pending_scan_ >= 0) {
    int c = pending_scan_;
    pending_scan_ = -1;
    return c;
  }
  if (!wait && host_.console_peek_key() < 0) return -1;
  int k = host_.console_read_key();
  if (k < 0) {
    end_everything();
    return -2;
  }
  uint8_t ch = uint8_t(k), scan = uint8_t(k >> 8);
  if ((ch == 0 || ch == 0xE0) && scan != 0) {
    pending_scan_ = scan;  // extended key: 0 now, the scan code next time
    return 0;
  }
  return ch;
}

// DOS expands tabs on the console to the next multiple of eight columns:
// from the cursor when the machine can tell it, else from its own count.
void Dos::console_out(uint8_t ch) {
  if (ch == '\t') {
    int col = host_.console_column();
    if (col >= 0) con_column_ = unsigned(col);
    do {
      host_.console_out(' ');
      ++con_column_;
    } while (con_column_ % 8);
    return;
  }
  host_.console_out(ch);
  if (ch == '\r') con_column_ = 0;
  else if (ch == 8) con_column_ = con_column_ ? con_column_ - 1 : 0;
  else if (ch >= 0x20) con_column_ = (con_column_ + 1) % 80;
}

bool Dos::console_char_in(DosRegs& r, bool echo, bool check_break, uint8_t& ch) {
  bool second_half = pending_scan_ >= 0;
  int c = read_char(true);
  if (c < 0) return false;
  if (check_break && c == 3 && !second_half) {
    for (char x : std::string("^C\r\n")) console_out(uint8_t(x));
    reflect_ctrl_c(r);
    return false;
  }
  if (echo) console_out(uint8_t(c));
  ch = uint8_t(c);
  return true;
}

// DOS's line editor: printable keys are echoed and kept up to `max_chars`
// (the bell beyond), backspace rubs out, Esc abandons the line, Enter ends.
bool Dos::edit_line(DosRegs& r, size_t max_chars, std::string& line) {
  line.clear();
  for (;;) {
    bool second_half = pending_scan_ >= 0;
    int c = read_char(true);
    if (c < 0) return false;
    if (second_half) continue;  // extended keys do nothing here
    if (c == 0) continue;
    if (c == 3) {
      for (char x : std::string("^C\r\n")) console_out(uint8_t(x));
      reflect_ctrl_c(r);
      return false;
    }
    if (c == '\r') return true;
    if (c == 8 || c == 0x7F) {
      if (!line.empty()) {
        line.pop_back();
        console_out(8);
        console_out(' ');
        console_out(8);
      }
      continue;
    }
    if (c == 0x1B) {
      console_out('\\');
      console_out('\r');
      console_out('\n');
      line.clear();
      continue;
    }
    if (line.size() >= max_chars) {
      console_out(7);
      continue;
    }
    line += char(c);
    console_out(uint8_t(c));
  }
}

bool Dos::buffered_input(DosRegs& r, uint16_t seg, uint16_t off) {
  uint8_t max = mem_.read8(seg, off);
  if (max == 0) return true;
  std::string line;
  if (!edit_line(r, size_t(max - 1), line)) return false;
  for (size_t i = 0; i < line.size(); ++i) mem_.write8(seg, uint16_t(off + 2 + i), uint8_t(line[i]));
  mem_.write8(seg, uint16_t(off + 2 + line.size()), '\r');
  mem_.write8(seg, uint16_t(off + 1), uint8_t(line.size()));
  console_out('\r');
  return true;
}

bool Dos::read_console_line(DosRegs& r, std::string& line) {
  if (!edit_line(r, 126, line)) return false;
  line += "\r\n";
  console_out('\r');
  console_out('\n');
  return true;
}

void Dos::console_function(DosRegs& r) {
  uint8_t ch = 0;
  switch (r.ah()) {
    case 0x01:
      if (console_char_in(r, true, true, ch)) r.set_al(ch);
      return;
    case 0x02:
      if (break_requested(r)) return;
      console_out(r.dl());
      r.set_al(r.dl());
      return;
    case 0x03:
      r.set_al(0x1A);  // no serial line: end of input at once
      return;
    case 0x04:
      return;
    case 0x05:
      if (!print(r.dl())) critical_error(0x0A);  // write fault
      return;
    case 0x06:
      if (r.dl() == 0xFF) {
        int c = read_char(false);
        if (c == -2) return;
        r.set_zero(c < 0);
        r.set_al(c < 0 ? 0 : uint8_t(c));
      } else {
        console_out(r.dl());
        r.set_al(r.dl());
      }
      return;
    case 0x07:
      if (console_char_in(r, false, false, ch)) r.set_al(ch);
      return;
    case 0x08:
      if (console_char_in(r, false, true, ch)) r.set_al(ch);
      return;
    case 0x09: {
      if (break_requested(r)) return;
      // A string without its '$' stops after one segment's worth.
      for (uint32_t i = 0; i < 0x10000; ++i) {
        uint8_t c = mem_.read8(r.ds, uint16_t(r.dx + i));
        if (c == '$') break;
        console_out(c);
      }
      r.set_al('$');
      return;
    }
    case 0x0A:
      buffered_input(r, r.ds, r.dx);
      return;
    case 0x0B:
      if (break_requested(r)) return;
      r.set_al(pending_scan_ >= 0 || host_.console_peek_key() >= 0 ? 0xFF : 0x00);
      return;
    case 0x0C: {
      pending_scan_ = -1;
      while (host_.console_peek_key() >= 0) host_.console_read_key();
      uint8_t f = r.al();
      if (f == 0x01 || f == 0x06 || f == 0x07 || f == 0x08 || f == 0x0A) {
        r.set_ah(f);
        console_function(r);
        if (r.ah() == f) r.set_ah(0x0C);
      }
      return;
    }
  }
}

}  // namespace kvn
