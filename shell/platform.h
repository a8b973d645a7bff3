// The environment's view of the PC: the BIOS and DOS services it calls.
// The real implementation sits on the virtual PC (MachinePlatform); tests
// may use any other. Error results are DOS error codes (0 = success).
#pragma once
#include <cstdint>
#include <string>

#include "pc/memory.h"

namespace kvn {

class Platform {
 public:
  virtual ~Platform() = default;

  virtual Memory& memory() = 0;

  // BIOS keyboard (INT 16h). Key words are scan << 8 | character.
  // key_peek: -1 when none is waiting. key_read: waits; -1 when no key can
  // ever come (a headless script is spent), which ends the environment.
  virtual int key_peek() = 0;
  virtual int key_read() = 0;
  // Nothing to do until a key or a clock tick comes (the start-up pause):
  // a chance to give the host's processor back.
  virtual void idle() {}

  // BIOS video (INT 10h) and equipment (INT 11h), page 0.
  virtual int video_columns() = 0;                       // function 0Fh
  virtual void video_select_page(int page) = 0;          // function 05h
  virtual uint16_t equipment_word() = 0;
  virtual void video_set_cursor(int row, int col) = 0;   // function 02h
  // Function 09h: `count` copies of ch with attr at the cursor.
  virtual void video_write_char(uint8_t ch, uint8_t attr, int count) = 0;
  // Functions 06h (n > 0, up) and 07h (n < 0, down); n = 0 clears.
  virtual void video_scroll(int n, uint8_t attr, int top, int left, int bottom, int right) = 0;

  // The BIOS tick counter at 0040:006C.
  virtual uint32_t ticks() = 0;
  virtual void port_out(uint16_t port, uint8_t value) = 0;
  virtual uint8_t port_in(uint16_t port) = 0;

  // DOS memory blocks (48h, 49h). On failure of allocate `largest` is the
  // biggest block DOS could give.
  virtual int dos_allocate(uint16_t paragraphs, uint16_t& segment, uint16_t& largest) = 0;
  virtual int dos_free(uint16_t segment) = 0;

  // DOS files by handle (3Ch, 3Dh, 3Eh, 3Fh, 40h, 41h, 56h).
  virtual int dos_open(const std::string& name, int mode, uint16_t& handle) = 0;
  virtual int dos_create(const std::string& name, uint16_t& handle) = 0;
  virtual int dos_read(uint16_t handle, void* buf, uint16_t n, uint16_t& got) = 0;
  virtual int dos_write(uint16_t handle, const void* buf, uint16_t n, uint16_t& written) = 0;
  virtual int dos_close(uint16_t handle) = 0;
  virtual int dos_delete(const std::string& name) = 0;
  virtual int dos_rename(const std::string& from, const std::string& to) = 0;
  // Create new (5Bh): fails with 80 (file exists) rather than truncating.
  virtual int dos_create_new(const std::string& name, uint16_t& handle) = 0;
  // Puts `from` in the place of `to` in one step, whether or not `to`
  // exists (a directory or read-only file there is refused with 5): the
  // host's atomic rename, which DOS's own rename does not offer. A save
  // needs it so that the file is always either the old or the new text.
  virtual int dos_replace(const std::string& from, const std::string& to) = 0;

  // Find first / next (4Eh, 4Fh): the name field of the transfer area.
  virtual int dos_find_first(const std::string& pattern, uint16_t attr, std::string& name) = 0;
  virtual int dos_find_next(std::string& name) = 0;

  virtual int dos_current_drive() = 0;                   // 0 = A:
  virtual int dos_current_dir(std::string& dir) = 0;     // 47h, no leading "\"
  virtual void dos_printer_out(uint8_t ch) = 0;          // 05h
};

}  // namespace kvn
