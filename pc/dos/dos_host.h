// What DOS needs of the rest of the virtual PC. The machine implements it;
// tests may implement it with a fake.
#pragma once
#include <cstdint>
#include <string>

namespace kvn {

class DosHost {
 public:
  virtual ~DosHost() = default;
  // Console through the BIOS: teletype output (INT 10h function 0Eh rules,
  // CR, LF, BS and BEL included) and the BIOS keyboard.
  virtual void console_out(uint8_t ch) = 0;
  // Waits for a key; returns the BIOS key word (scan << 8 | char), or -1 when
  // no key can ever come (a headless script is spent): DOS then ends every
  // process and calls program_ended(255).
  virtual int console_read_key() = 0;
  virtual int console_peek_key() = 0;  // -1: none waiting
  // The cursor's column on the active page, for expanding tabs the way the
  // screen shows them; -1 when unknown (DOS then counts columns itself).
  virtual int console_column() { return -1; }
  // Printer (DOS function 05h, PRN, LPT1 and handle 4): Dos itself appends
  // every byte to the printer file it was given; this is only a notice that
  // the machine may ignore. It must not write the file a second time.
  virtual void printer_out(uint8_t /*ch*/) {}
  // Local time now, virtual or real as the machine runs.
  struct DateTime { int year, month, day, weekday, hour, minute, second, hundredths; };
  virtual DateTime now() = 0;
  // The last process ended (INT 21h 4Ch/00h with no parent left): stop the
  // run loop; `code` is the exit status.
  virtual void program_ended(uint8_t code) = 0;
};

}  // namespace kvn
