// Guest code into x86-64 host code. While a region runs:
//   r8w..r15w   AX CX DX BX SP BP SI DI (only the low 16 bits count)
//   ebx         the arithmetic flags, 8086 layout (= the host's)
//   rsi         instructions the budget still allows
//   rdi         the State (recompiler_state.h), rbp guest memory
//   rax rcx rdx scratch; byte operations on AH..BH go through AH and CH
// Each guest instruction is done by the host instruction of the same name,
// whose flags are taken right after it (with LAHF and SETO, or pushfq where
// eax is in use; not at all when the next instruction overwrites them
// unread), so a conditional jump that follows the instruction setting its
// flags uses them straight from the host.
#include "pc/cpu/recompiler.h"
#if KVN_RECOMPILER

#include <sys/mman.h>

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "pc/cpu/cpu.h"
#include "pc/cpu/recompiler.h"
#include "pc/cpu/recompiler_state.h"
#include "pc/cpu/translate_fpu_x64.h"
#include "pc/cpu/x64_emitter.h"

namespace kvn {

using namespace x64;

namespace jit {

namespace {

constexpr size_t kBufferSize = size_t(4) << 20;

// movzx/mov between r8+g and [rdi + 2g] for every guest register.
void load_regs(Emitter& e) {
  for (unsigned g = 0; g < 8; ++g) e.bytes(0x44, 0x0F, 0xB7, 0x47 | (g << 3), 2 * g);
}
void store_regs(Emitter& e) {
  for (unsigned g = 0; g < 8; ++g) e.bytes(0x66, 0x44, 0x89, 0x47 | (g << 3), 2 * g);
}

}  // namespace

std::unique_ptr<Recompiler::Buffer> make_buffer() {
  void* p = mmap(nullptr, kBufferSize, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  auto b = std::make_unique<Recompiler::Buffer>();
  b->base = static_cast<uint8_t*>(p);
  b->size = kBufferSize;
  Emitter e(b->base, b->base + b->size);
  // enter(State* rdi, code rsi): save what the host's convention keeps,
  // load the guest state and jump to the region.
  e.bytes(0x53, 0x55, 0x41, 0x54, 0x41, 0x55, 0x41, 0x56, 0x41, 0x57);
  e.bytes(0x48, 0x89, 0xF0);  // mov rax, rsi
  load_regs(e);
  e.bytes(0x8B, 0x5F, 0x10);  // mov ebx, [rdi+16]
  e.and32_imm(RBX, kArith);
  e.bytes(0x48, 0x8B, 0x77, 0x18);  // mov rsi, [rdi+24]
  e.bytes(0x48, 0x8B, 0x6F, 0x28);  // mov rbp, [rdi+40]
  e.bytes(0xFF, 0xE0);              // jmp rax
  // Every region leaves here with the exit word in eax.
  b->exit = e.here();
  e.bytes(0x89, 0x47, 0x14);  // mov [rdi+20], eax
  store_regs(e);
  e.and32_imm(RBX, kArith);
  e.bytes(0x89, 0x5F, 0x10);        // mov [rdi+16], ebx
  e.bytes(0x48, 0x89, 0x77, 0x18);  // mov [rdi+24], rsi
  e.bytes(0x48, 0x89, 0x57, 0x48);  // mov [rdi+72], rdx
  e.bytes(0x41, 0x5F, 0x41, 0x5E, 0x41, 0x5D, 0x41, 0x5C, 0x5D, 0x5B, 0xC3);
  b->start = b->free = e.here();
  b->enter = reinterpret_cast<void (*)(State*, const uint8_t*)>(b->base);
  return b;
}

void reset_buffer(Recompiler::Buffer& b) { b.free = b.start; }

void enter(Recompiler::Buffer& b, State& st, const uint8_t* code) { b.enter(&st, code); }

void point_jump(uint8_t* jump, const uint8_t* code) {
  assert(*jump == 0xE9);
  Emitter::patch(jump + 1, code);
}

// A return's cache is set once, to the first place it goes back to: the
// usual return of a procedure called from one place. Others leave as before.
void set_near_return(uint8_t* site, uint16_t ip, const uint8_t* code) {
  assert(site[0] == 0x81 && site[12] == 0xE9);
  uint32_t now;
  std::memcpy(&now, site + 2, 4);
  if (now != 0xFFFFFFFF) return;
  Emitter::patch(site + 13, code);
  const uint32_t key = ip;
  std::memcpy(site + 2, &key, 4);
}

void set_far_return(uint8_t* site, uint16_t cs, uint16_t ip, const uint8_t* code) {
  assert(site[0] == 0x3D && site[18] == 0xE9);
  uint32_t now;
  std::memcpy(&now, site + 1, 4);
  if (now != 0xFFFFFFFF) return;
  Emitter::patch(site + 19, code);
  const uint32_t base = uint32_t(cs) << 4, key = (uint32_t(cs) << 16) | ip;
  std::memcpy(site + 14, &base, 4);
  std::memcpy(site + 1, &key, 4);
}

}  // namespace jit

Recompiler::Buffer::~Buffer() {
  if (base) munmap(base, size);
}

bool Recompiler::available() { return true; }

namespace {

enum class K : uint8_t {
  kAluRR, kAluAccImm, kAluImm, kTestRR, kTestAccImm, kXchgRR, kMovRR, kIncDec16, kNop, kXchgAx,
  kCbw, kCwd, kMovImm8, kMovImm16, kShift1, kJcc, kJmp, kLoop, kJcxz, kFlagOp, kGrp3, kIncDecRM,
  // With a memory operand.
  kAluMem, kAluImmMem, kTestMem, kMovMem, kMovMoffs, kMovMemImm, kLea, kIncDecMem, kGrp3Mem, kShift1Mem,
  // The stack.
  kPush, kPop, kCall, kRet, kCallFar, kRetFar,
  kMulDiv,  // F6/F7 /4-/7, register or memory
  // The coprocessor's forms with handlers of their own (translate_fpu_x64.h).
  kFpu,
  kCallInd, kJmpInd,  // FF /2, /4
  // Segment registers: PUSH of any, POP and MOV into ES and DS, MOV from any.
  kPushSeg, kPopSeg, kMovToSeg, kMovFromSeg,
  kPopMem,  // 8F with a memory operand
  kDirection,  // CLD, STD
  kJmpFar, kCallFarInd, kJmpFarInd,  // EA, FF /3, FF /5
  kString,  // MOVS CMPS STOS LODS SCAS, REP forms too
  kXchgMem, kLoadFar,  // XCHG with memory; LES, LDS
  kSahf, kLahf,
};

struct Insn {
  uint16_t ip = 0, imm = 0, target = 0;
  uint8_t len = 0, op = 0, modrm = 0;
  K kind = K::kNop;
  // A memory operand: its displacement and segment register (override or
  // default); record: the interpreter would note its address.
  bool mem = false, record = false;
  uint16_t disp = 0;
  uint8_t seg = DS;
  uint8_t rep = 0, ovr = 0xFF;  // a string instruction's prefixes
  uint8_t pos = 0;  // place in its segment
  bool head = false;         // a segment starts here
  bool back_target = false;  // a loop inside the region comes back here
  int target_index = -1;     // a branch into the region
  uint8_t seg_count = 0;     // at a head: instructions in its segment
  unsigned reg() const { return (modrm >> 3) & 7; }
  unsigned rm() const { return modrm & 7; }
  unsigned mod() const { return modrm >> 6; }
  bool branch() const {
    return kind == K::kJcc || kind == K::kLoop || kind == K::kJcxz || kind == K::kJmp || kind == K::kCall;
  }
  bool ends_region() const {
    return kind == K::kJmp || kind == K::kCall || kind == K::kRet || kind == K::kCallFar || kind == K::kRetFar ||
           kind == K::kCallInd || kind == K::kJmpInd || kind == K::kJmpFar || kind == K::kCallFarInd ||
           kind == K::kJmpFarInd;
  }
  // Whether it may leave the region before it does anything (memory that
  // wraps, a store into the region itself).
  bool may_leave() const {
    return mem || (kind >= K::kPush && kind <= K::kRetFar) || (kind == K::kMulDiv && reg() >= 6) ||
           kind == K::kFpu || kind == K::kCallInd || kind == K::kJmpInd ||
           (kind >= K::kPushSeg && kind <= K::kLoadFar && kind != K::kDirection);
  }
};

// Decodes the instruction at s[ip] if the translator does it.
bool decode(const uint8_t* s, uint16_t ip, Insn& in) {
  // A segment override, for the forms with a memory operand, and REP for
  // the string instructions.
  uint8_t ovr = 0xFF, rep = 0;
  uint16_t p = ip;
  for (int k = 0; k < 2; ++k) {
    if ((s[p] & 0xE7) == 0x26 && ovr == 0xFF) {
      ovr = (s[p] >> 3) & 3;
    } else if ((s[p] == 0xF2 || s[p] == 0xF3) && !rep) {
      rep = s[p];
    } else {
      break;
    }
    p = uint16_t(p + 1);
  }
  const uint8_t op = s[p];
  if ((op >= 0xA4 && op <= 0xA7) || (op >= 0xAA && op <= 0xAF)) {
    in.ip = ip;
    in.op = op;
    in.kind = K::kString;
    in.rep = rep;
    in.ovr = ovr;
    in.len = uint8_t(p + 1 - ip);
    return true;
  }
  if (rep) return false;
  const uint8_t m = s[uint16_t(p + 1)];
  auto imm16 = [&](unsigned at) { return uint16_t(s[uint16_t(p + at)] | (s[uint16_t(p + at + 1)] << 8)); };
  auto imm8 = [&](unsigned at) { return s[uint16_t(p + at)]; };
  const unsigned prefix = p - ip;
  in.ip = ip;
  in.op = op;
  in.modrm = m;
  auto set = [&](K k, unsigned len) {
    in.kind = k;
    in.len = uint8_t(prefix + len);
    return in.mem || ovr == 0xFF;
  };
  auto rel8 = [&] { return uint16_t(ip + prefix + 2 + int8_t(imm8(1))); };
  // The memory operand of a ModR/M byte; ml is its length with the displacement.
  const unsigned mod = m >> 6, rmf = m & 7;
  const unsigned ml = 1 + (mod == 1 ? 1 : mod == 2 ? 2 : (mod == 0 && rmf == 6) ? 2 : 0);
  const bool reg_form = mod == 3;
  if (!reg_form) {
    in.disp = mod == 1 ? uint16_t(int16_t(int8_t(imm8(2)))) : ml == 3 ? imm16(2) : 0;
    const bool ss = rmf == 2 || rmf == 3 || (rmf == 6 && mod != 0);
    in.seg = ovr != 0xFF ? ovr : uint8_t(ss ? SS : DS);
  }
  auto memory = [&](K k, unsigned len) {
    in.mem = in.record = true;
    return set(k, len);
  };
  const unsigned r = (m >> 3) & 7;
  if (op < 0x40 && (op & 7) < 6) {
    const unsigned form = op & 7;
    if (form < 4) return reg_form ? set(K::kAluRR, 2) : memory(K::kAluMem, 1 + ml);
    in.imm = form == 4 ? imm8(1) : imm16(1);
    return set(K::kAluAccImm, form == 4 ? 2 : 3);
  }
  if (op >= 0x40 && op <= 0x4F) return set(K::kIncDec16, 1);
  if (op >= 0x50 && op <= 0x57) return set(K::kPush, 1);
  if (op < 0x20 && (op & 7) == 6) return set(K::kPushSeg, 1);
  if (op == 0x07 || op == 0x1F) return set(K::kPopSeg, 1);  // POP SS holds off interrupts: interpreted
  if (op >= 0x58 && op <= 0x5F) return set(K::kPop, 1);
  if ((op >= 0x60 && op <= 0x7F) || (op >= 0xE0 && op <= 0xE3) || op == 0xEB) {
    in.target = rel8();
    return set(op < 0x80 ? K::kJcc : op == 0xEB ? K::kJmp : op == 0xE3 ? K::kJcxz : K::kLoop, 2);
  }
  if (op >= 0xB0 && op <= 0xB7) {
    in.imm = imm8(1);
    return set(K::kMovImm8, 2);
  }
  if (op >= 0xB8 && op <= 0xBF) {
    in.imm = imm16(1);
    return set(K::kMovImm16, 3);
  }
  if (op >= 0x91 && op <= 0x97) return set(K::kXchgAx, 1);
  if (op >= 0xA0 && op <= 0xA3) {
    in.mem = true;
    in.disp = imm16(1);
    in.seg = ovr != 0xFF ? ovr : uint8_t(DS);
    return set(K::kMovMoffs, 3);
  }
  if (op >= 0xD8 && op <= 0xDF) {
    if (!jit::fpu_translatable(op, m)) return false;
    return reg_form ? set(K::kFpu, 2) : memory(K::kFpu, 1 + ml);
  }
  switch (op) {
    case 0x80: case 0x82: case 0x83:
      in.imm = op == 0x83 ? uint16_t(int16_t(int8_t(imm8(1 + ml)))) : imm8(1 + ml);
      return reg_form ? set(K::kAluImm, 3) : memory(K::kAluImmMem, 2 + ml);
    case 0x81: in.imm = imm16(1 + ml); return reg_form ? set(K::kAluImm, 4) : memory(K::kAluImmMem, 3 + ml);
    case 0x84: case 0x85: return reg_form ? set(K::kTestRR, 2) : memory(K::kTestMem, 1 + ml);
    case 0x86: case 0x87: return reg_form ? set(K::kXchgRR, 2) : memory(K::kXchgMem, 1 + ml);
    case 0xC4: case 0xC5: return !reg_form && memory(K::kLoadFar, 1 + ml);  // the register forms reuse an address
    case 0x9E: return set(K::kSahf, 1);
    case 0x9F: return set(K::kLahf, 1);
    case 0x88: case 0x89: case 0x8A: case 0x8B: return reg_form ? set(K::kMovRR, 2) : memory(K::kMovMem, 1 + ml);
    case 0x8D: return !reg_form && memory(K::kLea, 1 + ml);
    case 0x8C: return reg_form ? set(K::kMovFromSeg, 2) : memory(K::kMovFromSeg, 1 + ml);
    case 0x8E:  // into ES or DS; CS and SS are the interpreter's
      if ((r & 3) == CS || (r & 3) == SS) return false;
      return reg_form ? set(K::kMovToSeg, 2) : memory(K::kMovToSeg, 1 + ml);
    case 0x8F: return !reg_form && memory(K::kPopMem, 1 + ml);
    case 0xFC: case 0xFD: return set(K::kDirection, 1);
    case 0xEA:
      in.imm = imm16(1);     // offset
      in.target = imm16(3);  // segment
      return set(K::kJmpFar, 5);
    case 0x90: return set(K::kNop, 1);
    case 0x98: return set(K::kCbw, 1);
    case 0x9B: return set(K::kNop, 1);  // WAIT: the coprocessor is synchronous
    case 0x99: return set(K::kCwd, 1);
    case 0xA8: in.imm = imm8(1); return set(K::kTestAccImm, 2);
    case 0xA9: in.imm = imm16(1); return set(K::kTestAccImm, 3);
    case 0xC0: case 0xC2: in.imm = imm16(1); return set(K::kRet, 3);
    case 0xC1: case 0xC3: return set(K::kRet, 1);
    case 0xC8: case 0xCA: in.imm = imm16(1); return set(K::kRetFar, 3);
    case 0xC9: case 0xCB: return set(K::kRetFar, 1);
    case 0x9A:
      in.imm = imm16(1);     // offset
      in.target = imm16(3);  // segment
      return set(K::kCallFar, 5);
    case 0xC6: in.imm = imm8(1 + ml); return !reg_form && memory(K::kMovMemImm, 2 + ml);
    case 0xC7: in.imm = imm16(1 + ml); return !reg_form && memory(K::kMovMemImm, 3 + ml);
    case 0xD0: case 0xD1:
      if (r == 6) return false;
      return reg_form ? set(K::kShift1, 2) : memory(K::kShift1Mem, 1 + ml);
    case 0xE8: in.target = uint16_t(ip + prefix + 3 + imm16(1)); return set(K::kCall, 3);
    case 0xE9: in.target = uint16_t(ip + prefix + 3 + imm16(1)); return set(K::kJmp, 3);
    case 0xF5: case 0xF8: case 0xF9: return set(K::kFlagOp, 1);
    case 0xF6: case 0xF7: {
      if (r >= 4) return reg_form ? set(K::kMulDiv, 1 + ml) : memory(K::kMulDiv, 1 + ml);
      in.imm = op == 0xF6 ? imm8(1 + ml) : imm16(1 + ml);
      const unsigned len = 1 + ml + (r < 2 ? (op == 0xF6 ? 1 : 2) : 0);
      return reg_form ? set(K::kGrp3, len) : memory(K::kGrp3Mem, len);
    }
    case 0xFE: case 0xFF:
      if (op == 0xFF && (r == 2 || r == 4)) {
        const K k = r == 2 ? K::kCallInd : K::kJmpInd;
        return reg_form ? set(k, 2) : memory(k, 1 + ml);
      }
      // The far forms through a register use the last operand's address:
      // the interpreter's.
      if (op == 0xFF && (r == 3 || r == 5)) return !reg_form && memory(r == 3 ? K::kCallFarInd : K::kJmpFarInd, 1 + ml);
      if (r >= 2) return false;
      return reg_form ? set(K::kIncDecRM, 2) : memory(K::kIncDecMem, 1 + ml);
    default: return false;
  }
}

// The arithmetic flags an instruction sets and those it reads, for the
// liveness that drops captures nobody reads. A flag it leaves alone is in
// neither (a rotate passes SF..PF through, INC and DEC pass CF). CMC reads
// the flags register itself, so it wants every flag captured before it.
constexpr uint16_t kAll6 = jit::kArith;
uint16_t flags_written(const Insn& in) {
  const uint16_t cf_of = flags::CF | flags::OF;
  switch (in.kind) {
    case K::kAluRR: case K::kAluAccImm: case K::kAluImm: case K::kTestRR: case K::kTestAccImm:
    case K::kAluMem: case K::kAluImmMem: case K::kTestMem:
      return kAll6;
    case K::kIncDec16: case K::kIncDecRM: case K::kIncDecMem: return kAll6 & ~flags::CF;
    case K::kGrp3: case K::kGrp3Mem: return in.reg() == 2 ? 0 : kAll6;
    case K::kShift1: case K::kShift1Mem: return in.reg() >= 4 ? kAll6 : cf_of;
    case K::kFlagOp: return flags::CF;
    case K::kMulDiv: return in.reg() < 6 ? kAll6 : 0;
    case K::kSahf: return kAll6 & ~flags::OF;
    default: return 0;
  }
}
uint16_t flags_read(const Insn& in) {
  switch (in.kind) {
    case K::kAluRR: case K::kAluAccImm: {
      const unsigned o = in.op >> 3;
      return o == 2 || o == 3 ? flags::CF : 0;
    }
    case K::kAluImm: return in.reg() == 2 || in.reg() == 3 ? flags::CF : 0;
    case K::kShift1: return in.reg() == 2 || in.reg() == 3 ? flags::CF : 0;
    case K::kFlagOp: return in.op == 0xF5 ? kAll6 : 0;
    case K::kMulDiv: return in.reg() < 6 && !in.mem ? 0 : kAll6;
    case K::kNop: case K::kXchgAx: case K::kCbw: case K::kCwd: case K::kMovImm8: case K::kMovImm16:
    case K::kXchgRR: case K::kMovRR: case K::kIncDec16: case K::kIncDecRM: case K::kTestRR:
    case K::kTestAccImm: case K::kGrp3: case K::kDirection: case K::kSahf:
      return 0;
    default: return kAll6;  // branches, and whatever may leave the region
  }
}

constexpr unsigned W(unsigned g) { return R8 + (g & 7); }

// kLogic: AF cleared (AND, OR, XOR, TEST: CF and OF are clear too);
// kShiftRight: AF cleared, CF the bit shifted out; kCarryOverflow: only
// those two change (rotates).
enum class Capture : uint8_t { kAll, kLogic, kShiftRight, kCarryOverflow };

// For the eight operations of the ALU block: ADD OR ADC SBB AND SUB XOR CMP.
constexpr Capture alu_capture(unsigned o) { return o == 1 || o == 4 || o == 6 ? Capture::kLogic : Capture::kAll; }

// What translated code calls: the recompiler's routine for string
// instructions, with the recompiler and the processor's registers.
struct Calls {
  uint64_t self, string, regs;
};

class Translator {
 public:
  // The region's code occupies [lo, lo + len) of memory.
  Translator(Emitter& e, const std::vector<Insn>& v, uint16_t cs, uint32_t lo, uint32_t len, Fpu& fpu,
             const Calls& calls)
      : e_(e), v_(v), labels_(v.size(), nullptr), cs_(cs), lo_(lo), len_(len), fpu_(fpu), calls_(calls) {}

  // bytes: the region's code as it is in memory (with at least eight
  // bytes readable); verified: the block's cell of its last match.
  void emit(uint16_t end_ip, uint8_t end_kind, const uint8_t* exit, const uint8_t* bytes, uint64_t* verified);

 private:
  struct Stub {
    uint8_t* ref;
    uint16_t ip;
    int32_t adj;
    uint8_t kind;
    bool chain = false;  // to a fixed CS:IP: the run loop may point it at the region there
  };
  struct ByteRm {
    unsigned code;  // host byte register
    int word;       // guest word to write back from eax, or -1
  };
  void head(const Insn& in);
  void instruction(size_t i);
  void capture(Capture c);
  void branch_to(uint8_t* ref, const Insn& in);
  void alu_op(unsigned o, int width, unsigned src, unsigned dst);
  // The guest byte registers dst and src in host byte registers, through
  // eax (dst) and ecx (src) so that AH..BH can be reached.
  void byte_pair(unsigned dst, unsigned src, unsigned& hd, unsigned& hs);
  ByteRm byte_rm(unsigned g);
  void write_back(const ByteRm& b) {
    if (b.word >= 0) e_.mov32(W(unsigned(b.word)), RAX);
  }
  // The guest's CF into the host's, unless it is there already.
  void carry_in() {
    if (!host_cf_) e_.carry_in();
  }
  void memory_instruction(const Insn& in);
  void fpu_instruction(size_t i);
  void fpu_call(const Insn& in);
  void stack_instruction(const Insn& in);
  void far_instruction(const Insn& in);
  void push_far_return(const Insn& in);
  void far_pointer(const Insn& in);
  // eax = the new CS, edx = the new IP.
  void far_jump(bool ret = false);
  void look_up(bool far, bool ret = false);
  void segment_instruction(const Insn& in);
  void load_segment(uint8_t value);
  void string_instruction(const Insn& in);
  uint8_t* byte_search(const Insn& in);
  uint8_t* block_move(const Insn& in);
  // The checks both take: a count that is not 0 (in ecx, as bytes when
  // `word`) and within `most` bytes, DF clear, nothing that needs
  // attention, and every iteration in the budget; jumps to the call in
  // `slow`.
  void block_checks(bool word, uint32_t most, std::vector<uint8_t*>& slow);
  // eax: an offset, into the linear address of ecx bytes from it in `seg`
  // when they wrap neither in the segment nor at 1 MiB.
  void block_within(uint8_t seg, std::vector<uint8_t*>& slow);
  // The linear addresses of ES:DI into edx and, with `source`, of the
  // source into State::far_target, both checked by block_within.
  void block_pointers(const Insn& in, bool source, std::vector<uint8_t*>& slow);
  // MUL, IMUL, DIV, IDIV; a division the 8086 faults on leaves first.
  void multiply_divide(const Insn& in);
  // The operand of group F6/F7 into ecx, zero- or sign-extended.
  void operand_to_ecx(const Insn& in, bool word, bool sign);
  // Leaves for the IP in edx, through an inline cache of the last one.
  void leave_for_edx();
  // CALL and JMP through a register or memory word.
  void indirect(const Insn& in);
  // Notes an inline cache of a return in State field `field` on the way out.
  void leave_by_site(const uint8_t* site, uint8_t field);
  // Leaves before `in` when the last compare found the case it looks for
  // (condition cc), for the interpreter to do that instruction.
  void leave_before(const Insn& in, unsigned cc) {
    stubs_.push_back({e_.jcc_later(cc), in.ip, int32_t(segment_count_ - in.pos), 1});
  }
  void offset_to_ecx(const Insn& in);
  // Notes the operand's address (ecx) for the interpreter.
  void record(const Insn& in);
  // rcx = the linear address of the operand, leaving first where the
  // interpreter must do the access (a word that wraps, a store into bytes
  // translated code was made from).
  void address(const Insn& in, bool word, bool store);
  // ecx: an offset in segment `seg` into a linear address, for an access
  // of `size` bytes.
  void linear(const Insn& in, uint8_t seg, unsigned size, bool store);
  // Leaves before `in` when one of `size` bytes from the linear address in
  // host register `at` (RCX, or RAX) is translated code. Uses rax (rdx).
  void code_check(const Insn& in, unsigned at, unsigned size);
  // [rbp + rcx] as the r/m operand.
  void mem(int width, uint8_t opcode, unsigned reg) {
    if (width == 16) e_.b(0x66);
    if (reg >= 8) e_.b(0x44);
    e_.bytes(opcode, 0x44 | ((reg & 7) << 3), 0x0D, 0x00);
  }
  // A guest byte register as the reg operand beside memory: AL..BL as
  // r8b..r11b, AH..BH as AH after copying their word to eax.
  unsigned byte_reg(unsigned g) {
    if (g < 4) return W(g);
    e_.mov32(RAX, W(g - 4));
    rax_held_ = true;
    return 4;
  }
  // The flags into ebx, through eax unless it holds a byte register's
  // word still to be written back.
  void flags_to_rbx() {
    if (rax_held_) {
      e_.flags_to(RBX);
    } else {
      e_.flags_to_rbx_through_rax();
    }
  }

  Emitter& e_;
  const std::vector<Insn>& v_;
  std::vector<uint8_t*> labels_;
  std::vector<uint16_t> live_after_;  // flags read after each instruction
  std::vector<std::pair<uint8_t*, size_t>> fixups_;
  std::vector<Stub> stubs_;
  uint16_t cs_;
  uint32_t lo_, len_;
  Fpu& fpu_;
  Calls calls_;
  jit::FpuRun fpu_run_;
  const uint8_t* exit_ = nullptr;
  unsigned segment_count_ = 0;
  bool host_flags_ = false;  // the host's flags are the guest's right now
  bool host_cf_ = false;     // the host's CF is the guest's right now
  bool keep_flags_ = true;   // this instruction's flags are read later
  bool rax_held_ = false;    // eax holds a byte register's word for this instruction
  // Far calls' return cells: where their address goes, and the CS:IP.
  std::vector<std::pair<uint8_t*, uint32_t>> far_cells_;
};

void Translator::capture(Capture c) {
  // The host's CF stays the guest's after every capture but the merge of
  // CF and OF: the AND that clears AF also clears CF, as the 8086's
  // logic operations do.
  host_cf_ = !keep_flags_ || c == Capture::kAll || c == Capture::kLogic;
  if (!keep_flags_) {
    host_flags_ = c == Capture::kAll;
    return;
  }
  switch (c) {
    case Capture::kAll:
      flags_to_rbx();
      host_flags_ = true;
      break;
    case Capture::kLogic:
    case Capture::kShiftRight:
      // The 8086's AND, OR, XOR and TEST and the shifts right clear AF;
      // the host leaves it undefined.
      flags_to_rbx();
      e_.and32_imm(RBX, ~uint32_t(flags::AF));
      host_flags_ = false;
      break;
    case Capture::kCarryOverflow:
      // Through edx: eax may hold a byte register still to be written back.
      e_.flags_to(RDX);
      e_.and32_imm(RDX, flags::CF | flags::OF);
      e_.and32_imm(RBX, ~uint32_t(flags::CF | flags::OF));
      e_.bytes(0x09, 0xD3);  // or ebx, edx
      host_flags_ = false;
      break;
  }
}

void Translator::branch_to(uint8_t* ref, const Insn& in) {
  if (in.target_index >= 0) {
    fixups_.push_back({ref, size_t(in.target_index)});
  } else {
    stubs_.push_back({ref, in.target, 0, jit::kLeft, true});
  }
}

void Translator::offset_to_ecx(const Insn& in) {
  if (in.kind == K::kMovMoffs || (in.mod() == 0 && in.rm() == 6)) {
    e_.b(0xB9);  // mov ecx, disp
    e_.d32(in.disp);
    return;
  }
  // Base and index of each r/m: BX+SI BX+DI BP+SI BP+DI SI DI BP BX.
  static constexpr uint8_t kBase[8] = {R11, R11, R13, R13, R14, R15, R13, R11};
  static constexpr uint8_t kIndex[8] = {R14, R15, R14, R15, 0, 0, 0, 0};
  const unsigned base = kBase[in.rm()], index = kIndex[in.rm()];
  if (index) {
    e_.bytes(0x43, 0x8D, 0x8C, ((index & 7) << 3) | (base & 7));  // lea ecx, [base + index + disp32]
  } else {
    e_.bytes(0x41, 0x8D, 0x88 | (base & 7));  // lea ecx, [base + disp32]
  }
  e_.d32(uint32_t(int32_t(int16_t(in.disp))));
  e_.bytes(0x0F, 0xB7, 0xC9);  // movzx ecx, cx: the offset wraps at 64 KiB
}

void Translator::record(const Insn& in) {
  e_.bytes(0x66, 0x89, 0x4F, 0x40);  // mov [rdi+64], cx
  if (in.seg == CS) {
    // CS by value: a far jump later in the run may change it.
    e_.bytes(0xC6, 0x47, 0x42, 4);     // mov byte [rdi+66], 4
    e_.bytes(0x66, 0xC7, 0x47, 0x46);  // mov word [rdi+70], CS
    e_.w16(cs_);
  } else {
    e_.bytes(0xC6, 0x47, 0x42, in.seg);  // mov byte [rdi+66], seg
  }
}

void Translator::address(const Insn& in, bool word, bool store) {
  offset_to_ecx(in);
  if (in.record) record(in);
  linear(in, in.seg, word ? 2 : 1, store);
}

void Translator::linear(const Insn& in, uint8_t seg, unsigned size, bool store) {
  if (size > 1) {
    e_.bytes(0x81, 0xF9);  // cmp ecx, 10000h - size; ja: the last byte would wrap in the segment
    e_.d32(0x10000 - size);
    leave_before(in, 7);
  }
  e_.bytes(0x03, 0x4F, 48 + 4 * seg);  // add ecx, [rdi + 48 + 4 seg]
  e_.bytes(0x81, 0xE1);                // and ecx, 0xFFFFF
  e_.d32(0xFFFFF);
  if (size > 1) {
    e_.bytes(0x81, 0xF9);  // ... or at 1 MiB
    e_.d32(0x100000 - size);
    leave_before(in, 7);
  }
  if (store) code_check(in, RCX, size);
}

void Translator::code_check(const Insn& in, unsigned at, unsigned size) {
  const unsigned map = at == RCX ? RAX : RDX;
  e_.bytes(0x48, 0x8B, 0x87 | (map << 3));  // mov map, [rdi+128]: the code map
  e_.d32(128);
  // cmp qword/dword/word/byte [map + at + off], 0; jne
  for (unsigned off = 0; off < size;) {
    const unsigned n = size - off >= 8 ? 8 : size - off >= 4 ? 4 : size - off >= 2 ? 2 : 1;
    if (n == 2) e_.b(0x66);
    if (n == 8) e_.b(0x48);
    e_.bytes(n == 1 ? 0x80 : 0x83, 0x7C, (at << 3) | map, uint8_t(off), 0x00);
    leave_before(in, 5);
    off += n;
  }
}

void Translator::memory_instruction(const Insn& in) {
  const bool word = in.op & 1;
  const int width = word ? 16 : 8;
  switch (in.kind) {
    case K::kAluMem: {
      const unsigned o = in.op >> 3;
      const bool to_reg = in.op & 2;
      address(in, word, !to_reg && o != 7);
      const unsigned reg = word ? W(in.reg()) : byte_reg(in.reg());
      if (o == 2 || o == 3) carry_in();
      mem(width, uint8_t((o << 3) | (in.op & 3)), reg);
      capture(alu_capture(o));
      if (!word && to_reg && o != 7 && in.reg() >= 4) e_.mov32(W(in.reg() - 4), RAX);
      break;
    }
    case K::kAluImmMem: {
      const unsigned o = in.reg();
      const bool w = in.op != 0x80 && in.op != 0x82;
      address(in, w, o != 7);
      if (o == 2 || o == 3) carry_in();
      mem(w ? 16 : 8, in.op == 0x82 ? 0x80 : in.op, o);
      if (in.op == 0x81) {
        e_.w16(in.imm);
      } else {
        e_.b(uint8_t(in.imm));
      }
      capture(alu_capture(o));
      break;
    }
    case K::kTestMem: {
      address(in, word, false);
      const unsigned reg = word ? W(in.reg()) : byte_reg(in.reg());
      mem(width, in.op, reg);
      capture(Capture::kLogic);
      break;
    }
    case K::kMovMem: {
      const bool load = in.op & 2;
      address(in, word, !load);
      const unsigned reg = word ? W(in.reg()) : byte_reg(in.reg());
      mem(width, in.op, reg);
      if (!word && load && in.reg() >= 4) e_.mov32(W(in.reg() - 4), RAX);
      break;
    }
    case K::kMovMoffs: {
      const bool store = in.op >= 0xA2;
      address(in, word, store);
      mem(width, uint8_t((store ? 0x88 : 0x8A) | (word ? 1 : 0)), R8);
      break;
    }
    case K::kMovMemImm:
      address(in, word, true);
      mem(width, in.op, 0);
      if (word) {
        e_.w16(in.imm);
      } else {
        e_.b(uint8_t(in.imm));
      }
      break;
    case K::kLea:
      offset_to_ecx(in);
      record(in);
      e_.rr(16, 0x89, RCX, W(in.reg()));
      break;
    case K::kIncDecMem:
      address(in, word, true);
      carry_in();
      mem(width, in.op, in.reg());
      capture(Capture::kAll);
      break;
    case K::kGrp3Mem: {
      const unsigned r = in.reg();
      address(in, word, r >= 2);
      mem(width, in.op, r);
      if (r < 2) {
        if (word) {
          e_.w16(in.imm);
        } else {
          e_.b(uint8_t(in.imm));
        }
      }
      if (r != 2) capture(r == 3 ? Capture::kAll : Capture::kLogic);
      break;
    }
    case K::kShift1Mem: {
      const unsigned r = in.reg();
      address(in, word, true);
      if (r == 4) {
        // As an addition of the operand to itself (see kShift1).
        if (word) {
          e_.bytes(0x0F, 0xB7, 0x54, 0x0D, 0x00);  // movzx edx, word [rbp+rcx]
        } else {
          e_.bytes(0x8A, 0x54, 0x0D, 0x00);  // mov dl, [rbp+rcx]
        }
        mem(width, word ? 0x01 : 0x00, RDX);
        capture(Capture::kAll);
        break;
      }
      if (r == 2 || r == 3) carry_in();
      mem(width, in.op, r);
      capture(r >= 5 ? Capture::kShiftRight : Capture::kCarryOverflow);
      break;
    }
    default: break;
  }
}

// A run of escapes inline where it can be (translate_fpu_x64.h), each one's
// call after it.
void Translator::fpu_instruction(size_t i) {
  if (!fpu_run_.active()) {
    std::vector<jit::FpuStep> steps;
    for (size_t j = i; j < v_.size() && (j == i || !v_[j].head); ++j) {
      const Insn& s = v_[j];
      if (s.kind == K::kFpu) {
        steps.push_back({s.op, s.modrm, s.ip, s.seg, j});
      } else if (s.kind != K::kNop || s.op != 0x9B) {
        break;
      }
    }
    fpu_run_.begin(e_, fpu_, cs_, steps, [this](size_t j) {
      offset_to_ecx(v_[j]);
      record(v_[j]);
    });
  }
  fpu_run_.slow(e_);
  fpu_call(v_[i]);
  fpu_run_.after(e_);
}

void Translator::fpu_call(const Insn& in) {
  if (in.mem) {
    offset_to_ecx(in);
    record(in);
    if (const unsigned n = jit::fpu_store_size(in.op, in.modrm)) {
      // A store that wraps in its segment or at 1 MiB, or that writes
      // translated code, is left to the interpreter.
      e_.bytes(0x81, 0xF9);  // cmp ecx, 10000h - n
      e_.d32(0x10000 - n);
      leave_before(in, 7);
      e_.bytes(0x8B, 0x47, 48 + 4 * in.seg);  // mov eax, [rdi + 48 + 4 seg]
      e_.bytes(0x01, 0xC8);                   // add eax, ecx
      e_.b(0x3D);                             // cmp eax, 100000h - n
      e_.d32(0x100000 - n);
      leave_before(in, 7);
      code_check(in, RAX, n);
    }
    if (in.seg == CS) {
      e_.b(0xBA);  // mov edx, CS
      e_.d32(cs_);
    } else {
      e_.bytes(0x8B, 0x57, 48 + 4 * in.seg);  // mov edx, [rdi + 48 + 4 seg]
      e_.bytes(0xC1, 0xEA, 0x04);             // shr edx, 4
    }
  }
  jit::fpu_call(e_, fpu_, in.op, in.modrm, cs_, in.ip);
}

void Translator::stack_instruction(const Insn& in) {
  switch (in.kind) {
    case K::kPush:
    case K::kCall: {
      // The new SP in edx, stored back only once the push is certain.
      e_.bytes(0x41, 0x8D, 0x54, 0x24, 0xFE);  // lea edx, [r12 - 2]
      e_.bytes(0x0F, 0xB7, 0xCA);              // movzx ecx, dx
      linear(in, SS, 2, true);
      if (in.kind == K::kCall) {
        e_.bytes(0x66, 0xC7, 0x44, 0x0D, 0x00);  // mov word [rbp+rcx], return IP
        e_.w16(uint16_t(in.ip + in.len));
      } else {
        // PUSH SP stores the decremented value, as the 8086 does.
        const unsigned g = in.op & 7;
        mem(16, 0x89, g == SP ? unsigned(RDX) : W(g));
      }
      e_.bytes(0x41, 0x89, 0xD4);  // mov r12d, edx
      if (in.kind == K::kCall) branch_to(e_.jmp_later(), in);
      break;
    }
    case K::kPop:
    case K::kRet: {
      e_.bytes(0x41, 0x0F, 0xB7, 0xCC);  // movzx ecx, r12w
      linear(in, SS, 2, false);
      e_.bytes(0x0F, 0xB7, 0x54, 0x0D, 0x00);  // movzx edx, word [rbp+rcx]
      // lea r12d, [r12 + 2 + k]: POP SP then takes the value popped.
      e_.bytes(0x45, 0x8D, 0xA4, 0x24);
      e_.d32(uint32_t(2 + in.imm));
      if (in.kind == K::kPop) {
        e_.rr(16, 0x89, RDX, W(in.op));
        break;
      }
      leave_for_edx();
      break;
    }
    default: break;
  }
}

void Translator::leave_for_edx() {
  // The last place this jump went to, once the run loop has seen it:
  // cmp edx, IP; jne miss; jmp region (see set_near_return).
  uint8_t* site = e_.here();
  e_.bytes(0x81, 0xFA);
  e_.d32(0xFFFFFFFF);  // matches no IP until set
  uint8_t* miss = e_.jcc_later(5);
  e_.b(0xE9);
  e_.d32(0);
  Emitter::patch(site + 13, e_.here());
  Emitter::patch(miss, e_.here());
  e_.b(0xB8);  // mov eax, CS << 16
  e_.d32(uint32_t(cs_) << 16);
  e_.bytes(0x09, 0xD0);  // or eax, edx
  look_up(false);
  leave_by_site(site, 80);
  e_.bytes(0x0F, 0xB7, 0xC2);  // movzx eax, dx: the exit word is the IP
  e_.bytes(0x31, 0xD2);        // xor edx, edx: no fixed target
  e_.jmp(exit_);
}

void Translator::indirect(const Insn& in) {
  // The target is read before the return address is pushed.
  if (in.mem) {
    address(in, true, false);
    e_.bytes(0x0F, 0xB7, 0x54, 0x0D, 0x00);  // movzx edx, word [rbp+rcx]
  } else {
    e_.bytes(0x41, 0x0F, 0xB7, 0xD0 | in.rm());  // movzx edx, r8w..r15w
  }
  if (in.kind == K::kCallInd) {
    e_.bytes(0x41, 0x0F, 0xB7, 0xCC);  // movzx ecx, r12w
    e_.bytes(0x83, 0xE9, 0x02);        // sub ecx, 2
    e_.bytes(0x0F, 0xB7, 0xC9);        // movzx ecx, cx
    linear(in, SS, 2, true);
    e_.bytes(0x66, 0xC7, 0x44, 0x0D, 0x00);  // mov word [rbp+rcx], return IP
    e_.w16(uint16_t(in.ip + in.len));
    e_.bytes(0x45, 0x8D, 0x64, 0x24, 0xFE);  // lea r12d, [r12 - 2]
  }
  leave_for_edx();
}

void Translator::leave_by_site(const uint8_t* site, uint8_t field) {
  e_.bytes(0x48, 0x8D, 0x05);  // lea rax, [rip + site]
  uint8_t* ref = e_.rel32();
  Emitter::patch(ref, site);
  e_.bytes(0x48, 0x89, 0x47, field);  // mov [rdi + field], rax
}

// 9A, EA, FF /3, FF /5 and RETF: the region leaves with the new CS in the
// State, straight into the region there when it is known.
void Translator::far_instruction(const Insn& in) {
  switch (in.kind) {
    case K::kCallFar:
    case K::kJmpFar:
      if (in.kind == K::kCallFar) push_far_return(in);
      e_.bytes(0x66, 0xC7, 0x47, 0x44);  // mov word [rdi+68], segment
      e_.w16(in.target);
      e_.bytes(0xC7, 0x47, 0x34);        // mov dword [rdi+52], its base
      e_.d32(uint32_t(in.target) << 4);
      e_.b(0xB8);  // mov eax, exit word
      e_.d32(in.imm | (uint32_t(jit::kFar) << 16));
      e_.bytes(0x48, 0x8D, 0x15, 0, 0, 0, 0);  // lea rdx, [rip]: a fixed target
      e_.jmp(exit_);
      return;
    case K::kCallFarInd:
    case K::kJmpFarInd:
      // The target is read before the return address is pushed.
      far_pointer(in);
      if (in.kind == K::kCallFarInd) push_far_return(in);
      e_.bytes(0x0F, 0xB7, 0x57, 0x6C);  // movzx edx, word [rdi+108]: IP
      e_.bytes(0x0F, 0xB7, 0x47, 0x6E);  // movzx eax, word [rdi+110]: CS
      far_jump();
      return;
    default:  // RETF, RETF n
      e_.bytes(0x41, 0x0F, 0xB7, 0xCC);  // movzx ecx, r12w
      linear(in, SS, 4, false);
      e_.bytes(0x0F, 0xB7, 0x54, 0x0D, 0x00);  // movzx edx, word [rbp+rcx]: IP
      e_.bytes(0x0F, 0xB7, 0x44, 0x0D, 0x02);  // movzx eax, word [rbp+rcx+2]: CS
      e_.bytes(0x45, 0x8D, 0xA4, 0x24);        // lea r12d, [r12 + 4 + k]
      e_.d32(uint32_t(4 + in.imm));
      far_jump(true);
      return;
  }
}

// The memory operand's offset and segment words into State::far_target.
void Translator::far_pointer(const Insn& in) {
  offset_to_ecx(in);
  record(in);
  e_.bytes(0x8D, 0x51, 0x02, 0x0F, 0xB7, 0xD2);  // lea edx, [rcx+2]; movzx edx, dx: the second word's offset
  for (uint8_t field : {0x6C, 0x6E}) {
    linear(in, in.seg, 2, false);
    e_.bytes(0x0F, 0xB7, 0x44, 0x0D, 0x00);  // movzx eax, word [rbp+rcx]
    e_.bytes(0x66, 0x89, 0x47, field);       // mov [rdi+field], ax
    e_.bytes(0x89, 0xD1);                    // mov ecx, edx
  }
}

// CS and the return IP, both stack words checked before either is stored.
void Translator::push_far_return(const Insn& in) {
  e_.bytes(0x41, 0x8D, 0x54, 0x24, 0xFC);  // lea edx, [r12 - 4]
  e_.bytes(0x0F, 0xB7, 0xCA);              // movzx ecx, dx
  linear(in, SS, 4, true);
  e_.bytes(0x66, 0xC7, 0x44, 0x0D, 0x00);  // mov word [rbp+rcx], return IP
  e_.w16(uint16_t(in.ip + in.len));
  e_.bytes(0x66, 0xC7, 0x44, 0x0D, 0x02);  // mov word [rbp+rcx+2], CS
  e_.w16(cs_);
  e_.bytes(0x41, 0x89, 0xD4);  // mov r12d, edx
  // This call's return cell (see far_jump) into the State.
  e_.bytes(0x48, 0xB8);  // mov rax, cell
  far_cells_.push_back({e_.here(), (uint32_t(cs_) << 16) | uint16_t(in.ip + in.len)});
  e_.d32(0);
  e_.d32(0);
  e_.bytes(0x48, 0x89, 0x87);  // mov [rdi+144], rax
  e_.d32(144);
}

// A RETF that misses the one target its inline cache keeps (a service's
// return goes back to many call sites) first tries the cell of the far
// call made last: its return CS:IP, and the region there once a lookup
// has found it. Nested calls only cost the lookup.
void Translator::far_jump(bool ret) {
  e_.bytes(0x66, 0x89, 0x47, 0x44);  // mov [rdi+68], ax
  // As for RET, on CS:IP: shl eax, 16; or eax, edx; cmp eax, CS:IP;
  // jne miss; mov dword [rdi+52], CS base; jmp region (set_far_return).
  e_.bytes(0xC1, 0xE0, 0x10, 0x09, 0xD0);
  uint8_t* site = e_.here();
  e_.b(0x3D);
  e_.d32(0xFFFFFFFF);  // CS FFFFh wraps and is never translated
  uint8_t* miss = e_.jcc_later(5);
  e_.bytes(0xC7, 0x47, 0x34);
  e_.d32(0);
  e_.b(0xE9);
  e_.d32(0);
  Emitter::patch(site + 19, e_.here());
  Emitter::patch(miss, e_.here());
  if (ret) {
    e_.bytes(0x48, 0x8B, 0x8F);  // mov rcx, [rdi+144]
    e_.d32(144);
    e_.bytes(0x48, 0x85, 0xC9, 0x74, 0);  // test rcx, rcx; jz lookup
    uint8_t* none = e_.here();
    e_.bytes(0x39, 0x01, 0x75, 0);  // cmp [rcx], eax; jne lookup
    uint8_t* other = e_.here();
    e_.bytes(0x48, 0x8B, 0x49, 0x08);     // mov rcx, [rcx+8]
    e_.bytes(0x48, 0x85, 0xC9, 0x74, 0);  // test rcx, rcx; jz lookup
    uint8_t* unknown = e_.here();
    e_.bytes(0x89, 0xC2, 0xC1, 0xEA, 0x10);  // mov edx, eax; shr edx, 16
    e_.bytes(0xC1, 0xE2, 0x04);              // shl edx, 4
    e_.bytes(0x89, 0x57, 0x34);              // mov [rdi+52], edx: the CS base
    e_.bytes(0xFF, 0xE1);                    // jmp rcx
    for (uint8_t* j : {none, other, unknown}) j[-1] = uint8_t(e_.here() - j);
  }
  look_up(true, ret);
  leave_by_site(site, 88);
  e_.bytes(0x0F, 0xB7, 0xC2);  // movzx eax, dx
  e_.b(0x0D);                  // or eax, kFar << 16
  e_.d32(uint32_t(jit::kFar) << 16);
  e_.bytes(0x31, 0xD2);  // xor edx, edx
  e_.jmp(exit_);
}

// eax = CS:IP: into the region there when the recompiler's table has one
// (it checks the attention word and its code on the way in, as always).
// Falls through otherwise, with eax and edx kept. For a RETF, the region
// found goes into the last far call's cell when this is its return.
void Translator::look_up(bool far, bool ret) {
  e_.bytes(0x89, 0xC1, 0xC1, 0xE9, 0x0F);  // mov ecx, eax; shr ecx, 15
  e_.bytes(0x31, 0xC1);                    // xor ecx, eax
  e_.bytes(0x69, 0xC9);                    // imul ecx, ecx, the table's multiplier
  e_.d32(0x9E3779B1);
  e_.bytes(0xC1, 0xE9, 0x14);  // shr ecx, 20: the slot (Recompiler::slot)
  e_.bytes(0x8D, 0x0C, 0x49);        // lea ecx, [rcx + rcx*2]
  e_.bytes(0xC1, 0xE1, 0x03);        // shl ecx, 3: 24 bytes an entry
  e_.bytes(0x48, 0x03, 0x4F, 0x70);  // add rcx, [rdi+112]: the table
  e_.bytes(0x39, 0x01);              // cmp [rcx], eax
  e_.bytes(0x75, 0);                 // jne miss
  uint8_t* miss1 = e_.here();
  e_.bytes(0x48, 0x8B, 0x49, 0x10);  // mov rcx, [rcx+16]: its code
  e_.bytes(0x48, 0x85, 0xC9);        // test rcx, rcx
  e_.bytes(0x74, 0);                 // jz miss
  uint8_t* miss2 = e_.here();
  if (ret) {
    e_.bytes(0x48, 0x8B, 0x97);  // mov rdx, [rdi+144]
    e_.d32(144);
    e_.bytes(0x48, 0x85, 0xD2, 0x74, 8);  // test rdx, rdx; jz past
    e_.bytes(0x39, 0x02, 0x75, 4);        // cmp [rdx], eax; jne past
    e_.bytes(0x48, 0x89, 0x4A, 0x08);     // mov [rdx+8], rcx
  }
  if (far) {
    e_.bytes(0x89, 0xC2, 0xC1, 0xEA, 0x10);  // mov edx, eax; shr edx, 16
    e_.bytes(0xC1, 0xE2, 0x04);              // shl edx, 4
    e_.bytes(0x89, 0x57, 0x34);              // mov [rdi+52], edx: the CS base
  }
  e_.bytes(0xFF, 0xE1);  // jmp rcx
  miss1[-1] = uint8_t(e_.here() - miss1);
  miss2[-1] = uint8_t(e_.here() - miss2);
}

// PUSH and POP of segment registers, MOV to and from them, POP into memory.
void Translator::segment_instruction(const Insn& in) {
  const uint8_t value = uint8_t(96 + 2 * ((in.kind == K::kPushSeg || in.kind == K::kPopSeg ? in.op >> 3 : in.reg()) & 3));
  const bool cs = value == 98;
  switch (in.kind) {
    case K::kPushSeg:
      e_.bytes(0x41, 0x8D, 0x54, 0x24, 0xFE);  // lea edx, [r12 - 2]
      e_.bytes(0x0F, 0xB7, 0xCA);              // movzx ecx, dx
      linear(in, SS, 2, true);
      if (cs) {
        e_.bytes(0x66, 0xC7, 0x44, 0x0D, 0x00);  // mov word [rbp+rcx], CS
        e_.w16(cs_);
      } else {
        e_.bytes(0x0F, 0xB7, 0x47, value);       // movzx eax, word [rdi + value]
        e_.bytes(0x66, 0x89, 0x44, 0x0D, 0x00);  // mov [rbp+rcx], ax
      }
      e_.bytes(0x41, 0x89, 0xD4);  // mov r12d, edx
      break;
    case K::kPopSeg:
    case K::kPopMem:
      e_.bytes(0x41, 0x0F, 0xB7, 0xCC);  // movzx ecx, r12w
      linear(in, SS, 2, false);
      e_.bytes(0x0F, 0xB7, 0x54, 0x0D, 0x00);  // movzx edx, word [rbp+rcx]
      if (in.kind == K::kPopMem) {
        address(in, true, true);
        e_.bytes(0x66, 0x89, 0x54, 0x0D, 0x00);  // mov [rbp+rcx], dx
      }
      e_.bytes(0x45, 0x8D, 0x64, 0x24, 0x02);  // lea r12d, [r12 + 2]
      if (in.kind == K::kPopSeg) load_segment(value);
      break;
    case K::kMovToSeg:
      if (in.mem) {
        address(in, true, false);
        e_.bytes(0x0F, 0xB7, 0x54, 0x0D, 0x00);  // movzx edx, word [rbp+rcx]
      } else {
        e_.bytes(0x41, 0x0F, 0xB7, 0xD0 | in.rm());  // movzx edx, r8w..r15w
      }
      load_segment(value);
      break;
    default:  // kMovFromSeg
      if (in.mem) {
        address(in, true, true);
        if (cs) {
          e_.b(0xBA);  // mov edx, CS
          e_.d32(cs_);
        } else {
          e_.bytes(0x0F, 0xB7, 0x57, value);  // movzx edx, word [rdi + value]
        }
        e_.bytes(0x66, 0x89, 0x54, 0x0D, 0x00);  // mov [rbp+rcx], dx
      } else if (cs) {
        e_.bytes(0x66, 0x41, 0xB8 | in.rm());  // mov r8w.., CS
        e_.w16(cs_);
      } else {
        e_.bytes(0x66, 0x44, 0x8B, 0x47 | (in.rm() << 3), value);  // mov r8w.., [rdi + value]
      }
      break;
  }
}

// edx: the new value of the segment register whose value is at [rdi +
// value]. A memory operand noted as being in that register is noted by
// its old value first, as the interpreter noted it.
void Translator::load_segment(uint8_t value) {
  const uint8_t reg = uint8_t((value - 96) / 2);
  e_.bytes(0x80, 0x7F, 0x42, reg);  // cmp byte [rdi+66], reg
  e_.bytes(0x75, 0);                // jne keep
  uint8_t* keep = e_.here();
  e_.bytes(0xC6, 0x47, 0x42, 4);     // mov byte [rdi+66], 4: by value
  e_.bytes(0x0F, 0xB7, 0x47, value);  // movzx eax, word [rdi + value]
  e_.bytes(0x66, 0x89, 0x47, 0x46);  // mov [rdi+70], ax
  keep[-1] = uint8_t(e_.here() - keep);
  e_.bytes(0x66, 0x89, 0x57, value);            // mov [rdi + value], dx
  e_.bytes(0xC1, 0xE2, 0x04);                   // shl edx, 4
  e_.bytes(0x89, 0x57, uint8_t(48 + 2 * (value - 96)));  // mov [rdi + 48 + 4 reg], edx
}

// The interpreter's routine (see Recompiler::string_instruction), called
// with the four registers a string instruction uses in the processor's
// own, word by word as it reads them.
constexpr unsigned kStringRegs[] = {AX, CX, SI, DI};

void Translator::string_instruction(const Insn& in) {
  uint8_t* done = nullptr;
  if ((in.op == 0xAE && in.rep == 0xF2) || (in.op == 0xA6 && in.rep == 0xF3)) done = byte_search(in);
  if ((in.op == 0xA4 || in.op == 0xA5) && in.rep) done = block_move(in);
  e_.bytes(0x48, 0xB8);  // mov rax, the processor's registers
  e_.d32(uint32_t(calls_.regs));
  e_.d32(uint32_t(calls_.regs >> 32));
  for (unsigned g : kStringRegs) e_.bytes(0x66, 0x44, 0x89, 0x40 | (g << 3), 2 * g);  // mov [rax + 2g], r8w+g
  e_.bytes(0x89, 0x5F, 0x10);        // mov [rdi+16], ebx
  e_.bytes(0x48, 0x89, 0x77, 0x18);  // mov [rdi+24], rsi
  // DX and BX are in registers the call may change; three pushes leave
  // the stack aligned for it.
  e_.bytes(0x57, 0x41, 0x52, 0x41, 0x53);  // push rdi; push r10; push r11
  e_.bytes(0x48, 0x89, 0xFE);              // mov rsi, rdi
  e_.bytes(0x48, 0xBF);              // mov rdi, recompiler
  e_.d32(uint32_t(calls_.self));
  e_.d32(uint32_t(calls_.self >> 32));
  e_.b(0xBA);  // mov edx, the instruction
  e_.d32(in.op | uint32_t(in.rep) << 8 | uint32_t(in.ovr) << 16);
  e_.b(0xB9);  // mov ecx, where
  e_.d32(in.ip | uint32_t(in.len) << 16);
  e_.bytes(0x48, 0xB8);  // mov rax, the routine
  e_.d32(uint32_t(calls_.string));
  e_.d32(uint32_t(calls_.string >> 32));
  e_.bytes(0xFF, 0xD0);                    // call rax
  e_.bytes(0x41, 0x5B, 0x41, 0x5A, 0x5F);  // pop r11; pop r10; pop rdi
  e_.bytes(0x89, 0xC2);                    // mov edx, eax
  e_.bytes(0x48, 0xB8);                    // mov rax, the processor's registers
  e_.d32(uint32_t(calls_.regs));
  e_.d32(uint32_t(calls_.regs >> 32));
  for (unsigned g : kStringRegs) e_.bytes(0x44, 0x0F, 0xB7, 0x40 | (g << 3), 2 * g);  // movzx r8d+g, word [rax + 2g]
  e_.bytes(0x8B, 0x5F, 0x10);        // mov ebx, [rdi+16]
  e_.bytes(0x48, 0x8B, 0x77, 0x18);  // mov rsi, [rdi+24]
  e_.bytes(0x83, 0xFA, 0x01);        // cmp edx, 1
  // Cut short: it goes on from its first prefix, its iterations counted.
  stubs_.push_back({e_.jcc_later(4), in.ip, int32_t(segment_count_ - in.pos - 1), jit::kLeft});
  leave_before(in, 7);  // ja: the interpreter's to do
  if (done) Emitter::patch(done, e_.here());
  host_flags_ = host_cf_ = false;
}

// REPNE SCASB and REPE CMPSB, the searches and compares of strings, as
// loops of host code when they are short, go up through memory that wraps
// neither in its segment nor at 1 MiB, every iteration fits in the budget
// and nothing needs attention (when the interpreter's block routine would
// do them at once); otherwise on to the call that follows, whose place is
// in `slow`. Returns the jump over that call.
constexpr uint32_t kByteLoop = 24;

uint8_t* Translator::byte_search(const Insn& in) {
  const bool compare = in.op == 0xA6;
  std::vector<uint8_t*> slow;
  // Longer ones go to the block routine, whose word steps win.
  block_checks(false, kByteLoop, slow);
  block_pointers(in, compare, slow);
  e_.bytes(0x48, 0x01, 0xD1);  // add rcx, rdx: the end
  if (compare) {
    e_.b(0x53);                  // push rbx: the guest flags make room
    e_.bytes(0x8B, 0x5F, 0x6C);  // mov ebx, [rdi+108]
  }
  uint8_t* loop = e_.here();
  if (compare) {
    e_.bytes(0x8A, 0x44, 0x1D, 0x00);  // mov al, [rbp+rbx]
    e_.bytes(0x3A, 0x44, 0x15, 0x00);  // cmp al, [rbp+rdx]
    e_.bytes(0x48, 0x8D, 0x5B, 0x01);  // lea rbx, [rbx+1]
  } else {
    e_.bytes(0x44, 0x3A, 0x44, 0x15, 0x00);  // cmp r8b, [rbp+rdx]
  }
  e_.bytes(0x48, 0x8D, 0x52, 0x01);  // lea rdx, [rdx+1]
  e_.bytes(compare ? 0x75 : 0x74, 0);  // jne / je: found
  uint8_t* found = e_.here();
  e_.bytes(0x48, 0x39, 0xCA);  // cmp rdx, rcx
  e_.bytes(0x72, uint8_t(loop - (e_.here() + 2)));  // jb loop
  found[-1] = uint8_t(e_.here() - found);
  // The flags are those of the last compare made.
  if (compare) {
    e_.bytes(0x8A, 0x44, 0x1D, 0xFF);  // mov al, [rbp+rbx-1]
    e_.bytes(0x3A, 0x44, 0x15, 0xFF);  // cmp al, [rbp+rdx-1]
    e_.bytes(0x48, 0x8D, 0x64, 0x24, 0x08);  // lea rsp, [rsp+8]: the old flags go
  } else {
    e_.bytes(0x44, 0x3A, 0x44, 0x15, 0xFF);  // cmp r8b, [rbp+rdx-1]
  }
  e_.flags_to(RBX);
  // edx: the iterations done.
  e_.bytes(0x41, 0x0F, 0xB7, 0xC7);  // movzx eax, r15w
  e_.bytes(0x03, 0x47, 0x30);        // add eax, [rdi+48]
  e_.bytes(0x29, 0xC2);              // sub edx, eax
  e_.bytes(0x66, 0x41, 0x01, 0xD7);  // add r15w, dx
  if (compare) e_.bytes(0x66, 0x41, 0x01, 0xD6);  // add r14w, dx
  e_.bytes(0x66, 0x41, 0x29, 0xD1);  // sub r9w, dx
  e_.bytes(0x48, 0x8D, 0x76, 0x01);  // lea rsi, [rsi+1]
  e_.bytes(0x48, 0x29, 0xD6);        // sub rsi, rdx
  uint8_t* over = e_.jmp_later();
  for (uint8_t* j : slow) Emitter::patch(j, e_.here());
  return over;
}

void Translator::block_checks(bool word, uint32_t most, std::vector<uint8_t*>& slow) {
  e_.bytes(0x41, 0x0F, 0xB7, 0xC9);  // movzx ecx, r9w: the count
  e_.bytes(0x8D, 0x41, 0xFF);        // lea eax, [rcx-1]
  e_.b(0x3D);                        // cmp eax, most - 1
  e_.d32(most - 1);
  slow.push_back(e_.jcc_later(7));   // ja: none, or too many
  e_.bytes(0x83, 0x7F, 0x68, 0x00);  // cmp dword [rdi+104], 0: DF
  slow.push_back(e_.jcc_later(5));
  e_.bytes(0x48, 0x8B, 0x47, 0x20);  // mov rax, [rdi+32]
  e_.bytes(0x83, 0x38, 0x00);        // cmp dword [rax], 0: attention
  slow.push_back(e_.jcc_later(5));
  e_.bytes(0x8D, 0x41, 0xFF);        // lea eax, [rcx-1]: the iterations after the first
  e_.bytes(0x48, 0x39, 0xF0);        // cmp rax, rsi
  slow.push_back(e_.jcc_later(7));
  if (word) e_.bytes(0x01, 0xC9);  // add ecx, ecx
}

void Translator::block_pointers(const Insn& in, bool source, std::vector<uint8_t*>& slow) {
  if (source) {
    e_.bytes(0x41, 0x0F, 0xB7, 0xC6);  // movzx eax, r14w: SI
    block_within(in.ovr != 0xFF ? in.ovr : uint8_t(DS), slow);
    e_.bytes(0x89, 0x47, 0x6C);  // mov [rdi+108], eax
  }
  e_.bytes(0x41, 0x0F, 0xB7, 0xC7);  // movzx eax, r15w: DI
  block_within(ES, slow);
  e_.bytes(0x89, 0xC2);  // mov edx, eax
}

void Translator::block_within(uint8_t seg, std::vector<uint8_t*>& slow) {
  e_.bytes(0x01, 0xC8);  // add eax, ecx
  e_.b(0x3D);            // cmp eax, 10000h
  e_.d32(0x10000);
  slow.push_back(e_.jcc_later(7));
  e_.bytes(0x03, 0x47, 48 + 4 * seg);  // add eax, [rdi + 48 + 4 seg]
  e_.b(0x3D);                          // cmp eax, 100000h
  e_.d32(0x100000);
  slow.push_back(e_.jcc_later(7));
  e_.bytes(0x29, 0xC8);  // sub eax, ecx
}

// REP MOVSB and MOVSW of at most 256 bytes as the host's own, which copies
// element by element as the 8086 does (a destination just above its
// source repeats a pattern), under the searches' conditions and into
// memory no translated code came from (the 256-byte lines each side of it
// hold none).
uint8_t* Translator::block_move(const Insn& in) {
  const bool word = in.op & 1;
  std::vector<uint8_t*> slow;
  block_checks(word, word ? 128 : 256, slow);
  block_pointers(in, true, slow);
  for (bool last : {false, true}) {
    if (last) {
      e_.bytes(0x8D, 0x44, 0x0A, 0xFF);  // lea eax, [rdx+rcx-1]
    } else {
      e_.bytes(0x89, 0xD0);  // mov eax, edx
    }
    e_.bytes(0xC1, 0xE8, 0x08);              // shr eax, 8
    e_.bytes(0x48, 0x03, 0x87);              // add rax, [rdi+136]: the line's mark
    e_.d32(136);
    e_.bytes(0x80, 0x38, 0x00);  // cmp byte [rax], 0
    slow.push_back(e_.jcc_later(5));
  }
  e_.bytes(0x56, 0x57);              // push rsi; push rdi
  e_.bytes(0x8B, 0x77, 0x6C);        // mov esi, [rdi+108]
  e_.bytes(0x48, 0x01, 0xEE);        // add rsi, rbp
  e_.bytes(0x48, 0x8D, 0x7C, 0x15, 0x00);  // lea rdi, [rbp+rdx]
  if (word) {
    e_.bytes(0xD1, 0xE9);              // shr ecx, 1
    e_.bytes(0x66, 0xF3, 0xA5);        // rep movsw
  } else {
    e_.bytes(0xF3, 0xA4);              // rep movsb
  }
  e_.bytes(0x5F, 0x5E);              // pop rdi; pop rsi
  e_.bytes(0x41, 0x0F, 0xB7, 0xC1);  // movzx eax, r9w: the count
  e_.bytes(0x48, 0x8D, 0x76, 0x01);  // lea rsi, [rsi+1]
  e_.bytes(0x48, 0x29, 0xC6);        // sub rsi, rax
  if (word) e_.bytes(0x01, 0xC0);    // add eax, eax
  e_.bytes(0x66, 0x41, 0x01, 0xC6);  // add r14w, ax
  e_.bytes(0x66, 0x41, 0x01, 0xC7);  // add r15w, ax
  e_.bytes(0x45, 0x31, 0xC9);        // xor r9d, r9d
  uint8_t* over = e_.jmp_later();
  for (uint8_t* j : slow) Emitter::patch(j, e_.here());
  return over;
}
void Translator::operand_to_ecx(const Insn& in, bool word, bool sign) {
  const uint8_t ext = uint8_t((word ? 0xB7 : 0xB6) | (sign ? 0x08 : 0));  // movzx / movsx
  if (in.mem) {
    address(in, word, false);
    e_.bytes(0x0F, ext, 0x4C, 0x0D, 0x00);  // ecx <- [rbp+rcx]
  } else if (word || in.rm() < 4) {
    e_.bytes(0x41, 0x0F, ext, 0xC8 | in.rm());  // ecx <- r8w..r15w or r8b..r11b
  } else {
    e_.mov32(RCX, W(in.rm() - 4));
    e_.bytes(0x0F, ext, 0xCD);  // ecx <- ch
  }
}

void Translator::multiply_divide(const Insn& in) {
  const bool word = in.op & 1;
  const unsigned r = in.reg();
  operand_to_ecx(in, word, r == 7);
  if (r < 6) {
    // The flags: CF and OF from the host (the upper half matters), SF, ZF
    // and PF from the upper half, AF clear.
    e_.mov32(RAX, R8);
    if (word) {
      e_.bytes(0x66, 0xF7, r == 4 ? 0xE1 : 0xE9);  // mul/imul cx
      e_.rr(16, 0x89, RAX, R8);
      e_.rr(16, 0x89, RDX, R10);
    } else {
      e_.bytes(0xF6, r == 4 ? 0xE1 : 0xE9);  // mul/imul cl
      e_.rr(16, 0x89, RAX, R8);
    }
    if (!keep_flags_) {
      host_flags_ = false;
      host_cf_ = true;
      return;
    }
    e_.flags_to(RCX);
    if (word) {
      e_.bytes(0x66, 0x85, 0xD2);  // test dx, dx
    } else {
      e_.bytes(0x84, 0xE4);  // test ah, ah
    }
    e_.flags_to(RBX);
    e_.and32_imm(RBX, ~uint32_t(flags::AF | flags::CF | flags::OF));
    e_.and32_imm(RCX, flags::CF | flags::OF);
    e_.bytes(0x09, 0xCB);  // or ebx, ecx
    host_flags_ = host_cf_ = false;
    return;
  }
  // Division: the flags stay as they were.
  e_.bytes(0x85, 0xC9);  // test ecx, ecx
  leave_before(in, 4);
  if (word && r == 6) {
    e_.rr(16, 0x39, RCX, R10);  // cmp r10w, cx: DX >= divisor overflows
    leave_before(in, 3);
    e_.mov32(RAX, R8);
    e_.mov32(RDX, R10);
    e_.bytes(0x66, 0xF7, 0xF1);  // div cx
    e_.rr(16, 0x89, RAX, R8);
    e_.rr(16, 0x89, RDX, R10);
  } else if (word) {
    // DX:AX / divisor in 64 bits, which cannot overflow; then the 8086's
    // range, -7FFFh..7FFFh (it faults on -8000h).
    e_.mov32(RAX, R10);
    e_.bytes(0xC1, 0xE0, 0x10);        // shl eax, 16
    e_.rr(16, 0x89, R8, RAX);          // mov ax, r8w
    e_.bytes(0x48, 0x63, 0xC0);        // movsxd rax, eax
    e_.bytes(0x48, 0x63, 0xC9);        // movsxd rcx, ecx
    e_.bytes(0x48, 0x99);              // cqo
    e_.bytes(0x48, 0xF7, 0xF9);        // idiv rcx
    e_.bytes(0x8D, 0x88);              // lea ecx, [rax + 7FFFh]
    e_.d32(0x7FFF);
    e_.bytes(0x81, 0xF9);              // cmp ecx, FFFEh
    e_.d32(0xFFFE);
    leave_before(in, 7);               // ja
    e_.rr(16, 0x89, RAX, R8);
    e_.rr(16, 0x89, RDX, R10);
  } else {
    // AX / divisor: AL the quotient (at most FFh, or -7Fh..7Fh), AH the rest.
    if (r == 6) {
      e_.bytes(0x41, 0x0F, 0xB7, 0xC0);  // movzx eax, r8w
      e_.bytes(0x31, 0xD2);              // xor edx, edx
      e_.bytes(0xF7, 0xF1);              // div ecx
      e_.b(0x3D);                        // cmp eax, FFh
      e_.d32(0xFF);
    } else {
      e_.bytes(0x41, 0x0F, 0xBF, 0xC0);  // movsx eax, r8w
      e_.b(0x99);                        // cdq
      e_.bytes(0xF7, 0xF9);              // idiv ecx
      e_.bytes(0x8D, 0x88);              // lea ecx, [rax + 7Fh]
      e_.d32(0x7F);
      e_.bytes(0x81, 0xF9);              // cmp ecx, FEh
      e_.d32(0xFE);
    }
    leave_before(in, 7);  // ja
    e_.bytes(0x0F, 0xB6, 0xC0);  // movzx eax, al
    e_.bytes(0xC1, 0xE2, 0x08);  // shl edx, 8
    e_.bytes(0x09, 0xD0);        // or eax, edx
    e_.rr(16, 0x89, RAX, R8);
  }
  host_flags_ = host_cf_ = false;
}

void Translator::head(const Insn& in) {
  if (in.back_target) {
    e_.bytes(0x48, 0x8B, 0x47, 0x20);  // mov rax, [rdi+32]
    e_.bytes(0x83, 0x38, 0x00);        // cmp dword [rax], 0
    stubs_.push_back({e_.jcc_later(5), in.ip, 0, 0});
  }
  segment_count_ = in.seg_count;
  e_.bytes(0x48, 0x83, 0xEE, in.seg_count);  // sub rsi, count
  stubs_.push_back({e_.jcc_later(2), in.ip, in.seg_count, 0});
  host_flags_ = host_cf_ = false;
}

void Translator::alu_op(unsigned o, int width, unsigned src, unsigned dst) {
  if (o == 2 || o == 3) carry_in();
  e_.rr(width, uint8_t((o << 3) | (width == 8 ? 0 : 1)), src, dst);
  capture(alu_capture(o));
}

void Translator::byte_pair(unsigned dst, unsigned src, unsigned& hd, unsigned& hs) {
  const unsigned wd = dst & 3, ws = src & 3;
  e_.mov32(RAX, W(wd));
  rax_held_ = true;
  hd = dst >= 4 ? 4 : 0;
  if (ws == wd) {
    hs = src >= 4 ? 4 : 0;
  } else {
    e_.mov32(RCX, W(ws));
    hs = src >= 4 ? 5 : 1;
  }
}

Translator::ByteRm Translator::byte_rm(unsigned g) {
  if (g < 4) return {W(g), -1};
  e_.mov32(RAX, W(g - 4));
  rax_held_ = true;
  return {4, int(g - 4)};
}

void Translator::instruction(size_t i) {
  const Insn& in = v_[i];
  keep_flags_ = (flags_written(in) & live_after_[i]) != 0;
  rax_held_ = false;
  const bool word = in.op & 1;
  // Their address checks compare.
  if (in.may_leave()) host_flags_ = host_cf_ = false;
  switch (in.kind) {
    case K::kAluRR: {
      const unsigned o = in.op >> 3;
      if (word) {
        if (o == 2 || o == 3) carry_in();
        e_.rr(16, in.op, W(in.reg()), W(in.rm()));
        capture(alu_capture(o));
        break;
      }
      const bool to_reg = in.op & 2;
      const unsigned dst = to_reg ? in.reg() : in.rm(), src = to_reg ? in.rm() : in.reg();
      unsigned hd, hs;
      byte_pair(dst, src, hd, hs);
      alu_op(o, 8, hs, hd);
      if (o != 7) e_.mov32(W(dst & 3), RAX);
      break;
    }
    case K::kAluAccImm: {
      const unsigned o = in.op >> 3;
      if (o == 2 || o == 3) carry_in();
      if (word) {
        e_.group(16, 0x81, o, R8);
        e_.w16(in.imm);
      } else {
        e_.group(8, 0x80, o, R8);
        e_.b(uint8_t(in.imm));
      }
      capture(alu_capture(o));
      break;
    }
    case K::kAluImm: {
      const unsigned o = in.reg();
      if (o == 2 || o == 3) carry_in();
      if (in.op == 0x81) {
        e_.group(16, 0x81, o, W(in.rm()));
        e_.w16(in.imm);
        capture(alu_capture(o));
      } else if (in.op == 0x83) {
        e_.group(16, 0x83, o, W(in.rm()));
        e_.b(uint8_t(in.imm));
        capture(alu_capture(o));
      } else {
        const ByteRm br = byte_rm(in.rm());
        e_.group(8, 0x80, o, br.code);
        e_.b(uint8_t(in.imm));
        capture(alu_capture(o));
        if (o != 7) write_back(br);
      }
      break;
    }
    case K::kTestRR:
      if (word) {
        e_.rr(16, 0x85, W(in.reg()), W(in.rm()));
      } else {
        unsigned hd, hs;
        byte_pair(in.rm(), in.reg(), hd, hs);
        e_.rr(8, 0x84, hs, hd);
      }
      capture(Capture::kLogic);
      break;
    case K::kTestAccImm:
      if (word) {
        e_.group(16, 0xF7, 0, R8);
        e_.w16(in.imm);
      } else {
        e_.group(8, 0xF6, 0, R8);
        e_.b(uint8_t(in.imm));
      }
      capture(Capture::kLogic);
      break;
    case K::kXchgRR:
      if (word) {
        e_.rr(16, 0x87, W(in.reg()), W(in.rm()));
      } else {
        unsigned hd, hs;
        byte_pair(in.rm(), in.reg(), hd, hs);
        e_.rr(8, 0x86, hs, hd);
        e_.mov32(W(in.rm() & 3), RAX);
        if ((in.reg() & 3) != (in.rm() & 3)) e_.mov32(W(in.reg() & 3), RCX);
      }
      break;
    case K::kMovRR:
      if (word) {
        e_.rr(16, in.op, W(in.reg()), W(in.rm()));
      } else {
        const bool to_reg = in.op & 2;
        const unsigned dst = to_reg ? in.reg() : in.rm(), src = to_reg ? in.rm() : in.reg();
        unsigned hd, hs;
        byte_pair(dst, src, hd, hs);
        e_.rr(8, 0x88, hs, hd);
        e_.mov32(W(dst & 3), RAX);
      }
      break;
    case K::kIncDec16:
      carry_in();
      e_.group(16, 0xFF, in.op >= 0x48 ? 1 : 0, W(in.op));
      capture(Capture::kAll);
      break;
    case K::kNop: break;
    case K::kXchgAx: e_.rr(16, 0x87, W(in.op), R8); break;
    case K::kCbw: e_.bytes(0x66, 0x45, 0x0F, 0xBE, 0xC0); break;  // movsx r8w, r8b
    case K::kCwd:
      e_.mov32(RAX, R8);
      e_.bytes(0x66, 0x99);           // cwd
      e_.rr(16, 0x89, RDX, R10);      // mov r10w, dx
      break;
    case K::kMovImm8: {
      const unsigned g = in.op & 7;
      if (g < 4) {
        e_.bytes(0x41, 0xB0 | g, uint8_t(in.imm));
      } else {
        e_.mov32(RAX, W(g - 4));
        e_.bytes(0xB4, uint8_t(in.imm));  // mov ah, imm8
        e_.mov32(W(g - 4), RAX);
      }
      break;
    }
    case K::kMovImm16:
      e_.bytes(0x66, 0x41, 0xB8 | (in.op & 7));
      e_.w16(in.imm);
      break;
    case K::kShift1: {
      const unsigned r = in.reg();
      if (r == 2 || r == 3) carry_in();
      // SHL by one is done as the addition the interpreter records it as
      // (which fixes AF); the shifts right clear AF; the rotates set only
      // CF and OF.
      const Capture c = r == 4 ? Capture::kAll : r >= 5 ? Capture::kShiftRight : Capture::kCarryOverflow;
      if (word) {
        if (r == 4) {
          e_.rr(16, 0x01, W(in.rm()), W(in.rm()));
        } else {
          e_.group(16, 0xD1, r, W(in.rm()));
        }
        capture(c);
      } else {
        const ByteRm br = byte_rm(in.rm());
        if (r == 4) {
          e_.rr(8, 0x00, br.code, br.code);
        } else {
          e_.group(8, 0xD0, r, br.code);
        }
        capture(c);
        write_back(br);
      }
      break;
    }
    case K::kGrp3: {
      const unsigned r = in.reg();
      if (word) {
        e_.group(16, 0xF7, r, W(in.rm()));
        if (r < 2) e_.w16(in.imm);
        if (r != 2) capture(r == 3 ? Capture::kAll : Capture::kLogic);
      } else {
        const ByteRm br = byte_rm(in.rm());
        e_.group(8, 0xF6, r, br.code);
        if (r < 2) e_.b(uint8_t(in.imm));
        if (r != 2) capture(r == 3 ? Capture::kAll : Capture::kLogic);
        if (r >= 2) write_back(br);
      }
      break;
    }
    case K::kIncDecRM:
      carry_in();
      if (word) {
        e_.group(16, 0xFF, in.reg(), W(in.rm()));
        capture(Capture::kAll);
      } else {
        const ByteRm br = byte_rm(in.rm());
        e_.group(8, 0xFE, in.reg(), br.code);
        capture(Capture::kAll);
        write_back(br);
      }
      break;
    case K::kFlagOp:
      if (in.op == 0xF5) e_.bytes(0x83, 0xF3, 0x01);  // xor ebx, 1
      if (in.op == 0xF8) e_.bytes(0x83, 0xE3, 0xFE);  // and ebx, ~1
      if (in.op == 0xF9) e_.bytes(0x83, 0xCB, 0x01);  // or ebx, 1
      host_flags_ = host_cf_ = false;
      break;
    case K::kJcc: {
      const unsigned cc = in.op & 15;
      if (!in.head && host_flags_) {
        branch_to(e_.jcc_later(cc), in);
        break;
      }
      // From the guest flags in ebx: the condition holds for an even code
      // when the tested bits are not all clear.
      switch (cc >> 1) {
        case 0: e_.bytes(0xF7, 0xC3); e_.d32(flags::OF); break;  // test ebx, OF
        case 1: e_.bytes(0xF6, 0xC3, flags::CF); break;           // test bl, ...
        case 2: e_.bytes(0xF6, 0xC3, flags::ZF); break;
        case 3: e_.bytes(0xF6, 0xC3, flags::CF | flags::ZF); break;
        case 4: e_.bytes(0xF6, 0xC3, flags::SF); break;
        case 5: e_.bytes(0xF6, 0xC3, flags::PF); break;
        default:
          // bit 7 of (f >> 4) ^ f is SF ^ OF; bit 6 is ZF (bit 10 of ebx,
          // DF, is always clear here).
          e_.bytes(0x89, 0xD8, 0xC1, 0xE8, 0x04, 0x31, 0xD8);  // mov eax, ebx; shr eax, 4; xor eax, ebx
          e_.bytes(0xA8, (cc >> 1) == 6 ? 0x80 : 0xC0);        // test al, ...
          break;
      }
      branch_to(e_.jcc_later((cc & 1) ? 4 : 5), in);
      break;
    }
    case K::kLoop: {
      // The count goes down without touching the guest flags (they are in ebx).
      e_.group(16, 0x83, 5, R9);  // sub r9w, 1
      e_.b(1);
      if (in.op == 0xE2) {
        branch_to(e_.jcc_later(5), in);
        break;
      }
      uint8_t* skip = e_.jcc_later(4);
      e_.bytes(0xF6, 0xC3, flags::ZF);
      branch_to(e_.jcc_later(in.op == 0xE1 ? 5 : 4), in);
      Emitter::patch(skip, e_.here());
      break;
    }
    case K::kJcxz:
      e_.rr(16, 0x85, R9, R9);  // test r9w, r9w
      branch_to(e_.jcc_later(4), in);
      break;
    case K::kJmp: branch_to(e_.jmp_later(), in); break;
    case K::kPush: case K::kPop: case K::kCall: case K::kRet: stack_instruction(in); break;
    case K::kCallFar: case K::kRetFar: case K::kJmpFar: case K::kCallFarInd: case K::kJmpFarInd:
      far_instruction(in);
      break;
    case K::kPushSeg: case K::kPopSeg: case K::kMovToSeg: case K::kMovFromSeg: case K::kPopMem:
      segment_instruction(in);
      break;
    case K::kDirection:
      e_.bytes(0xC7, 0x47, 0x68);  // mov dword [rdi+104], DF or 0
      e_.d32(in.op == 0xFD ? flags::DF : 0);
      break;
    case K::kString: string_instruction(in); break;
    case K::kSahf:
      // SF ZF AF PF CF from AH; OF stays.
      e_.mov32(RAX, R8);
      e_.bytes(0xC1, 0xE8, 0x08);  // shr eax, 8
      e_.and32_imm(RAX, 0xD5);
      e_.and32_imm(RBX, ~uint32_t(0xD5));
      e_.bytes(0x09, 0xC3);  // or ebx, eax
      host_flags_ = host_cf_ = false;
      break;
    case K::kLahf:
      e_.mov32(RAX, R8);
      e_.bytes(0x88, 0xDC, 0x80, 0xCC, 0x02);  // mov ah, bl; or ah, 2 (bit 1 reads as one)
      e_.mov32(R8, RAX);
      break;
    case K::kXchgMem: {
      address(in, word, true);
      const unsigned reg = word ? W(in.reg()) : byte_reg(in.reg());
      mem(word ? 16 : 8, in.op, reg);
      if (!word && in.reg() >= 4) e_.mov32(W(in.reg() - 4), RAX);
      break;
    }
    case K::kLoadFar:
      // Both words read before the register is written.
      far_pointer(in);
      e_.bytes(0x0F, 0xB7, 0x57, 0x6E);  // movzx edx, word [rdi+110]
      e_.bytes(0x66, 0x44, 0x8B, 0x47 | ((in.reg() & 7) << 3), 0x6C);  // mov r8w.., [rdi+108]
      load_segment(in.op == 0xC4 ? 96 + 2 * ES : 96 + 2 * DS);
      break;
    case K::kMulDiv: multiply_divide(in); break;
    case K::kFpu: fpu_instruction(i); break;
    case K::kCallInd: case K::kJmpInd: indirect(in); break;
    default: memory_instruction(in); break;
  }
  if (in.branch()) host_flags_ = host_cf_ = false;
}

void Translator::emit(uint16_t end_ip, uint8_t end_kind, const uint8_t* exit, const uint8_t* bytes,
                      uint64_t* verified) {
  exit_ = exit;
  // Way in (every way: from the run loop, other regions and returns): the
  // code bytes against the copy the region was made from, unless they
  // matched already since the run loop last went into host code; eight at
  // a time, the last window overlapping, a region shorter than eight bytes
  // masked to its own. Then the attention word.
  const uint16_t ip0 = v_[0].ip;
  e_.bytes(0x48, 0x8B, 0x57, 0x78);  // mov rdx, [rdi+120]: the epoch
  e_.bytes(0x48, 0xB9);              // mov rcx, the block's last match
  const uint64_t cell = uint64_t(reinterpret_cast<uintptr_t>(verified));
  e_.d32(uint32_t(cell));
  e_.d32(uint32_t(cell >> 32));
  e_.bytes(0x48, 0x39, 0x11);  // cmp [rcx], rdx
  uint8_t* matched = e_.jcc_later(4);
  const uint32_t checked = std::max<uint32_t>(len_, 8);
  std::vector<std::pair<uint8_t*, uint32_t>> data_refs;
  for (uint32_t off = 0;; off += 8) {
    const uint32_t at = std::min(off, checked - 8);
    e_.bytes(0x48, 0x8B, 0x85);  // mov rax, [rbp + linear]
    e_.d32(lo_ + at);
    if (len_ < 8) {
      e_.bytes(0x48, 0x33, 0x05);  // xor rax, [rip + copy]
      data_refs.push_back({e_.rel32(), at});
      e_.bytes(0x48, 0xC1, 0xE0, uint8_t(64 - 8 * len_));  // shl rax, the bytes past the region
    } else {
      e_.bytes(0x48, 0x3B, 0x05);  // cmp rax, [rip + copy]
      data_refs.push_back({e_.rel32(), at});
    }
    stubs_.push_back({e_.jcc_later(5), ip0, 0, jit::kStale});
    if (at + 8 >= checked) break;
  }
  e_.bytes(0x48, 0x89, 0x11);  // mov [rcx], rdx
  Emitter::patch(matched, e_.here());
  e_.bytes(0x48, 0x8B, 0x47, 0x20);  // mov rax, [rdi+32]
  e_.bytes(0x83, 0x38, 0x00);        // cmp dword [rax], 0
  stubs_.push_back({e_.jcc_later(5), ip0, 0, jit::kLeft});
  // Flags live after each instruction: all at the end of a segment (its
  // exits and the next head see them), and before anything that may leave.
  live_after_.assign(v_.size(), kAll6);
  uint16_t live = kAll6;
  for (size_t i = v_.size(); i-- > 0;) {
    if (i + 1 == v_.size() || v_[i + 1].head) live = kAll6;
    live_after_[i] = live;
    live = v_[i].may_leave() ? kAll6 : uint16_t((live & ~flags_written(v_[i])) | flags_read(v_[i]));
  }
  for (size_t i = 0; i < v_.size(); ++i) {
    labels_[i] = e_.here();
    if (v_[i].head) head(v_[i]);
    instruction(i);
  }
  if (!v_.back().ends_region()) stubs_.push_back({e_.jmp_later(), end_ip, 0, end_kind, end_kind == jit::kLeft});
  for (const auto& [at, index] : fixups_) Emitter::patch(at, labels_[index]);
  for (const Stub& s : stubs_) {
    Emitter::patch(s.ref, e_.here());
    e_.adjust_rsi(s.adj);
    e_.b(0xB8);  // mov eax, exit word
    e_.d32(s.ip | (uint32_t(s.kind) << 16));
    if (s.chain) {
      e_.bytes(0x48, 0x8D, 0x15, 0, 0, 0, 0);  // lea rdx, [rip]: the jump that follows
    } else {
      e_.bytes(0x31, 0xD2);  // xor edx, edx
    }
    e_.jmp(exit);
  }
  uint8_t* copy = e_.here();
  for (uint32_t i = 0; i < checked; ++i) e_.b(bytes[i]);
  for (const auto& [ref, at] : data_refs) Emitter::patch(ref, copy + at);
  // The far calls' return cells: CS:IP, then the region's code (null until known).
  while (reinterpret_cast<uintptr_t>(e_.here()) % 8) e_.b(0);
  for (const auto& [ref, key] : far_cells_) {
    const uint64_t at = uint64_t(reinterpret_cast<uintptr_t>(e_.here()));
    std::memcpy(ref, &at, 8);
    e_.d32(key);
    e_.d32(0);
    e_.d32(0);
    e_.d32(0);
  }
}

}  // namespace

int32_t Recompiler::translate(uint16_t cs, uint16_t ip0) {
  const uint8_t* seg = cpu_.ram_ + (uint32_t(cs) << 4);
  std::vector<Insn> v;
  uint16_t ip = ip0;
  uint8_t end_kind = 0;
  while (v.size() < options_.max_instructions) {
    Insn in;
    // An instruction must not run past the end of the segment.
    if (ip > 0xFFF0) break;
    // Without a coprocessor the escapes do nothing, which the interpreter does.
    if (!decode(seg, ip, in) || (in.kind == K::kFpu && !cpu_.coprocessor_)) {
      end_kind = 1;
      break;
    }
    v.push_back(in);
    ip = uint16_t(ip + in.len);
    if (in.ends_region()) break;
  }
  // A short region pays when it ends in a jump, which goes on in host code.
  if (v.empty() || (v.size() < options_.min_instructions && !v.back().ends_region())) {
#ifdef KVN_JIT_STATS
    ++stats_.failures[jit::stat_key(seg, ip)];
#endif
    return kFailed;
  }
#ifdef KVN_JIT_STATS
  if (end_kind) ++stats_.region_ends[jit::stat_key(seg, ip)];
#endif
  // Branches into the region, and where segments start.
  v[0].head = true;
  for (size_t i = 0; i < v.size(); ++i) {
    if (!v[i].branch()) continue;
    if (i + 1 < v.size()) v[i + 1].head = true;
    for (size_t j = 0; j < v.size(); ++j) {
      if (v[j].ip != v[i].target) continue;
      v[i].target_index = int(j);
      v[j].head = true;
      if (j <= i) v[j].back_target = true;
    }
  }
  for (size_t i = 0; i < v.size();) {
    size_t j = i + 1;
    while (j < v.size() && !v[j].head) ++j;
    v[i].seg_count = uint8_t(j - i);
    for (size_t k = i; k < j; ++k) v[k].pos = uint8_t(k - i);
    i = j;
  }

  // Room for the longest forms: calls out, far jumps with their lookup.
  size_t need = 256;
  for (const Insn& i : v) {
    need += 110;
    if (i.kind == K::kFpu) need += jit::kFpuCodeBytes;
    if (i.kind == K::kString || (i.kind >= K::kCallFar && i.kind <= K::kRetFar) || i.kind >= K::kJmpFar) need += 330;
  }
  if (size_t(buffer_->base + buffer_->size - buffer_->free) < need || blocks_.size() >= kMaxBlocks) flush();
  Emitter e(buffer_->free, buffer_->base + buffer_->size);
  static_assert(offsetof(Entry, key) == 0 && offsetof(Entry, code) == 16 && sizeof(Entry) == 24);
  const Calls calls{uint64_t(reinterpret_cast<uintptr_t>(this)),
                    uint64_t(reinterpret_cast<uintptr_t>(&Recompiler::string_instruction)),
                    uint64_t(reinterpret_cast<uintptr_t>(cpu_.r_.w))};
  Translator t(e, v, cs, (uint32_t(cs) << 4) + ip0, uint32_t(ip - ip0), cpu_.fpu(), calls);
  const uint8_t* code = e.here();
  uint64_t* verified = &verified_[blocks_.size()];
  *verified = 0;  // compared at the first way in
  t.emit(ip, end_kind, buffer_->exit, seg + ip0, verified);
  buffer_->free = e.here();

  Block bl;
  bl.linear = (uint32_t(cs) << 4) + ip0;
  bl.bytes.assign(seg + ip0, seg + ip);
  std::memset(code_map_.get() + bl.linear, 1, bl.bytes.size());
  for (uint32_t a = bl.linear >> 8; a <= (bl.linear + uint32_t(bl.bytes.size()) - 1) >> 8; ++a) code_lines_[a] = 1;
  bl.code = code;
  if (perf_map_)
    std::fprintf(perf_map_.get(), "%lx %lx kvn_%04X_%04X\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(code)),
                 static_cast<unsigned long>(e.here() - code), unsigned(cs), unsigned(ip0));
  blocks_.push_back(std::move(bl));
  ++translations_;
  return int32_t(blocks_.size() - 1);
}

}  // namespace kvn

#endif  // KVN_RECOMPILER
