// The virtual PC's 1 MiB of memory. Physical addresses wrap at 1 MiB as on
// the 8086; a word at the last byte takes its high byte from address 0.
// Everything is RAM: the machine decides what lives where (IVT, BIOS data
// area, DOS blocks, video memory at B800h/B000h, gate stubs at F000h).
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace kvn {

class Memory {
 public:
  static constexpr uint32_t kSize = 0x100000;
  static constexpr uint32_t kMask = 0xFFFFF;

  // Zeroed by the host as pages are first touched: a machine that uses a
  // little of its memory does not pay for clearing all of it.
  Memory() : ram_(static_cast<uint8_t*>(std::calloc(kSize + kSlack, 1))) {
    if (!ram_) throw std::bad_alloc();
  }
  Memory(const Memory&) = delete;
  Memory& operator=(const Memory&) = delete;

  static uint32_t linear(uint16_t seg, uint16_t off) {
    return ((uint32_t(seg) << 4) + off) & kMask;
  }

  // Direct access for hot paths; callers mask addresses themselves. The
  // array has a few bytes of slack past 1 MiB so that an unaligned access at
  // the top never leaves it, but wrap-around must still be handled by masking.
  uint8_t* data() { return ram_.get(); }
  const uint8_t* data() const { return ram_.get(); }

  uint8_t read8(uint32_t a) const { return ram_[a & kMask]; }
  void write8(uint32_t a, uint8_t v) { ram_[a & kMask] = v; }

  uint16_t read16(uint32_t a) const {
    a &= kMask;
    if (a != kMask) {
      uint16_t v;
      std::memcpy(&v, &ram_[a], 2);
      return v;
    }
    return uint16_t(ram_[kMask] | (ram_[0] << 8));
  }
  void write16(uint32_t a, uint16_t v) {
    a &= kMask;
    if (a != kMask) {
      std::memcpy(&ram_[a], &v, 2);
      return;
    }
    ram_[kMask] = uint8_t(v);
    ram_[0] = uint8_t(v >> 8);
  }

  // Segment:offset forms. A word at offset FFFFh wraps to offset 0 of the
  // same segment, as on the 8086.
  uint8_t read8(uint16_t seg, uint16_t off) const { return read8(linear(seg, off)); }
  void write8(uint16_t seg, uint16_t off, uint8_t v) { write8(linear(seg, off), v); }
  uint16_t read16(uint16_t seg, uint16_t off) const {
    if (off != 0xFFFF) return read16(linear(seg, off));
    return uint16_t(read8(seg, 0xFFFF) | (read8(seg, 0) << 8));
  }
  void write16(uint16_t seg, uint16_t off, uint16_t v) {
    if (off != 0xFFFF) return write16(linear(seg, off), v);
    write8(seg, 0xFFFF, uint8_t(v));
    write8(seg, 0, uint8_t(v >> 8));
  }

  // Block copies between host and virtual memory, wrapping at 1 MiB: a
  // copy at most up to the top, the rest from address 0.
  void read_block(uint32_t a, void* dst, uint32_t n) const {
    auto* d = static_cast<uint8_t*>(dst);
    while (n > 0) {
      a &= kMask;
      uint32_t run = n < kSize - a ? n : kSize - a;
      std::memcpy(d, &ram_[a], run);
      d += run;
      a += run;
      n -= run;
    }
  }
  void write_block(uint32_t a, const void* src, uint32_t n) {
    auto* s = static_cast<const uint8_t*>(src);
    while (n > 0) {
      a &= kMask;
      uint32_t run = n < kSize - a ? n : kSize - a;
      std::memcpy(&ram_[a], s, run);
      s += run;
      a += run;
      n -= run;
    }
  }

 private:
  static constexpr uint32_t kSlack = 16;
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t[], Free> ram_;
};

}  // namespace kvn
