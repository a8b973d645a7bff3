/*
 * Answers the PC's BIOS interrupts: each handler takes its arguments from the emulated CPU's
 * registers and leaves its results there. Screen work goes to video_, keys come through keyboard_,
 * and the bell, printer, clock and waiting for a key are left to host_. The tick count, midnight
 * flag, equipment word and memory size live in the BIOS data area, so a program reading that
 * memory sees what the interrupts report. init() has to come first because it clears and fills
 * this area; after that tick() advances the time of day.
 */
#include "pc/bios.h"

#include "pc/bios_data.h"
#include "pc/cpu/cpu.h"

namespace kvn {

namespace {

// Packs two decimal digits into one byte, 59 becoming 0x59; hundreds are dropped.
uint8_t bcd(int v) { return uint8_t((v / 10 % 10) << 4 | (v % 10)); }

uint8_t hi(uint16_t v) { return uint8_t(v >> 8); }
uint8_t lo(uint16_t v) { return uint8_t(v); }

}  // namespace

void Bios::init(bool mono, bool coprocessor, uint32_t ticks_of_day) {
  // The clearing must stay ahead of the writes below, which fill fields of the same area.
  for (uint32_t a = bda::kBase; a < bda::kBase + 0x100; ++a) mem_.write8(a, 0);
  // One diskette drive, one printer, the adapter the machine has.
  uint16_t equipment = uint16_t(0x4001 | (mono ? 0x30 : 0x20) | (coprocessor ? 0x02 : 0x00));
  mem_.write16(bda::addr(bda::kEquipment), equipment);
  mem_.write16(bda::addr(bda::kMemorySize), 640);
  mem_.write16(bda::addr(bda::kPrinterPorts), 0x378);
  keyboard_.reset();
  video_.set_mode(mono ? 7 : 3);
  mem_.write16(bda::addr(bda::kTicks), uint16_t(ticks_of_day));
  mem_.write16(bda::addr(bda::kTicks + 2), uint16_t(ticks_of_day >> 16));
  mem_.write8(bda::addr(bda::kMidnight), 0);
}

uint32_t Bios::ticks() const {
  return mem_.read16(bda::addr(bda::kTicks)) | uint32_t(mem_.read16(bda::addr(bda::kTicks + 2))) << 16;
}

// Wraps the count at the end of the day. The midnight flag is set to 1, not counted up, so several
// days passed in one call look like one.
void Bios::add_ticks(uint32_t n) {
  uint32_t t = ticks() + n;
  if (t >= bda::kTicksPerDay) {
    t %= bda::kTicksPerDay;
    mem_.write8(bda::addr(bda::kMidnight), 1);
  }
  mem_.write16(bda::addr(bda::kTicks), uint16_t(t));
  mem_.write16(bda::addr(bda::kTicks + 2), uint16_t(t >> 16));
}

void Bios::tick() { add_ticks(1); }

void Bios::teletype(uint8_t ch) {
  if (video_.teletype(video_.active_page(), ch)) host_.bell();
}

void Bios::int10(Cpu& cpu) {
  uint16_t ax = cpu.reg(AX), bx = cpu.reg(BX), cx = cpu.reg(CX), dx = cpu.reg(DX);
  switch (hi(ax)) {
    case 0x00:
      video_.set_mode(lo(ax));
      break;
    case 0x01:
      video_.set_cursor_shape(hi(cx), lo(cx));
      break;
    case 0x02:
      video_.set_cursor(hi(bx), hi(dx), lo(dx));
      break;
    case 0x03:
      cpu.set_reg8(DH, video_.cursor_row(hi(bx)));
      cpu.set_reg8(DL, video_.cursor_col(hi(bx)));
      cpu.set_reg(CX, video_.cursor_shape());
      break;
    case 0x05:
      video_.select_page(lo(ax));
      break;
    case 0x06:
    case 0x07: {
      // Function 06h passes a positive count and 07h a negative one, so AL = 3 gives 3 or -3. AL =
      // 0 gives 0 for both.
      int n = lo(ax) == 0 ? 0 : (hi(ax) == 0x06 ? lo(ax) : -int(lo(ax)));
      video_.scroll(video_.active_page(), n, hi(cx), lo(cx), hi(dx), lo(dx), hi(bx));
      break;
    }
    case 0x08:
      cpu.set_reg(AX, video_.read_cell(hi(bx)));
      break;
    case 0x09:
      video_.write_cells(hi(bx), lo(ax), lo(bx), cx);
      break;
    case 0x0A:
      // Function 0Ah takes no attribute, so -1 is passed where 09h passes BL.
      video_.write_cells(hi(bx), lo(ax), -1, cx);
      break;
    case 0x0B: {
      // BH = 0 replaces the low five bits and BH = 1 only bit 5. From 0x30, BH = 0 with BL = 1
      // gives 0x21, and BH = 1 with BL = 0 gives 0x10. Another BH writes the byte back unchanged.
      uint32_t a = bda::addr(bda::kPalette);
      uint8_t p = mem_.read8(a);
      if (hi(bx) == 0)
        p = uint8_t((p & 0xE0) | (lo(bx) & 0x1F));
      else if (hi(bx) == 1)
        p = uint8_t((p & 0xDF) | ((lo(bx) & 1) << 5));
      mem_.write8(a, p);
      break;
    }
    case 0x0E:
      teletype(lo(ax));
      break;
    case 0x13:
      write_string(cpu);
      break;
    case 0x0F:
      cpu.set_reg8(AL, video_.mode());
      cpu.set_reg8(AH, BiosVideo::kCols);
      cpu.set_reg8(BH, video_.active_page());
      break;
    default:
      break;  // functions of later adapters: registers unchanged, as on the PC
  }
}

// Function 13h: CX characters from ES:BP at row DH, column DL of page BH,
// in attribute BL or, with bit 1 of AL, each followed by its own; control
// characters act as in teletype output. Bit 0 of AL leaves the cursor after
// the text, else it goes back.
void Bios::write_string(Cpu& cpu) {
  uint8_t mode = cpu.reg8(AL), page = cpu.reg8(BH);
  if (page >= video_.pages()) return;
  // Saved before the cursor moves, for the case where bit 0 of AL is clear.
  uint8_t row = video_.cursor_row(page), col = video_.cursor_col(page);
  video_.set_cursor(page, cpu.reg8(DH), cpu.reg8(DL));
  uint16_t seg = cpu.sreg(ES), off = cpu.reg(BP);
  for (uint16_t i = 0; i < cpu.reg(CX); ++i) {
    uint8_t ch = mem_.read8(seg, off++);
    int attr = cpu.reg8(BL);
    // CX counts characters, not bytes: with bit 1 set, three characters take six bytes. off is 16
    // bits wide and wraps within the segment.
    if (mode & 2) attr = mem_.read8(seg, off++);
    if (video_.put(page, ch, attr)) host_.bell();
  }
  if (!(mode & 1)) video_.set_cursor(page, row, col);
}

void Bios::int11(Cpu& cpu) { cpu.set_reg(AX, mem_.read16(bda::addr(bda::kEquipment))); }

void Bios::int12(Cpu& cpu) { cpu.set_reg(AX, mem_.read16(bda::addr(bda::kMemorySize))); }

void Bios::int14(Cpu& cpu) {
  // No serial port: every function reports a time-out.
  cpu.set_reg(AX, 0x8000);
}

void Bios::int15(Cpu& cpu) {
  // A PC/XT-class machine has none of the AT's system services.
  cpu.set_reg8(AH, 0x86);
  cpu.set_flag(flags::CF, true);
}

// Blocks until a key is there. A wait that ends without a key in the buffer just starts again, and
// -1 comes back only when the host gives up waiting.
int Bios::read_key(bool extended) {
  for (;;) {
    int key = keyboard_.pop();
    if (key < 0) {
      if (!host_.wait_for_key()) return -1;
      continue;
    }
    // The plain functions hide the enhanced keyboard: E0h becomes 0.
    if (!extended && (key & 0xFF) == 0xE0 && (key >> 8) != 0) key &= 0xFF00;
    return key;
  }
}

int Bios::peek_key(bool extended) {
  int key = keyboard_.peek();
  if (key < 0) {
    // Asks the host once and never waits, so a program can poll for keys in a loop.
    host_.poll_keys();
    key = keyboard_.peek();
  }
  if (key >= 0 && !extended && (key & 0xFF) == 0xE0 && (key >> 8) != 0) key &= 0xFF00;
  return key;
}

void Bios::int16(Cpu& cpu) {
  uint8_t fn = cpu.reg8(AH);
  switch (fn) {
    case 0x00:
    case 0x10: {
      int key = read_key(fn == 0x10);
      cpu.set_reg(AX, uint16_t(key < 0 ? 0 : key));
      break;
    }
    case 0x01:
    case 0x11: {
      int key = peek_key(fn == 0x11);
      // AX changes only when a key is there; ZF tells the caller which case it is.
      if (key >= 0) cpu.set_reg(AX, uint16_t(key));
      cpu.set_flag(flags::ZF, key < 0);
      break;
    }
    case 0x02:
      cpu.set_reg8(AL, keyboard_.shift_flags());
      break;
    case 0x12:
      cpu.set_reg8(AL, keyboard_.shift_flags());
      cpu.set_reg8(AH, keyboard_.shift_flags2());
      break;
    case 0x05:
      cpu.set_reg8(AL, keyboard_.push(cpu.reg(CX)) ? 0 : 1);
      break;
    default:
      break;
  }
}

void Bios::int17(Cpu& cpu) {
  // Only printer 0 exists.
  if (cpu.reg(DX) != 0) {
    cpu.set_reg8(AH, 0x08);  // no such printer: I/O error
    return;
  }
  if (cpu.reg8(AH) == 0x00) host_.print(cpu.reg8(AL));
  // Functions 00h to 02h all report a ready printer; higher ones leave AH as it was.
  if (cpu.reg8(AH) <= 0x02) cpu.set_reg8(AH, 0x90);  // not busy, selected
}

void Bios::int1a(Cpu& cpu) {
  switch (cpu.reg8(AH)) {
    case 0x00: {
      uint32_t t = ticks();
      cpu.set_reg(CX, uint16_t(t >> 16));
      cpu.set_reg(DX, uint16_t(t));
      cpu.set_reg8(AL, mem_.read8(bda::addr(bda::kMidnight)));
      // Reading the time clears the flag, so a passed midnight is reported to one caller only.
      mem_.write8(bda::addr(bda::kMidnight), 0);
      break;
    }
    case 0x01: {
      uint32_t t = uint32_t(cpu.reg(CX)) << 16 | cpu.reg(DX);
      // Keeps the stored count below a full day, the range add_ticks also maintains.
      t %= bda::kTicksPerDay;
      mem_.write16(bda::addr(bda::kTicks), uint16_t(t));
      mem_.write16(bda::addr(bda::kTicks + 2), uint16_t(t >> 16));
      mem_.write8(bda::addr(bda::kMidnight), 0);
      break;
    }
    case 0x02: {
      auto t = host_.now();
      // The clock registers hold BCD, so 13:45:07 reads as CH 13h, CL 45h and DH 07h.
      cpu.set_reg8(CH, bcd(t.hour));
      cpu.set_reg8(CL, bcd(t.minute));
      cpu.set_reg8(DH, bcd(t.second));
      cpu.set_reg8(DL, 0);
      cpu.set_flag(flags::CF, false);
      break;
    }
    case 0x04: {
      auto t = host_.now();
      // The century and the year within it go out separately: 1987 gives CH 19h and CL 87h.
      cpu.set_reg8(CH, bcd(t.year / 100));
      cpu.set_reg8(CL, bcd(t.year % 100));
      cpu.set_reg8(DH, bcd(t.month));
      cpu.set_reg8(DL, bcd(t.day));
      cpu.set_flag(flags::CF, false);
      break;
    }
    case 0x03:
    case 0x05:
      cpu.set_flag(flags::CF, false);  // the clock chip keeps the host's time
      break;
    default:
      break;
  }
}

}  // namespace kvn
