// Records that only Dos's own files see.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pc/dos/dos.h"
#include "pc/dos/read_ahead.h"
#include "pc/dos/write_behind.h"

namespace kvn {

struct Dos::OpenFile {
  int refs = 0;  // job-file-table entries pointing here; 0 = slot free
  DosDevice device = DosDevice::kNone;
  int fd = -1;
  uint32_t pos = 0;
  uint8_t mode = 0;  // the open mode byte as given to 3Dh
  uint8_t drive = 2;
  bool written = false;
  bool raw = false;  // device in binary mode (44h/01h bit 5)
  std::string dos_name;
  dev_t dev = 0;
  ino_t ino = 0;
  struct Region { uint32_t start, length; };
  std::vector<Region> locks;
  ReadAhead ahead;
  WriteBehind behind;
  bool same_file(const OpenFile& o) const { return fd >= 0 && o.fd >= 0 && dev == o.dev && ino == o.ino; }
};

struct Dos::Process {
  uint16_t psp = 0;
  bool has_parent = false;
  DosRegs parent_regs;  // the parent as it was inside its 4Bh call
  uint16_t parent_dta_seg = 0, parent_dta_off = 0;
};

struct Dos::SearchDir {
  uint8_t drive = 2;
  std::vector<std::string> parts;
};

// The start of the PSP fields DOS itself reads back.
namespace psp {
constexpr uint16_t kTop = 0x02, kTerminate = 0x0A, kBreak = 0x0E, kCritical = 0x12,
                   kParent = 0x16, kJft = 0x18, kEnvironment = 0x2C, kSavedStack = 0x2E,
                   kJftSize = 0x32, kJftPointer = 0x34, kTail = 0x80;
constexpr uint16_t kJftEntries = 20;
}  // namespace psp

constexpr uint8_t kNoFile = 0xFF;

// DOS files end below 2 GiB; a write beyond is what a full disk would say.
constexpr uint64_t kMaxFileEnd = 0x7FFFFFFF;

// Internal only: a call stopped because INT 24h is being entered.
constexpr DosError kCriticalPending = static_cast<DosError>(0xFFFF);

// DOS date and time words of a host time stamp, and back.
void dos_stamp(std::time_t t, uint16_t& time, uint16_t& date);
std::time_t host_stamp(uint16_t time, uint16_t date);

}  // namespace kvn
