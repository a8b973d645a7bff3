// Where the BIOS keeps its state: the BIOS data area at segment 0040h.
// Programs read these bytes directly (the tick counter, the keyboard ring,
// the video mode and cursor), so the machine keeps them as the real layout
// rather than in C++ members.
#pragma once
#include <cstdint>

namespace kvn::bda {

constexpr uint16_t kSegment = 0x0040;
constexpr uint32_t kBase = 0x400;

constexpr uint16_t kPrinterPorts = 0x08;   // word per LPT1..LPT3
constexpr uint16_t kEquipment = 0x10;      // INT 11h
constexpr uint16_t kMemorySize = 0x13;     // KiB, INT 12h
constexpr uint16_t kShiftFlags = 0x17;     // INT 16h function 02h
constexpr uint16_t kShiftFlags2 = 0x18;    // high byte of function 12h
constexpr uint16_t kKeyHead = 0x1A;        // offsets within segment 0040h
constexpr uint16_t kKeyTail = 0x1C;
constexpr uint16_t kKeyBuffer = 0x1E;      // 16 words, one always unused
constexpr uint16_t kKeyBufferEnd = 0x3E;
constexpr uint16_t kVideoMode = 0x49;
constexpr uint16_t kColumns = 0x4A;
constexpr uint16_t kPageSize = 0x4C;
constexpr uint16_t kPageOffset = 0x4E;
constexpr uint16_t kCursorPos = 0x50;      // word per page: column low, row high
constexpr uint16_t kCursorShape = 0x60;    // end line low, start line high
constexpr uint16_t kActivePage = 0x62;
constexpr uint16_t kCrtPort = 0x63;
constexpr uint16_t kModeControl = 0x65;
constexpr uint16_t kPalette = 0x66;
constexpr uint16_t kTicks = 0x6C;          // dword, ticks since midnight
constexpr uint16_t kMidnight = 0x70;       // set when the counter wrapped
constexpr uint16_t kBreakFlag = 0x71;      // bit 7: Ctrl-Break was pressed
constexpr uint16_t kKeyBufferStart = 0x80; // where the ring lies (offsets)
constexpr uint16_t kKeyBufferLimit = 0x82;
constexpr uint16_t kRowsLess1 = 0x84;

// 0x1800B0 ticks make a day (the 8253 at 1193182 Hz divided by 65536).
constexpr uint32_t kTicksPerDay = 0x1800B0;

constexpr uint32_t addr(uint16_t off) { return kBase + off; }

}  // namespace kvn::bda
