// The Platform on the virtual PC: its memory, BIOS video and keyboard, DOS's
// C++ API, and the machine's front end for keys and screen updates.
#pragma once
#include <chrono>
#include <string>

#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "shell/platform.h"

namespace kvn {

// Holds the machine by reference and does not own it, so the machine must outlive this object.
// Besides that reference it keeps only two things between calls: the state of one directory search
// and the tick bookkeeping.
class MachinePlatform : public Platform {
 public:
  // The clock for the tick count starts here, so ticks are owed from construction on, not from the
  // first key.
  explicit MachinePlatform(Machine& m) : m_(m), start_(std::chrono::steady_clock::now()) {}

  Memory& memory() override { return m_.memory(); }
  int key_peek() override;
  int key_read() override;
  void idle() override;
  int video_columns() override { return BiosVideo::kCols; }
  void video_select_page(int page) override { m_.bios().video().select_page(uint8_t(page)); }
  // 0x410 is the equipment word in the BIOS data area (0040:0010), read from the machine's memory
  // on each call.
  uint16_t equipment_word() override { return m_.memory().read16(0x410); }
  void video_set_cursor(int row, int col) override;
  void video_write_char(uint8_t ch, uint8_t attr, int count) override;
  void video_scroll(int n, uint8_t attr, int top, int left, int bottom, int right) override;
  uint32_t ticks() override;
  void port_out(uint16_t port, uint8_t value) override { m_.out8(port, value); }
  uint8_t port_in(uint16_t port) override { return m_.in8(port); }

  int dos_allocate(uint16_t paragraphs, uint16_t& segment, uint16_t& largest) override;
  int dos_free(uint16_t segment) override;
  int dos_open(const std::string& name, int mode, uint16_t& handle) override;
  int dos_create(const std::string& name, uint16_t& handle) override;
  int dos_read(uint16_t handle, void* buf, uint16_t n, uint16_t& got) override;
  int dos_write(uint16_t handle, const void* buf, uint16_t n, uint16_t& written) override;
  int dos_close(uint16_t handle) override;
  int dos_delete(const std::string& name) override;
  int dos_rename(const std::string& from, const std::string& to) override;
  int dos_create_new(const std::string& name, uint16_t& handle) override;
  int dos_replace(const std::string& from, const std::string& to) override;
  int dos_find_first(const std::string& pattern, uint16_t attr, std::string& name) override;
  int dos_find_next(std::string& name) override;
  int dos_current_drive() override { return m_.dos().current_drive(); }
  int dos_current_dir(std::string& dir) override;
  void dos_printer_out(uint8_t ch) override;

  Machine& machine() { return m_; }

 private:
  void service();  // lets the front end deliver keys, show the screen, and time pass

  Machine& m_;
  // Filled by dos_find_first and carried on by dos_find_next; it must stay untouched between the
  // two.
  FindData dta_;
  std::chrono::steady_clock::time_point start_;
  // Ticks already added to the BIOS counter since start_. service adds only the difference between
  // the total due and this, then raises it to that total; resetting it alone would add the whole
  // elapsed time a second time.
  uint64_t ticks_given_ = 0;
};

}  // namespace kvn
