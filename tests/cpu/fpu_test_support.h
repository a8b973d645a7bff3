// A coprocessor on its own memory, with helpers that drive it through the
// same instructions a program would use.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "pc/cpu/fpu.h"
#include "pc/memory.h"

namespace kvn::fpu_test {

// The ten bytes of an extended value, as 64-bit significand and sign-exponent word. Equality
// compares bits, so 0 and -0 differ and a NaN equals itself, neither of which holds for long
// double.
struct Ext {
  uint64_t sig;
  uint16_t se;
  bool operator==(const Ext&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Ext& e) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04X:%016llX", e.se, static_cast<unsigned long long>(e.sig));
  return os << buf;
}

// Copies the ten value bytes, significand first, which relies on long double being the
// little-endian x87 format. Padding after them is left out.
inline Ext ext_of(long double v) {
  Ext e{};
  std::memcpy(&e.sig, &v, 8);
  std::memcpy(&e.se, reinterpret_cast<const char*>(&v) + 8, 2);
  return e;
}

constexpr uint16_t kSeg = 0x1000;    // operand segment of the helpers
constexpr uint16_t kScratch = 0x0100;

// Status word bits.
constexpr uint16_t IE = 0x01, DE = 0x02, ZE = 0x04, OE = 0x08, UE = 0x10, PE = 0x20,
                   IR = 0x80, C0 = 0x100, C1 = 0x200, C2 = 0x400, C3 = 0x4000;
constexpr uint16_t kCond = C0 | C1 | C2 | C3;

// Control words: all masked, affine, with precision and rounding.
constexpr uint16_t kPc24 = 0x0000, kPc53 = 0x0200, kPc64 = 0x0300;
constexpr uint16_t kNearest = 0x0000, kDown = 0x0400, kUp = 0x0800, kChop = 0x0C00;
// For example, cw(kPc64, kUp) is 0x10BF | 0x0300 | 0x0800 = 0x1BBF.
constexpr uint16_t cw(uint16_t pc, uint16_t rc) { return uint16_t(0x10BF | pc | rc); }

class FpuTest : public ::testing::Test {
 protected:
  Memory mem;
  Fpu fpu{mem};

  // Register form: opcode D8..DF and a mod=11 byte.
  void reg(uint8_t opcode, uint8_t modrm) { fpu.execute({opcode, modrm, 0, 0, 0x0500, 0x0010}); }
  // Memory form with the operand at kSeg:off.
  void memop(uint8_t opcode, int regfield, uint16_t off = kScratch, uint16_t seg = kSeg) {
    // Mod 0 with r/m 6 is the direct-address form; the reg field selects the operation, so 5 gives
    // the byte 0x2E.
    fpu.execute({opcode, uint8_t(regfield << 3 | 6), seg, off, 0x0500, 0x0010});
  }

  void put16(uint16_t off, uint16_t v) { mem.write16(kSeg, off, v); }
  uint16_t get16(uint16_t off) { return mem.read16(kSeg, off); }
  void put_bytes(uint16_t off, const void* p, unsigned n) {
    mem.write_block(Memory::linear(kSeg, off), p, n);
  }
  void get_bytes(uint16_t off, void* p, unsigned n) {
    mem.read_block(Memory::linear(kSeg, off), p, n);
  }

  void set_cw(uint16_t v) {
    put16(0x0F00, v);
    memop(0xD9, 5, 0x0F00);
  }
  // The ten-byte load converts nothing, so NaNs, denormals and signed zeros arrive bit for bit. It
  // overwrites the scratch operand.
  void push_ext(Ext e) {
    put_bytes(kScratch, &e.sig, 8);
    put_bytes(kScratch + 8, &e.se, 2);
    memop(0xDB, 5);
  }
  void push(long double v) { push_ext(ext_of(v)); }
  void push_double(double d) {
    put_bytes(kScratch, &d, 8);
    memop(0xDD, 0);
  }
  Ext pop_ext() {
    memop(0xDB, 7);
    Ext e{};
    get_bytes(kScratch, &e.sig, 8);
    get_bytes(kScratch + 8, &e.se, 2);
    return e;
  }
  Ext st_ext(int i) { return ext_of(fpu.st(i)); }
  // FSTP or FST to a 64-bit operand, so the value is rounded to double under the current control
  // word.
  uint64_t store_double(bool pop = true) {
    memop(0xDD, pop ? 3 : 2);
    uint64_t b;
    get_bytes(kScratch, &b, 8);
    return b;
  }
  uint16_t sw() { return fpu.status_word(); }
  uint16_t flags() { return sw() & 0x3F; }
  uint16_t cond() { return sw() & kCond; }
  int depth() {
    int n = 0;
    // Each register has two tag bits and 3 means empty: 0xFFFF counts 0, 0x3FFF counts 1.
    for (int p = 0; p < 8; ++p) n += ((fpu.tag_word() >> (2 * p)) & 3) != 3;
    return n;
  }
  void clex() { reg(0xDB, 0xE2); }
};

// The quiet NaN that a masked invalid operation delivers.
inline Ext indefinite() { return {0xC000000000000000ull, 0xFFFF}; }
inline uint64_t bits_of_double(double d) {
  uint64_t b;
  std::memcpy(&b, &d, 8);
  return b;
}

}  // namespace kvn::fpu_test
