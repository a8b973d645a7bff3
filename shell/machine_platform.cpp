/*
 * Carries the editor's key, screen, timer and DOS calls over to the virtual machine. Keys come
 * from the BIOS keyboard queue; when it is empty, a peek services the front end once, while a read
 * waits on the front end until a key arrives or none can. Servicing also moves the BIOS tick count
 * forward. The DOS calls hand back the DosError as a plain int, with results in reference
 * parameters.
 */
#include "shell/machine_platform.h"

#include <thread>

namespace kvn {

namespace {
int code(DosError e) { return int(e); }
}  // namespace

void MachinePlatform::service() {
  // No program runs while the environment edits, so the timer interrupt
  // never comes: the tick counter is brought up to host time here.
  auto elapsed = std::chrono::steady_clock::now() - start_;
  // The total due since start_ is worked out afresh each time, so cut-off fractions never add up:
  // after 2 seconds it is 36 (36.4 cut), whatever the number of calls.
  uint64_t due = uint64_t(std::chrono::duration<double>(elapsed).count() * 18.2065);
  // Without a display, time moves one tick per call instead of following the host clock, so a run
  // does not depend on the host's speed.
  if (FrontEnd* fe = m_.front_end(); fe && fe->headless()) due = ticks_given_ + 1;
  if (due > ticks_given_) {
    m_.bios().add_ticks(uint32_t(due - ticks_given_));
    ticks_given_ = due;
  }
  if (FrontEnd* fe = m_.front_end()) fe->service(m_, m_.screen());
}

int MachinePlatform::key_peek() {
  BiosKeyboard& k = m_.bios().keyboard();
  // A key already waiting skips the service call, so neither the ticks nor the front end advance
  // on that path.
  if (k.empty()) service();
  return k.peek();
}

int MachinePlatform::key_read() {
  BiosKeyboard& k = m_.bios().keyboard();
  // The queue is tested again after each wait, because pop needs a key to be there. With no front
  // end, or once it reports that no key will come, -1 goes back, and Keyboard::getkey turns that
  // into KeysSpent.
  while (k.empty()) {
    FrontEnd* fe = m_.front_end();
    if (!fe || !fe->wait_for_key(m_, m_.screen())) return -1;
  }
  return k.pop();
}

void MachinePlatform::idle() {
  FrontEnd* fe = m_.front_end();
  if (fe && !fe->headless()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void MachinePlatform::video_set_cursor(int row, int col) {
  m_.bios().video().set_cursor(0, uint8_t(row), uint8_t(col));
}

void MachinePlatform::video_write_char(uint8_t ch, uint8_t attr, int count) {
  BiosVideo& v = m_.bios().video();
  // The count must be checked before the cast below: -1 would become 65535 cells.
  if (v.cursor_row(0) >= BiosVideo::kRows || v.cursor_col(0) >= BiosVideo::kCols || count <= 0) return;
  v.write_cells(0, ch, attr, uint16_t(count));
}

void MachinePlatform::video_scroll(int n, uint8_t attr, int top, int left, int bottom, int right) {
  m_.bios().video().scroll(0, n, top, left, bottom, right, attr);
}

uint32_t MachinePlatform::ticks() { return m_.bios().ticks(); }

int MachinePlatform::dos_allocate(uint16_t paragraphs, uint16_t& segment, uint16_t& largest) {
  // Cleared first so that the caller reads a defined value even if the call leaves it alone.
  largest = 0;
  return code(m_.dos().alloc(paragraphs, segment, &largest));
}

int MachinePlatform::dos_free(uint16_t segment) { return code(m_.dos().free(segment)); }

int MachinePlatform::dos_open(const std::string& name, int mode, uint16_t& handle) {
  return code(m_.dos().open(name, uint8_t(mode), handle));
}

int MachinePlatform::dos_create(const std::string& name, uint16_t& handle) {
  return code(m_.dos().create(name, 0, handle));
}

int MachinePlatform::dos_read(uint16_t handle, void* buf, uint16_t n, uint16_t& got) {
  got = 0;
  return code(m_.dos().read(handle, buf, n, got));
}

int MachinePlatform::dos_write(uint16_t handle, const void* buf, uint16_t n, uint16_t& written) {
  written = 0;
  return code(m_.dos().write(handle, buf, n, written));
}

int MachinePlatform::dos_close(uint16_t handle) { return code(m_.dos().close(handle)); }
int MachinePlatform::dos_delete(const std::string& name) { return code(m_.dos().remove(name)); }
int MachinePlatform::dos_rename(const std::string& from, const std::string& to) {
  return code(m_.dos().rename(from, to));
}

int MachinePlatform::dos_create_new(const std::string& name, uint16_t& handle) {
  return code(m_.dos().create_new(name, 0, handle));
}

int MachinePlatform::dos_replace(const std::string& from, const std::string& to) {
  return code(m_.dos().rename(from, to, true));
}

int MachinePlatform::dos_find_first(const std::string& pattern, uint16_t attr, std::string& name) {
  DosError e = m_.dos().find_first(pattern, uint8_t(attr), dta_);
  // On failure the caller's name keeps its old value, so the code must be tested before the name
  // is used.
  if (dos_ok(e)) name = dta_.name();
  return code(e);
}

int MachinePlatform::dos_find_next(std::string& name) {
  // The search goes on from what dos_find_first left in dta_. There is one dta_ per platform, so
  // starting a second search ends the first.
  DosError e = m_.dos().find_next(dta_);
  if (dos_ok(e)) name = dta_.name();
  return code(e);
}

int MachinePlatform::dos_current_dir(std::string& dir) {
  return code(m_.dos().current_directory(0, dir));
}

void MachinePlatform::dos_printer_out(uint8_t ch) {
  DosRegs r{};
  // DOS function 05h, printer output, takes its number in AH and the character in DL; hence 5 in
  // the high byte of AX.
  r.ax = 0x0500;
  r.dx = ch;
  m_.dos().int21(r);
}

}  // namespace kvn
