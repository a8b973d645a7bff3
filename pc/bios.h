// The BIOS services of the virtual PC: video (INT 10h), equipment (11h),
// memory size (12h), keyboard (16h), printer (17h), time of day (1Ah), and
// answers of "not here" for the serial port (14h) and system services (15h).
//
// Each service takes the processor as the caller sees it after its INT
// instruction and leaves its results in registers and flags. Setting up the
// BIOS data area and the interrupt vectors is the machine's (pc/machine.h).
#pragma once
#include <cstdint>

#include "pc/dos/dos_host.h"
#include "pc/keyboard.h"
#include "pc/memory.h"
#include "pc/video.h"

namespace kvn {

class Cpu;

// What the BIOS needs from the machine around it.
class BiosHost {
 public:
  virtual ~BiosHost() = default;
  // The keyboard ring is empty and a program waits for a key: let keys come
  // in (and time pass). False when none can ever come; the BIOS then gives up
  // with a zero key word (the machine has already ended the run).
  virtual bool wait_for_key() = 0;
  // A program asks whether a key is waiting and none is: a chance to fetch
  // keys the front end holds.
  virtual void poll_keys() = 0;
  virtual void bell() = 0;
  virtual void print(uint8_t ch) = 0;  // a byte for the printer (INT 17h)
  virtual DosHost::DateTime now() = 0;
};

class Bios {
 public:
  Bios(Memory& memory, BiosHost& host) : mem_(memory), host_(host), video_(memory), keyboard_(memory) {}

  // Power-on state of the data area: equipment word, memory size, printer
  // port, keyboard ring, the text mode (7 when `mono`), ticks since midnight.
  void init(bool mono, bool coprocessor, uint32_t ticks_of_day);

  BiosVideo& video() { return video_; }
  const BiosVideo& video() const { return video_; }
  BiosKeyboard& keyboard() { return keyboard_; }
  const BiosKeyboard& keyboard() const { return keyboard_; }

  void int10(Cpu& cpu);
  void int11(Cpu& cpu);
  void int12(Cpu& cpu);
  void int14(Cpu& cpu);
  void int15(Cpu& cpu);
  void int16(Cpu& cpu);
  void int17(Cpu& cpu);
  void int1a(Cpu& cpu);

  // The timer interrupt's own work: count the tick, note midnight.
  void tick();
  uint32_t ticks() const;
  void add_ticks(uint32_t n);

  // Teletype output on the active page (DOS console output goes here).
  void teletype(uint8_t ch);

 private:
  void write_string(Cpu& cpu);
  int read_key(bool extended);  // waits; -1 when no key can come
  int peek_key(bool extended);  // -1 when none is waiting

  Memory& mem_;
  BiosHost& host_;
  BiosVideo video_;
  BiosKeyboard keyboard_;
};

}  // namespace kvn
