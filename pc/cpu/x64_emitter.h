// Bytes of x86-64 host code, written into the recompiler's buffer, and the
// few instruction forms the translator builds everything from.
#pragma once
#include <cassert>
#include <cstdint>
#include <cstring>

namespace kvn::x64 {

// Host register numbers.
enum : uint8_t { RAX, RCX, RDX, RBX, RSP, RBP, RSI, RDI, R8, R9, R10, R11, R12, R13, R14, R15 };

class Emitter {
 public:
  Emitter(uint8_t* begin, uint8_t* end) : p_(begin), end_(end) {}
  uint8_t* here() const { return p_; }
  // Room left; the translator checks before each instruction and gives up
  // on the region when the buffer is nearly full.
  size_t room() const { return size_t(end_ - p_); }

  void b(uint8_t v) {
    assert(p_ < end_);
    *p_++ = v;
  }
  template <class... T>
  void bytes(T... v) {
    (b(uint8_t(v)), ...);
  }
  void w16(uint16_t v) { b(uint8_t(v)), b(uint8_t(v >> 8)); }
  void d32(uint32_t v) { w16(uint16_t(v)), w16(uint16_t(v >> 16)); }

  // A rel32 field whose target is set later; returns its position.
  uint8_t* rel32() {
    uint8_t* at = p_;
    d32(0);
    return at;
  }
  static void patch(uint8_t* at, const uint8_t* target) {
    const int32_t d = int32_t(target - (at + 4));
    std::memcpy(at, &d, 4);
  }
  void jmp(const uint8_t* target) {
    b(0xE9);
    patch(rel32(), target);
  }
  uint8_t* jmp_later() {
    b(0xE9);
    return rel32();
  }
  // Jcc with the host's condition code (the 8086's numbering).
  uint8_t* jcc_later(unsigned cc) {
    bytes(0x0F, 0x80 | (cc & 15));
    return rel32();
  }

  // An operation between two registers: op r/m, reg in register form.
  // Width 8 uses the legacy byte registers (AL..BH) unless either number
  // is 8 or more.
  void rr(int width, uint8_t opcode, unsigned reg, unsigned rm) {
    if (width == 16) b(0x66);
    const uint8_t rex = uint8_t((width == 64 ? 8 : 0) | (reg >= 8 ? 4 : 0) | (rm >= 8 ? 1 : 0));
    if (rex) b(0x40 | rex);
    b(opcode);
    b(uint8_t(0xC0 | ((reg & 7) << 3) | (rm & 7)));
  }
  // Group forms (80/81/83, D0/D1, F6/F7, FE/FF): /digit on a register.
  void group(int width, uint8_t opcode, unsigned digit, unsigned rm) { rr(width, opcode, digit, rm); }

  void mov32(unsigned dst, unsigned src) { rr(32, 0x89, src, dst); }
  // bt ebx, 0: the guest carry into the host's CF (ADC, SBB, INC, DEC, RCL, RCR).
  void carry_in() { bytes(0x0F, 0xBA, 0xE3, 0x00); }
  // pushfq; pop r
  void flags_to(unsigned r) {
    b(0x9C);
    if (r >= 8) b(0x41);
    b(0x58 | (r & 7));
  }
  // The arithmetic flags into ebx in the same layout (bit 1 set, nothing
  // above OF), through eax, leaving the host's flags as they are: a few
  // simple instructions where pushfq costs several times as much.
  void flags_to_rbx_through_rax() {
    bytes(0x0F, 0x90, 0xC0);                    // seto al
    b(0x9F);                                    // lahf: SF ZF AF PF CF into ah
    bytes(0x0F, 0xB6, 0xDC);                    // movzx ebx, ah
    bytes(0x8D, 0x04, 0xC5, 0x00, 0x00, 0x00, 0x00);  // lea eax, [rax*8]: al = OF << 3
    bytes(0x88, 0xC7);                          // mov bh, al: OF at bit 11
  }
  void and32_imm(unsigned r, uint32_t imm) {
    if (r >= 8) b(0x41);
    if (int32_t(imm) >= -128 && int32_t(imm) <= 127) {
      bytes(0x83, 0xE0 | (r & 7), uint8_t(imm));
    } else {
      bytes(0x81, 0xE0 | (r & 7));
      d32(imm);
    }
  }
  // lea rsi, [rsi + d]: adjusts the budget register without touching flags.
  void adjust_rsi(int32_t d) {
    if (d == 0) return;
    if (d >= -128 && d <= 127) {
      bytes(0x48, 0x8D, 0x76, uint8_t(d));
    } else {
      bytes(0x48, 0x8D, 0xB6);
      d32(uint32_t(d));
    }
  }

 private:
  uint8_t* p_;
  uint8_t* end_;
};

}  // namespace kvn::x64
