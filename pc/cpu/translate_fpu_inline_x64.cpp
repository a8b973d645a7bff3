// Runs of escapes as host x87 code in translated regions (see FpuRun in
// translate_fpu_x64.h). While a run's inline code runs:
//   rdx   the coprocessor's State (fpu_state.h)
//   rcx   the memory operand's linear address, [rbp + rcx] the operand
//   rax   scratch
// The translator follows the host stack as it emits: `Model` says which
// guest registers are on it and how far their copies in memory lag; each
// way out (a Leave) brings the copies up to date as the model stands there.
#include "pc/cpu/recompiler.h"
#include "pc/cpu/translate_fpu_x64.h"
#if KVN_RECOMPILER

#include <algorithm>
#include <cassert>
#include <cstddef>

#include "pc/cpu/fpu_state.h"
#include "pc/cpu/recompiler_state.h"

namespace kvn::jit {

using namespace x64;

#if KVN_SOFT_FPU

// No host unit: the calls do everything.
size_t FpuRun::begin(Emitter&, Fpu&, uint16_t, const std::vector<FpuStep>&, const Operand&) {
  count_ = next_ = 0;
  return 0;
}

#else

namespace {

using fpu_format::kTagEmpty;
using fpu_format::kTagValid;
using State = Fpu::State;

constexpr uint32_t kReg = offsetof(State, reg), kTag = offsetof(State, tag), kSw = offsetof(State, sw),
                   kTop = offsetof(State, top), kCw = offsetof(State, cw), kLast = offsetof(State, last),
                   kConstants = offsetof(State, constant),
                   kHeld = offsetof(State, unit) + fpu_host::Unit::held_offset(),
                   kCached = offsetof(State, unit) + fpu_host::Unit::cached_offset();
static_assert(sizeof(fpu_format::Real) == 16 && sizeof(State::top) == 4 && sizeof(State::sw) == 2 &&
              sizeof(State::cw) == 2);
static_assert(offsetof(FpuInstruction, seg) == 2 && offsetof(FpuInstruction, off) == 4 &&
              offsetof(FpuInstruction, cs) == 6 && offsetof(FpuInstruction, ip) == 8);

// Host flags under which host arithmetic on ordinary operands may have
// given a NaN or an infinity: invalid operation, zero divide, overflow.
constexpr uint8_t kSpecialFlags = 0x0D;
constexpr uint16_t kCompareBits = 0x4500;  // C3 C2 C0
// More than a step's inline code with its ways out can take, the way in
// included.
constexpr size_t kScratchBytes = 2048;

// What the inline code does with a step.
enum class Form : uint8_t {
  kNone,
  kLoad,       // FLD m32/m64, FILD m16/m32
  kArith,      // FADD .. FDIVR m32/m64
  kCompare,    // FCOM, FCOMP m32/m64
  kStore,      // FST, FSTP m32/m64, FIST, FISTP m16/m32
  kStatus,     // FSTSW m16
  kRegArith,   // D8, DC, DE with a register
  kRegCompare, // FCOM, FCOMP, FCOMPP with a register (and the aliases), FTST
  kRegLoad,    // FLD ST(i)
  kExchange,   // FXCH (and the aliases)
  kRegStore,   // FST, FSTP ST(i) (and the aliases)
  kConstant,   // FLD1 .. FLDZ
  kSign,       // FCHS, FABS
};

struct Decoded {
  Form form = Form::kNone;
  uint8_t host_op = 0;  // memory forms: the host's escape byte, and its reg field
  uint8_t host_reg = 0;
  unsigned size = 0;     // memory operand bytes
  bool real = false;     // a real operand, whose class needs a look
  unsigned i = 0;        // register forms: ST(i)
  unsigned pops = 0;
};

Decoded decode(uint8_t op, uint8_t modrm) {
  Decoded d;
  const unsigned reg = (modrm >> 3) & 7, i = modrm & 7;
  auto memory = [&](Form f, uint8_t host_op, unsigned host_reg, unsigned size, bool real) {
    d.form = f;
    d.host_op = host_op;
    d.host_reg = uint8_t(host_reg);
    d.size = size;
    d.real = real;
    return d;
  };
  if (modrm < 0xC0) {
    switch (op) {
      case 0xD8:
      case 0xDC: {
        const unsigned size = op == 0xD8 ? 4 : 8;
        if (reg == 2 || reg == 3) {
          d.pops = reg - 2;
          return memory(Form::kCompare, op, 2, size, true);
        }
        return memory(Form::kArith, op, reg, size, true);
      }
      case 0xD9:
      case 0xDD: {
        const unsigned size = op == 0xD9 ? 4 : 8;
        if (reg == 0) return memory(Form::kLoad, op, 0, size, true);
        if (reg == 2 || reg == 3) return memory(Form::kStore, op, reg, size, true);
        if (op == 0xDD && reg == 7) return memory(Form::kStatus, op, reg, 2, false);
        return d;
      }
      case 0xDB:
      case 0xDF: {
        const unsigned size = op == 0xDB ? 4 : 2;
        if (reg == 0) return memory(Form::kLoad, op, 0, size, false);
        if (reg == 2 || reg == 3) return memory(Form::kStore, op, reg, size, false);
        return d;
      }
      default: return d;
    }
  }
  d.i = i;
  switch (op) {
    case 0xD8:
    case 0xDC:
      if (reg == 2 || reg == 3) {
        d.form = Form::kRegCompare;
        d.pops = reg - 2;
      } else {
        d.form = Form::kRegArith;
      }
      return d;
    case 0xDE:
      if (reg == 2) {
        d.form = Form::kRegCompare;
        d.pops = 1;
      } else if (reg == 3) {
        if (i == 1) {
          d.form = Form::kRegCompare;
          d.pops = 2;
        }
      } else if (i != 0) {
        d.form = Form::kRegArith;
        d.pops = 1;
      }
      return d;
    case 0xD9:
      if (reg == 0) d.form = Form::kRegLoad;
      if (reg == 1) d.form = Form::kExchange;
      if (reg == 3) d.form = Form::kRegStore, d.pops = 1;
      if (modrm == 0xE0 || modrm == 0xE1) d.form = Form::kSign;
      if (modrm == 0xE4) d.form = Form::kRegCompare, d.i = 0;  // FTST
      if (modrm >= 0xE8 && modrm <= 0xEE) d.form = Form::kConstant;
      return d;
    case 0xDD:
      if (reg == 1) d.form = Form::kExchange;
      if (reg == 2 || reg == 3) d.form = Form::kRegStore, d.pops = reg - 2;
      return d;
    case 0xDF:
      if (reg == 1) d.form = Form::kExchange;
      if (reg == 2 || reg == 3) d.form = Form::kRegStore, d.pops = 1;
      return d;
    default: return d;
  }
}

// The host stack as the inline code leaves it at a point of the run.
struct Model {
  unsigned depth = 0;         // guest ST(0..depth-1) are host ST(0..depth-1)
  uint8_t stale = 0;          // bit j: the guest's copy of ST(j) in memory lags the host's
  uint8_t empty = 0;          // bit i: guest ST(i) is known to be empty
  // bit j: host ST(j) came from host arithmetic since the flags were last
  // looked at, so it may be a NaN or an infinity.
  uint8_t special = 0;
  int noted = -1;             // the last step whose pointers the guest keeps
};

// A way out of the inline code to the call of a step: the guest's state as
// the model stands there.
struct Leave {
  Model model;
  size_t step;
  std::vector<uint8_t*> refs;  // jumps to it
};

class Inline {
 public:
  // clear_flags: the way in clears the flags check_flags() looks for.
  Inline(Emitter& e, Fpu& fpu, uint16_t cs, const std::vector<FpuStep>& steps,
         const FpuRun::Operand& operand, bool clear_flags)
      : e_(e), state_(fpu.state()), forms_in_use_(fpu.forms_in_use()), cs_(cs), steps_(steps),
        operand_(operand), clear_flags_(clear_flags) {}
  bool looks_at_flags() const { return looks_at_flags_; }

  // Returns the number of steps done inline; exits get the jumps to their
  // steps' calls, done the jump past them.
  size_t emit(std::vector<std::pair<uint8_t*, size_t>>& exits, uint8_t*& done);

 private:
  // Whether the model lets step k inline.
  bool takes(const Decoded& d) const;
  void step(size_t k, const Decoded& d);

  // A jump (condition cc) out to the current step's call.
  void leave_if(unsigned cc) {
    if (open_ < 0 || leaves_[size_t(open_)].step != k_) {
      leaves_.push_back({m_, k_, {}});
      open_ = int(leaves_.size() - 1);
    }
    leaves_[size_t(open_)].refs.push_back(e_.jcc_later(cc));
  }
  // The model changes: later ways out need a Leave of their own.
  void changed() { open_ = -1; }
  void sync(const Model& m);
  void guard(std::vector<std::pair<uint8_t*, size_t>>& exits);

  // The ModR/M byte (with SIB and displacement) of an operand [rbp + rcx],
  // [rdx + disp32] or [rdx + rax + disp32], after the opcode bytes.
  void guest(unsigned reg) { e_.bytes(0x44 | reg << 3, 0x0D, 0x00); }
  void field(unsigned reg, uint32_t disp) {
    e_.b(uint8_t(0x82 | reg << 3));
    e_.d32(disp);
  }
  void indexed(unsigned reg, uint32_t disp) {
    e_.bytes(0x84 | reg << 3, 0x02);
    e_.d32(disp);
  }
  // eax = the physical number of guest ST(i).
  void phys(unsigned i) {
    e_.b(0x8B);  // mov eax, [rdx + top]
    field(0, kTop);
    if (i & 7) {
      e_.bytes(0x83, 0xC0, uint8_t(i & 7));  // add eax, i
      e_.bytes(0x83, 0xE0, 0x07);            // and eax, 7
    }
  }
  void imm64(const void* p) {
    const uint64_t v = uint64_t(reinterpret_cast<uintptr_t>(p));
    e_.d32(uint32_t(v));
    e_.d32(uint32_t(v >> 32));
  }
  // A short forward jump, and its landing.
  uint8_t* jump8(unsigned cc) {
    e_.bytes(cc == 16 ? 0xEB : 0x70 | cc, 0);
    return e_.here();
  }
  void land(uint8_t* from) {
    assert(e_.here() - from < 128);
    from[-1] = uint8_t(e_.here() - from);
  }
  void check_flags(uint8_t mask);
  void need(unsigned n);
  void make_room();
  void push_checks();
  void pushed();
  void pop(bool host_popped);
  void address(const Decoded& d, bool store, bool noted);
  void check_operand(const Decoded& d);
  void conditions();

  Emitter& e_;
  State* state_;
  const Fpu::Forms* const* forms_in_use_;
  uint16_t cs_;
  const std::vector<FpuStep>& steps_;
  const FpuRun::Operand& operand_;
  bool clear_flags_;
  bool looks_at_flags_ = false;
  Model m_;
  size_t k_ = 0;
  std::vector<Leave> leaves_;
  int open_ = -1;
};

bool Inline::takes(const Decoded& d) const {
  constexpr unsigned kMax = fpu_host::Unit::kMaxCached;
  // Guest ST(0..n-1) on the host, or loadable there while it holds none.
  auto have = [&](unsigned n) { return n <= m_.depth || (m_.depth == 0 && n <= kMax); };
  switch (d.form) {
    case Form::kNone: return false;
    case Form::kLoad: case Form::kConstant: case Form::kStatus: return true;
    case Form::kArith: case Form::kCompare: case Form::kStore: case Form::kSign: return have(1);
    case Form::kRegArith: case Form::kExchange: case Form::kRegStore: return have(d.i + 1);
    case Form::kRegCompare: return have(std::max(d.i, d.pops == 2 ? 1u : 0u) + 1);
    case Form::kRegLoad:
      // The copy must not be the register that makes room for it.
      return m_.depth == 0 ? d.i + 1 < kMax : d.i < (m_.depth == kMax ? kMax - 1 : m_.depth);
  }
  return false;
}

// Where the registers `mask` (bits as Model::special) meet in a way the
// host would take otherwise than the 8087 if they were NaNs or infinities:
// none of them is one unless the host raised one of the flags. (Elsewhere
// the host's way is the 8087's: a NaN operand comes of an invalid
// operation, whose flag is up already, and gives the host's NaN; an
// infinity differs only where two of them meet in a sum or difference, or
// in a compare, under projective infinity.)
void Inline::check_flags(uint8_t mask) {
  if (!(m_.special & mask)) return;
  e_.bytes(0xDF, 0xE0);           // fnstsw ax
  e_.bytes(0xA8, kSpecialFlags);  // test al, flags
  leave_if(5);
  m_.special = 0;
  looks_at_flags_ = true;
}

// Guest ST(0..n-1) onto the host stack while it holds none: each one
// non-empty and ordinary (as the fast forms take them), all looked at
// before any is loaded.
void Inline::need(unsigned n) {
  if (n <= m_.depth) return;
  assert(m_.depth == 0 && n <= fpu_host::Unit::kMaxCached);
  for (unsigned i = 0; i < n; ++i) {
    phys(i);
    e_.b(0x80);  // cmp byte [rdx + rax + tag], empty
    indexed(7, kTag);
    e_.b(kTagEmpty);
    leave_if(4);
    e_.bytes(0xC1, 0xE0, 0x04);  // shl eax, 4
    e_.bytes(0x0F, 0xB7);        // movzx ecx, word [rdx + rax + reg + 8]
    indexed(1, kReg + 8);
    e_.bytes(0x81, 0xE1);  // and ecx, 7FFFh
    e_.d32(0x7FFF);
    uint8_t* zero = jump8(4);
    e_.bytes(0x81, 0xF9);  // cmp ecx, 7FFFh
    e_.d32(0x7FFF);
    leave_if(4);
    e_.b(0xF6);  // test byte [rdx + rax + reg + 7], 80h: the integer bit
    indexed(0, kReg + 7);
    e_.b(0x80);
    leave_if(4);
    uint8_t* next = jump8(16);
    land(zero);
    e_.bytes(0x48, 0x83);  // cmp qword [rdx + rax + reg], 0
    indexed(7, kReg);
    e_.b(0);
    leave_if(5);
    land(next);
  }
  for (unsigned i = n; i-- > 0;) {
    phys(i);
    e_.bytes(0xC1, 0xE0, 0x04);  // shl eax, 4
    e_.b(0xDB);                  // fld tword [rdx + rax + reg]
    indexed(5, kReg);
  }
  m_.depth = n;
  m_.stale = m_.special = 0;
  changed();
}

// Before a push onto a full host stack: its deepest guest register leaves
// it, its copy brought up to date first.
void Inline::make_room() {
  if (m_.depth < fpu_host::Unit::kMaxCached) return;
  const unsigned last = m_.depth - 1;
  if (m_.stale >> last & 1) {
    phys(last);
    e_.bytes(0xC1, 0xE0, 0x04);         // shl eax, 4
    e_.bytes(0xD9, 0xC0 + last);        // fld st(last)
    e_.b(0xDB);                         // fstp tword [rdx + rax + reg]
    indexed(7, kReg);
  }
  e_.bytes(0xDD, 0xC0 + last);  // ffree st(last)
  --m_.depth;
  m_.stale &= uint8_t((1u << m_.depth) - 1);
  m_.special &= uint8_t((1u << m_.depth) - 1);
  changed();
}

// A push needs ST(7) empty (else the stack fault the calls deal with).
void Inline::push_checks() {
  make_room();
  if (m_.empty & 0x80) return;
  phys(7);
  e_.b(0x80);  // cmp byte [rdx + rax + tag], empty
  indexed(7, kTag);
  e_.b(kTagEmpty);
  leave_if(5);
}

// The guest's side of a push the host has done.
void Inline::pushed() {
  phys(7);
  e_.b(0x89);  // mov [rdx + top], eax
  field(0, kTop);
  e_.b(0xC6);  // mov byte [rdx + rax + tag], valid
  indexed(0, kTag);
  e_.b(kTagValid);
  ++m_.depth;
  m_.stale = uint8_t(m_.stale << 1 | 1);
  m_.special = uint8_t(m_.special << 1);
  m_.empty = uint8_t(m_.empty << 1);
  changed();
}

// A pop of the guest stack, and of the host's unless it has done its own;
// the register keeps its value, as the 8087's does.
void Inline::pop(bool host_popped) {
  phys(0);
  e_.b(0xC6);  // mov byte [rdx + rax + tag], empty
  indexed(0, kTag);
  e_.b(kTagEmpty);
  if (!host_popped) {
    if (m_.stale & 1) {
      e_.bytes(0xC1, 0xE0, 0x04);  // shl eax, 4
      e_.b(0xDB);                  // fstp tword [rdx + rax + reg]
      indexed(7, kReg);
      e_.bytes(0xC1, 0xE8, 0x04);  // shr eax, 4
    } else {
      e_.bytes(0xDD, 0xD8);  // fstp st(0)
    }
  }
  e_.bytes(0xFF, 0xC0);        // inc eax
  e_.bytes(0x83, 0xE0, 0x07);  // and eax, 7
  e_.b(0x89);                  // mov [rdx + top], eax
  field(0, kTop);
  --m_.depth;
  m_.stale >>= 1;
  m_.special >>= 1;
  m_.empty = uint8_t(m_.empty >> 1 | 0x80);
  changed();
}

// rcx = the operand's linear address, leaving where the calls must do the
// access: the operand wraps in its segment or at 1 MiB, or a store would
// write bytes translated code was made from. `noted`: the guest keeps its address.
void Inline::address(const Decoded& d, bool store, bool noted) {
  const FpuStep& s = steps_[k_];
  const unsigned n = d.size;
  operand_(s.index);
  e_.bytes(0x81, 0xF9);  // cmp ecx, 10000h - n
  e_.d32(0x10000 - n);
  leave_if(7);
  if (noted) {
    e_.bytes(0x66, 0x89);  // mov [rdx + last.off], cx
    field(1, kLast + 4);
  }
  if (s.seg == 1) {  // CS, by value
    e_.bytes(0x81, 0xC1);  // add ecx, CS base
    e_.d32(uint32_t(cs_) << 4);
    if (noted) {
      e_.bytes(0x66, 0xC7);  // mov word [rdx + last.seg], CS
      field(0, kLast + 2);
      e_.w16(cs_);
    }
  } else {
    e_.bytes(0x8B, 0x47, 48 + 4 * s.seg);  // mov eax, [rdi + 48 + 4 seg]: the base
    e_.bytes(0x01, 0xC1);                  // add ecx, eax
    if (noted) {
      e_.bytes(0xC1, 0xE8, 0x04);  // shr eax, 4
      e_.bytes(0x66, 0x89);        // mov [rdx + last.seg], ax
      field(0, kLast + 2);
    }
  }
  e_.bytes(0x81, 0xF9);  // cmp ecx, 100000h - n
  e_.d32(0x100000 - n);
  leave_if(7);
  if (store) {
    // None of the bytes [rcx, rcx + n) may be one translated code came from.
    static_assert(offsetof(jit::State, code_map) == 128);
    e_.bytes(0x48, 0x8B, 0x87);  // mov rax, [rdi + 128]: the code map
    e_.d32(128);
    if (n == 2) e_.b(0x66);
    if (n == 8) e_.b(0x48);
    e_.bytes(0x83, 0x3C, 0x08, 0x00);  // cmp word/dword/qword [rax + rcx], 0
    leave_if(5);
  }
}

// A real operand must be ordinary: zero, or neither denormal nor NaN nor
// infinity.
void Inline::check_operand(const Decoded& d) {
  if (!d.real) return;
  uint8_t* zero;
  if (d.size == 8) {
    e_.bytes(0x48, 0x8B, 0x44, 0x0D, 0x00);  // mov rax, [rbp + rcx]
    e_.bytes(0x48, 0x01, 0xC0);              // add rax, rax: the sign out
    zero = jump8(4);
    e_.bytes(0x48, 0xC1, 0xE8, 53);  // shr rax, 53: the exponent
    leave_if(4);
    e_.b(0x3D);  // cmp eax, 7FFh
    e_.d32(0x7FF);
  } else {
    e_.bytes(0x8B, 0x44, 0x0D, 0x00);  // mov eax, [rbp + rcx]
    e_.bytes(0x01, 0xC0);              // add eax, eax
    zero = jump8(4);
    e_.bytes(0xC1, 0xE8, 24);  // shr eax, 24
    leave_if(4);
    e_.b(0x3D);  // cmp eax, FFh
    e_.d32(0xFF);
  }
  leave_if(4);
  land(zero);
}

// C3 C2 C0 of the compare just done into the guest's status.
void Inline::conditions() {
  e_.bytes(0xDF, 0xE0);  // fnstsw ax
  e_.b(0x25);            // and eax, C3 C2 C0
  e_.d32(kCompareBits);
  e_.bytes(0x66, 0x81);  // and word [rdx + sw], ~(C3 C2 C0)
  field(4, kSw);
  e_.w16(uint16_t(~kCompareBits));
  e_.bytes(0x66, 0x09);  // or [rdx + sw], ax
  field(0, kSw);
}

// The guest's state brought up to date as `m` has it.
void Inline::sync(const Model& m) {
  for (unsigned j = 0; j < m.depth; ++j) {
    if (!(m.stale >> j & 1)) continue;
    phys(j);
    e_.bytes(0xC1, 0xE0, 0x04);  // shl eax, 4
    e_.bytes(0xD9, 0xC0 + j);    // fld st(j)
    e_.b(0xDB);                  // fstp tword [rdx + rax + reg]
    indexed(7, kReg);
  }
  e_.b(0xC7);  // mov dword [rdx + cached], depth
  field(0, kCached);
  e_.d32(m.depth);
  if (m.noted >= 0) {
    const FpuStep& s = steps_[size_t(m.noted)];
    e_.bytes(0x66, 0xC7);  // mov word [rdx + last], opcode and second byte
    field(0, kLast);
    e_.w16(uint16_t(s.op | s.modrm << 8));
    e_.b(0xC7);  // mov dword [rdx + last.cs], CS and IP
    field(0, kLast + 6);
    e_.d32(cs_ | uint32_t(s.ip) << 16);
  }
}

// The way in: the fast forms are the table in use and the unit is held
// (a held unit means they are, see Fpu::choose_forms(); else held here as
// they would hold it), no guest register is left on the host
// stack, and, for a run that looks at them, no flag that check_flags()
// looks for is up (they are the guest's: into its status word, and the
// host's cleared).
void Inline::guard(std::vector<std::pair<uint8_t*, size_t>>& exits) {
  e_.bytes(0x48, 0xBA);  // mov rdx, state
  imm64(state_);
  e_.b(0x80);  // cmp byte [rdx + held], 0
  field(7, kHeld);
  e_.b(0);
  uint8_t* held = jump8(5);
  e_.bytes(0x48, 0xB8);  // mov rax, &table in use
  imm64(forms_in_use_);
  e_.bytes(0x48, 0xB9);  // mov rcx, &fast table
  imm64(&Fpu::fast_forms());
  e_.bytes(0x48, 0x39, 0x08);  // cmp [rax], rcx
  exits.push_back({e_.jcc_later(5), 0});
  // Fpu::State::host_cw(): precision 01 taken as extended.
  e_.bytes(0x0F, 0xB7);  // movzx eax, word [rdx + cw]
  field(0, kCw);
  e_.bytes(0x89, 0xC1);  // mov ecx, eax
  e_.bytes(0x81, 0xE1);  // and ecx, 300h
  e_.d32(0x300);
  e_.bytes(0x81, 0xF9);  // cmp ecx, 100h
  e_.d32(0x100);
  uint8_t* reserved = jump8(5);
  e_.b(0xB9);  // mov ecx, 300h
  e_.d32(0x300);
  land(reserved);
  e_.b(0x25);  // and eax, C00h
  e_.d32(0xC00);
  e_.bytes(0x09, 0xC8);        // or eax, ecx
  e_.bytes(0x83, 0xC8, 0x7F);  // or eax, 7Fh
  e_.bytes(0x66, 0x89, 0x44, 0x24, 0xF8);  // mov [rsp - 8], ax (below the stack, nothing calls)
  e_.bytes(0xDB, 0xE2);                    // fnclex
  e_.bytes(0xD9, 0x6C, 0x24, 0xF8);        // fldcw [rsp - 8]
  e_.b(0xC6);                              // mov byte [rdx + held], 1
  field(0, kHeld);
  e_.b(1);
  land(held);
  e_.b(0x8B);  // mov eax, [rdx + cached]
  field(0, kCached);
  e_.bytes(0x85, 0xC0);  // test eax, eax
  uint8_t* none = jump8(4);
  uint8_t* again = e_.here();
  e_.bytes(0xDD, 0xD8);  // fstp st(0)
  e_.bytes(0xFF, 0xC8);  // dec eax
  e_.bytes(0x75, uint8_t(again - (e_.here() + 2)));  // jnz again
  e_.b(0x89);  // mov [rdx + cached], eax
  field(0, kCached);
  land(none);
  if (!clear_flags_) return;  // reading the status costs as much as an operation
  e_.bytes(0xDF, 0xE0);           // fnstsw ax
  e_.bytes(0xA8, kSpecialFlags);  // test al, flags
  uint8_t* clear = jump8(4);
  e_.bytes(0x83, 0xE0, 0x3F);  // and eax, 3Fh
  e_.bytes(0x66, 0x09);        // or [rdx + sw], ax
  field(0, kSw);
  e_.bytes(0xDB, 0xE2);  // fnclex
  land(clear);
}

void Inline::step(size_t k, const Decoded& d) {
  k_ = k;
  const FpuStep& s = steps_[k];
  const bool pop = d.pops != 0;
  switch (d.form) {
    case Form::kNone: break;
    case Form::kLoad:
      push_checks();
      address(d, false, true);
      check_operand(d);
      e_.b(d.host_op);
      guest(0);
      pushed();
      break;
    case Form::kArith:
      need(1);
      address(d, false, true);
      check_operand(d);
      e_.b(d.host_op);
      guest(d.host_reg);
      m_.stale |= 1;
      m_.special |= 1;
      changed();
      break;
    case Form::kCompare:
      check_flags(1);
      need(1);
      address(d, false, true);
      check_operand(d);
      e_.b(d.host_op);
      guest(2);  // the compare that does not pop
      conditions();
      if (pop) this->pop(false);
      break;
    case Form::kStore:
      need(1);
      address(d, true, true);
      e_.b(d.host_op);
      if (d.host_reg == 3 && !(m_.stale & 1)) {
        guest(3);
        this->pop(true);
      } else {
        guest(2);
        if (d.host_reg == 3) this->pop(false);
      }
      break;
    case Form::kStatus:
      address(d, true, false);
      e_.bytes(0xDF, 0xE0);              // fnstsw ax
      e_.bytes(0x83, 0xE0, 0x3F);        // and eax, 3Fh
      e_.bytes(0x66, 0x0B);              // or ax, [rdx + sw]
      field(0, kSw);
      e_.bytes(0x66, 0x89, 0x44, 0x0D, 0x00);  // mov [rbp + rcx], ax
      e_.b(0x8B);                              // mov eax, [rdx + top]
      field(0, kTop);
      e_.bytes(0xC1, 0xE0, 11);                // shl eax, 11
      e_.bytes(0x66, 0x09, 0x44, 0x0D, 0x00);  // or [rbp + rcx], ax
      return;  // the pointers stay
    case Form::kRegArith: {
      const unsigned kind = (s.modrm >> 3) & 7;
      const bool additive = kind == 0 || kind == 4 || kind == 5;
      if (additive && (m_.special & 1) && (m_.special >> d.i & 1)) check_flags(0xFF);
      need(d.i + 1);
      // DE is DC with a pop.
      e_.bytes(s.op == 0xD8 ? 0xD8 : 0xDC, s.modrm);
      const uint8_t dest = uint8_t(s.op == 0xD8 ? 1u : 1u << d.i);
      m_.stale |= dest;
      m_.special |= dest;
      changed();
      if (pop) this->pop(false);
      break;
    }
    case Form::kRegCompare: {
      const unsigned other = d.pops == 2 ? 1 : d.i;
      check_flags(uint8_t(1u | 1u << other));
      need(other + 1);
      if (s.modrm == 0xE4) {
        e_.bytes(0xD9, 0xE4);  // ftst
      } else {
        e_.bytes(0xD8, 0xD0 + other);  // fcom st(other)
      }
      conditions();
      for (unsigned p = 0; p < d.pops; ++p) this->pop(false);
      break;
    }
    case Form::kRegLoad:
      need(d.i + 1);
      push_checks();
      e_.bytes(0xD9, 0xC0 + d.i);  // fld st(i)
      pushed();
      m_.special = uint8_t(m_.special | (m_.special >> (d.i + 1) & 1));
      break;
    case Form::kExchange:
      need(d.i + 1);
      e_.bytes(0xD9, 0xC8 + d.i);  // fxch st(i)
      m_.stale = uint8_t(m_.stale | 1 | 1u << d.i);
      if ((m_.special ^ m_.special >> d.i) & 1) m_.special ^= uint8_t(1 | 1u << d.i);
      changed();
      break;
    case Form::kRegStore:
      need(d.i + 1);
      if (d.i != 0) {
        e_.bytes(0xDD, 0xD0 + d.i);  // fst st(i)
        m_.stale = uint8_t(m_.stale | 1u << d.i);
        m_.special = uint8_t((m_.special & ~(1u << d.i)) | (m_.special & 1) << d.i);
        changed();
      }
      if (pop) this->pop(false);
      break;
    case Form::kConstant:
      push_checks();
      e_.b(0xDB);  // fld tword [rdx + constant]
      field(5, kConstants + 16 * uint32_t(s.modrm - 0xE8));
      pushed();
      break;
    case Form::kSign:
      need(1);
      e_.bytes(0xD9, s.modrm);  // fchs, fabs
      m_.stale |= 1;
      changed();
      break;
  }
  m_.noted = int(k);
  changed();
}

size_t Inline::emit(std::vector<std::pair<uint8_t*, size_t>>& exits, uint8_t*& done) {
  if (steps_.empty() || !takes(decode(steps_[0].op, steps_[0].modrm))) return 0;
  guard(exits);
  size_t k = 0;
  for (; k < steps_.size(); ++k) {
    const Decoded d = decode(steps_[k].op, steps_[k].modrm);
    if (!takes(d)) break;
    step(k, d);
  }
  sync(m_);
  done = e_.jmp_later();
  for (const Leave& l : leaves_) {
    for (uint8_t* ref : l.refs) Emitter::patch(ref, e_.here());
    sync(l.model);
    e_.b(0xE9);  // jmp the step's call
    exits.push_back({e_.rel32(), l.step});
  }
  return k;
}

}  // namespace

size_t FpuRun::begin(Emitter& e, Fpu& fpu, uint16_t cs, const std::vector<FpuStep>& steps,
                     const Operand& operand) {
  exits_.clear();
  count_ = next_ = 0;
  start_ = e.here();
  // A first go into scratch room tells whether the run looks at the flags,
  // and how much room its inline code takes.
  std::vector<uint8_t> scratch(kScratchBytes * (steps.size() + 1));
  Emitter dry_e(scratch.data(), scratch.data() + scratch.size());
  const Operand dry_operand = [&](size_t) {
    dry_e.b(0xB9);  // mov ecx, 0
    dry_e.d32(0);
  };
  std::vector<std::pair<uint8_t*, size_t>> exits;
  uint8_t* dry_done;
  Inline dry(dry_e, fpu, cs, steps, dry_operand, true);
  const size_t n = dry.emit(exits, dry_done);
  exits.clear();
  if (n == 0 || size_t(dry_e.here() - scratch.data()) > (kFpuCodeBytes - kFpuCallBytes) * n) return 0;
  Inline run(e, fpu, cs, steps, operand, dry.looks_at_flags());
  count_ = run.emit(exits, done_);
  for (const auto& [ref, step] : exits) exits_.push_back({ref, step});
  return count_;
}

#endif  // KVN_SOFT_FPU

void FpuRun::slow(Emitter& e) {
  if (!active()) return;
  for (const Exit& x : exits_) {
    if (x.step == next_) Emitter::patch(x.ref, e.here());
  }
}

void FpuRun::after(Emitter& e) {
  if (!active()) return;
  if (++next_ < count_) return;
  Emitter::patch(done_, e.here());
  // The bound the translator reserves buffer room by.
  assert(size_t(e.here() - start_) <= kFpuCodeBytes * count_);
}

}  // namespace kvn::jit

#endif  // KVN_RECOMPILER
