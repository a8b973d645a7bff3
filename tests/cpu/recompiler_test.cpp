// Translated code against the interpreter: the same program on two
// processors, one translating everything it can at once and one only
// interpreting, must leave the same registers, flags, memory, counts and
// stops after every slice of budget. Random instruction streams, every
// processor test vector, code that rewrites itself and budgets that cut
// loops anywhere.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pc/cpu/cpu.h"
#include "pc/memory.h"
#include "tests/cpu/json_reader.h"

namespace kvn {
namespace {

constexpr uint16_t kCode = 0x1000, kData = 0x2000, kStack = 0x3000, kHandler = 0x4000;

// Translate at the first arrival, regions as short as one instruction.
RecompilerOptions eager(unsigned max_instructions = 64) {
  RecompilerOptions o;
  o.hot = 1;
  o.min_instructions = 1;
  o.max_instructions = max_instructions;
  return o;
}

struct Side {
  explicit Side(bool translate, const RecompilerOptions& o) : mem(std::make_unique<Memory>()), cpu(*mem) {
    RecompilerOptions opts = o;
    opts.enabled = translate;
    cpu.set_recompiler(opts);
  }
  std::unique_ptr<Memory> mem;
  Cpu cpu;
};

std::string state_of(Cpu& c) {
  std::ostringstream s;
  s << std::hex;
  for (int r = 0; r < 8; ++r) s << c.reg(Reg16(r)) << ' ';
  for (int r = 0; r < 4; ++r) s << c.sreg(SegReg(r)) << ' ';
  s << "ip " << c.ip() << " fl " << c.flags() << " n " << std::dec << c.executed() << (c.halted() ? " halted" : "");
  return s.str();
}

class Twins {
 public:
  explicit Twins(const RecompilerOptions& o = eager()) : plain_(false, o), fast_(true, o) {
    if (!Recompiler::available()) return;
    for (Side* s : {&plain_, &fast_}) {
      Cpu& c = s->cpu;
      for (int v = 0; v < 256; ++v) {
        s->mem->write16(uint32_t(v) * 4, 0);
        s->mem->write16(uint32_t(v) * 4 + 2, kHandler);
      }
      s->mem->write8(kHandler, 0, 0xCF);  // every interrupt: iret
      c.set_sreg(CS, kCode);
      c.set_ip(0);
      c.set_sreg(DS, kData);
      c.set_sreg(ES, kData);
      c.set_sreg(SS, kStack);
      c.set_reg(SP, 0x1000);
    }
  }
  template <class F>
  void both(F f) {
    f(plain_.cpu, *plain_.mem);
    f(fast_.cpu, *fast_.mem);
  }
  void load(const std::vector<uint8_t>& code, uint16_t seg = kCode, uint16_t off = 0) {
    both([&](Cpu&, Memory& m) {
      for (size_t i = 0; i < code.size(); ++i) m.write8(seg, uint16_t(off + i), code[i]);
    });
  }
  // Runs one slice on each; false (with a message) when they differ.
  ::testing::AssertionResult run(uint64_t budget) {
    const StopReason a = plain_.cpu.run(budget), b = fast_.cpu.run(budget);
    const std::string sa = state_of(plain_.cpu), sb = state_of(fast_.cpu);
    if (a != b || sa != sb) {
      return ::testing::AssertionFailure() << "after run(" << budget << "): interpreter " << sa << " stop "
                                           << int(a) << "; translated " << sb << " stop " << int(b);
    }
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult same_memory() {
    if (std::memcmp(plain_.mem->data(), fast_.mem->data(), Memory::kSize) == 0) return ::testing::AssertionSuccess();
    for (uint32_t a = 0;; ++a) {
      if (plain_.mem->read8(a) != fast_.mem->read8(a))
        return ::testing::AssertionFailure() << "memory differs at " << std::hex << a;
    }
  }
  const Recompiler& recompiler() { return *fast_.cpu.recompiler(); }
  Cpu& fast() { return fast_.cpu; }

 private:
  Side plain_, fast_;
};

#define SKIP_WITHOUT_RECOMPILER()                                              \
  if (!Recompiler::available()) GTEST_SKIP() << "this host has no recompiler"

// ---- random instruction streams ------------------------------------------

// One instruction; branches get their displacement once the stream is laid out.
struct Piece {
  std::vector<uint8_t> bytes;
  // 1: rel8 in the last byte, 2 and 3: rel16 in the last two, 4: an
  // offset in bytes 1 and 2 (far call or jump), 5: the address of a far
  // pointer in the last two (call or jump through memory)
  int branch = 0;
};

Piece random_piece(std::mt19937& g) {
  auto r = [&](unsigned n) { return unsigned(g() % n); };
  auto rm = [&] { return uint8_t(0xC0 | r(64)); };
  switch (r(34)) {
    case 0: case 1: case 2: case 3: return {{uint8_t((r(8) << 3) | r(4)), rm()}};
    case 4: return {{uint8_t((r(8) << 3) | 4), uint8_t(r(256))}};
    case 5: return {{uint8_t((r(8) << 3) | 5), uint8_t(r(256)), uint8_t(r(256))}};
    case 6: return {{uint8_t(0x80 + r(4)), rm(), uint8_t(r(256)), uint8_t(r(256))}};
    case 7: return {{uint8_t(0x84 + r(8)), rm()}};
    case 8: case 9: return {{uint8_t(0x40 + r(16))}};
    case 10: return {{uint8_t(0x90 + r(10))}};
    case 11: return {{uint8_t(0xA8 + r(2)), uint8_t(r(256)), uint8_t(r(256))}};
    case 12: return {{uint8_t(0xB0 + r(16)), uint8_t(r(256)), uint8_t(r(256))}};
    case 13: case 14: return {{uint8_t(0xD0 + r(2)), rm()}};
    case 15: return {{uint8_t(0xF6 + r(2)), uint8_t(0xC0 | r(32)), uint8_t(r(256)), uint8_t(r(256))}};
    case 16: return {{uint8_t(0xF6 + r(2)), uint8_t(0xE0 | r(32))}};  // MUL IMUL DIV IDIV
    case 17: return {{uint8_t(0xFE + r(2)), uint8_t(0xC0 | r(16))}};
    case 18: return {{uint8_t(std::vector<uint8_t>{0xF5, 0xF8, 0xF9, 0xFC, 0xFD, 0x9E, 0x9F, 0x27}[r(8)])}};
    case 19: case 20: case 21: return {{uint8_t(0x70 + r(16)), 0}, 1};
    case 22: return {{uint8_t(0xE0 + r(4)), 0}, 1};
    case 23: return r(2) ? Piece{{0xEB, 0}, 1} : Piece{{0xE9, 0, 0}, 2};
    // Memory operands through BX, SI, DI and BP, some into the code itself.
    case 24: return {{uint8_t(0x88 + r(4)), uint8_t(0x40 | r(64)), uint8_t(r(256))}};
    case 25: return {{uint8_t((r(8) << 3) | r(4)), uint8_t(0x40 | r(64)), uint8_t(r(256))}};
    case 26: return {{uint8_t(0x50 + r(16))}};
    case 27: return {{uint8_t(std::vector<uint8_t>{0x9C, 0x9D, 0x06, 0x1E}[r(4)])}};
    case 28:
      switch (r(7)) {
        case 0: return {{0xE8, 0, 0}, 2};
        case 1: return {{0xC3}};
        case 2: return {{0x9A, 0, 0, uint8_t(kCode), uint8_t(kCode >> 8)}, 4};
        case 3: return {{0xCB}};
        case 4: return {{0xFF, uint8_t((r(2) ? 0xE0 : 0xD0) | r(8))}};  // call/jmp through a register
        default: return {{uint8_t(0xD2 + r(2)), rm()}};  // shifts by CL
      }
    // Segment registers: through the stack, moves to and from them, LES
    // and LDS, POP into memory.
    case 29:
      switch (r(6)) {
        case 0: return {{uint8_t(0x06 + 8 * r(4)), uint8_t(0x07 + 0x18 * r(2))}};  // push any; pop es/ds
        case 1: return {{0x8C, uint8_t(0xC0 | r(32))}};
        case 2: return {{0x8E, uint8_t(0xC0 | (r(2) ? 0x18 : 0) | r(8))}};
        case 3:  // the register forms take the address of the last memory operand
          return r(3) ? Piece{{uint8_t(0xC4 + r(2)), uint8_t(0x40 | r(64)), uint8_t(r(256))}}
                      : Piece{{uint8_t(0xC4 + r(2)), uint8_t(0xC0 | r(64))}};
        case 4: return {{0x8F, uint8_t(0x40 | r(8)), uint8_t(r(256))}};
        default: return {{uint8_t(0x86 + r(2)), uint8_t(0x40 | r(64)), uint8_t(r(256))}};
      }
    // String instructions, repeated or not, with a count that is often small.
    case 30: case 31: {
      static const uint8_t kOps[] = {0xA4, 0xA5, 0xA6, 0xA7, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF};
      Piece p;
      if (r(2)) p.bytes = {0xB9, uint8_t(r(40)), 0};  // mov cx, n
      if (r(4) == 0) p.bytes.push_back(uint8_t(0x26 + 8 * r(4)));
      if (r(4)) p.bytes.push_back(uint8_t(0xF2 + r(2)));
      p.bytes.push_back(kOps[r(10)]);
      return p;
    }
    // Far jumps, and far calls and jumps through memory.
    case 32:
      switch (r(3)) {
        case 0: return {{0xEA, 0, 0, uint8_t(kCode), uint8_t(kCode >> 8)}, 4};
        default: return {{0x2E, 0xFF, uint8_t(r(2) ? 0x1E : 0x2E), 0, 0}, 5};
      }
    default:  // set TF: pushf; pop ax; or ah, 1; push ax; popf
      if (r(8) == 0) return {{0x9C, 0x58, 0x80, 0xCC, 0x01, 0x50, 0x9D}};
      return {{uint8_t(0xB0 + r(16)), uint8_t(r(256)), uint8_t(r(256))}};
  }
}

// Pieces laid out from offset 0, branches aimed at piece boundaries near
// them, a jump back to the start at the end.
std::vector<uint8_t> random_code(std::mt19937& g, size_t count) {
  std::vector<Piece> pieces;
  for (size_t i = 0; i < count; ++i) {
    Piece p = random_piece(g);
    // Byte-immediate forms were given two bytes: cut what the opcode does not take.
    const uint8_t op = p.bytes[0];
    if (op < 0x40 && (op & 7) == 4) p.bytes.resize(2);
    if ((op >= 0xB0 && op <= 0xB7) || op == 0xA8) p.bytes.resize(2);
    if (op == 0x80 || op == 0x82 || op == 0x83) p.bytes.resize(3);
    if ((op == 0xF6 || op == 0xF7) && p.bytes.size() > 2) {
      const unsigned reg = (p.bytes[1] >> 3) & 7;
      p.bytes.resize(reg >= 2 ? 2 : op == 0xF6 ? 3 : 4);
    }
    pieces.push_back(p);
  }
  pieces.push_back({{0xE9, 0, 0}, 3});  // back to the start
  std::vector<size_t> at;
  size_t size = 0;
  for (const Piece& p : pieces) {
    at.push_back(size);
    size += p.bytes.size();
  }
  std::vector<uint8_t> code, pointers;  // the far pointers follow the code
  for (size_t i = 0; i < pieces.size(); ++i) {
    Piece p = pieces[i];
    const size_t end = at[i] + p.bytes.size();
    if (p.branch) {
      size_t target = p.branch == 3 ? 0 : at[std::min(pieces.size() - 1, size_t(std::max<long>(0, long(i) + long(g() % 13) - 8)))];
      const long d = long(target) - long(end);
      if (p.branch == 5) {
        const size_t cell = size + pointers.size();
        p.bytes[3] = uint8_t(cell);
        p.bytes[4] = uint8_t(cell >> 8);
        pointers.insert(pointers.end(), {uint8_t(target), uint8_t(target >> 8), uint8_t(kCode), uint8_t(kCode >> 8)});
      } else if (p.branch == 4) {
        p.bytes[1] = uint8_t(target);
        p.bytes[2] = uint8_t(target >> 8);
      } else if (p.branch == 1) {
        p.bytes.back() = uint8_t(int8_t(std::max(-128L, std::min(127L, d))));
      } else {
        p.bytes[p.bytes.size() - 2] = uint8_t(d);
        p.bytes.back() = uint8_t(uint16_t(d) >> 8);
      }
    }
    code.insert(code.end(), p.bytes.begin(), p.bytes.end());
  }
  code.insert(code.end(), pointers.begin(), pointers.end());
  return code;
}

TEST(Recompiler, RandomStreamsMatchTheInterpreterSliceBySlice) {
  SKIP_WITHOUT_RECOMPILER();
  uint64_t executed = 0, translated = 0;
  for (unsigned seed = 1; seed <= 300; ++seed) {
    std::mt19937 g(seed);
    Twins t;
    const std::vector<uint8_t> code = random_code(g, 10 + g() % 50);
    t.load(code);
    const bool self = g() % 3 == 0;  // data segment on the code: stores rewrite it
    uint16_t regs[8];
    for (uint16_t& v : regs) v = uint16_t(g());
    regs[SP] = uint16_t(0x800 + (g() % 0x400) * 2);
    if (self) {  // addresses that land in the code
      for (Reg16 r : {BX, BP, SI, DI}) regs[r] = uint16_t(g() % 0x80);
    }
    const uint16_t fl = uint16_t((g() & 0x0CD5) | flags::IF);
    t.both([&](Cpu& c, Memory&) {
      for (int r = 0; r < 8; ++r) c.set_reg(Reg16(r), regs[r]);
      if (self) c.set_sreg(DS, kCode);
      c.set_flags(fl);
    });
    for (int slice = 0; slice < 60; ++slice) {
      if (g() % 8 == 0) t.both([](Cpu& c, Memory&) { c.request_interrupt(0x08); });
      ASSERT_TRUE(t.run(1 + g() % 80)) << "seed " << seed << " slice " << slice;
    }
    ASSERT_TRUE(t.same_memory()) << "seed " << seed;
    executed += t.fast().executed();
    translated += t.recompiler().translated_instructions();
  }
  // The streams are meant to exercise translated code, not only the interpreter.
  EXPECT_GT(translated * 4, executed) << translated << " of " << executed;
}

// ---- the processor vectors -------------------------------------------------

const std::string kVectors = std::string(KVN_SHARED_DIR) + "/cpu-tests/8086";

void set_by_name(Cpu& c, const std::string& n, uint16_t v) {
  static const char* const kNames[] = {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"};
  static const char* const kSegs[] = {"es", "cs", "ss", "ds"};
  for (int i = 0; i < 8; ++i)
    if (n == kNames[i]) c.set_reg(Reg16(i), v);
  for (int i = 0; i < 4; ++i)
    if (n == kSegs[i]) c.set_sreg(SegReg(i), v);
  if (n == "ip") c.set_ip(v);
  if (n == "flags") c.set_flags(v);
}

// Every vector of the opcodes the translator knows, as a region of that one
// instruction, against the interpreter: all flags compared, the undefined
// ones included (the interpreter's choice is the rule).
TEST(Recompiler, EveryVectorMatchesTheInterpreter) {
  SKIP_WITHOUT_RECOMPILER();
  const char* const kFiles[] = {
      "00", "01", "02", "03", "04", "05", "08", "09", "0A", "0B", "0C", "0D", "10", "11", "12", "13",
      "14", "15", "18", "19", "1A", "1B", "1C", "1D", "20", "21", "22", "23", "24", "25", "28", "29",
      "2A", "2B", "2C", "2D", "30", "31", "32", "33", "34", "35", "38", "39", "3A", "3B", "3C", "3D",
      "40", "41", "42", "43", "44", "45", "46", "47", "48", "49", "4A", "4B", "4C", "4D", "4E", "4F",
      "70", "71", "72", "73", "74", "75", "76", "77", "78", "79", "7A", "7B", "7C", "7D", "7E", "7F",
      "80.0", "80.1", "80.2", "80.3", "80.4", "80.5", "80.6", "80.7", "81.0", "81.1", "81.2", "81.3",
      "81.4", "81.5", "81.6", "81.7", "83.0", "83.1", "83.2", "83.3", "83.4", "83.5", "83.6", "83.7",
      "84", "85", "86", "87", "88", "89", "8A", "8B", "90", "91", "92", "93", "94", "95", "96", "97",
      "98", "99", "A8", "A9", "B0", "B1", "B2", "B3", "B4", "B5", "B6", "B7", "B8", "B9", "BA", "BB",
      "BC", "BD", "BE", "BF", "D0.0", "D0.1", "D0.2", "D0.3", "D0.4", "D0.5", "D0.7", "D1.0", "D1.1",
      "D1.2", "D1.3", "D1.4", "D1.5", "D1.7", "E0", "E1", "E2", "E3", "E9", "EB", "F5", "F6.0", "F6.2",
      "F6.3", "F6.4", "F6.5", "F6.6", "F6.7", "F7.0", "F7.2", "F7.3", "F7.4", "F7.5", "F7.6", "F7.7",
      "F8", "F9", "FE.0", "FE.1", "FF.0", "FF.1", "50", "53", "54", "58", "5C", "C3", "CB", "9A", "E8",
      "8D", "A0", "A1", "A2", "A3", "C6", "C7", "FF.2", "FF.4",
      // Segment registers, far transfers, flags through AH, strings.
      "06", "07", "0E", "16", "1E", "1F", "8C", "8E", "8F", "C4", "C5", "EA", "FF.3", "FF.5", "C8", "C9",
      "CA", "9E", "9F", "FC", "FD", "A4", "A5", "A6", "A7", "AA", "AB", "AC", "AD", "AE", "AF"};
  uint64_t translated = 0, vectors = 0;
  for (const char* stem : kFiles) {
    std::string text, error;
    if (!test::read_gzip_file(kVectors + "/" + stem + ".json.gz", text)) continue;
    test::Json tests;
    ASSERT_TRUE(test::parse_json(text, tests, error)) << stem << ": " << error;
    Twins t(eager(1));
    for (size_t i = 0; i < tests.items.size(); ++i) {
      const test::Json& v = tests.items[i];
      const test::Json& init = *v.find("initial");
      std::vector<uint32_t> cells;
      t.both([&](Cpu& c, Memory& m) {
        for (const auto& [name, value] : init.find("regs")->fields) set_by_name(c, name, uint16_t(value.as_int()));
        for (const auto& cell : init.find("ram")->items) m.write8(uint32_t(cell.items[0].as_int()), uint8_t(cell.items[1].as_int()));
      });
      // The vectors' random flags often hold TF, which keeps translated
      // code out (the trap needs the interpreter): cleared on both sides.
      t.both([](Cpu& c, Memory&) { c.set_flags(c.flags() & ~flags::TF); });
      for (const auto& cell : init.find("ram")->items) cells.push_back(uint32_t(cell.items[0].as_int()));
      for (const auto& cell : v.find("final")->find("ram")->items) cells.push_back(uint32_t(cell.items[0].as_int()));
      const uint64_t before = t.recompiler().translated_instructions();
      ASSERT_TRUE(t.run(1)) << stem << " #" << i;
      translated += t.recompiler().translated_instructions() - before;
      ++vectors;
      std::vector<uint8_t> a, b;
      t.both([&](Cpu&, Memory& m) {
        auto& out = a.size() < cells.size() ? a : b;
        for (uint32_t c : cells) out.push_back(m.read8(c));
      });
      ASSERT_EQ(a, b) << stem << " #" << i << " memory";
    }
  }
  // Memory forms of the ALU opcodes are most of their vectors.
  EXPECT_GT(translated * 4, vectors) << "only " << translated << " of " << vectors << " vectors were translated";
}

// ---- fixtures ----------------------------------------------------------------

// A loop whose first instruction's immediate is rewritten by an instruction
// the translator leaves to the interpreter (a memory increment through CS):
// each round must see the new immediate.
TEST(Recompiler, RewrittenCodeIsTranslatedAgain) {
  SKIP_WITHOUT_RECOMPILER();
  Twins t;
  t.load({
      0xB9, 0x32, 0x00,              //    mov cx, 50
      0xB8, 0x01, 0x00,              // l: mov ax, 1       (immediate rewritten)
      0x01, 0xC3,                    //    add bx, ax
      0x2E, 0xFF, 0x06, 0x04, 0x00,  //    inc word [cs:4]
      0xE2, 0xF4,                    //    loop l
      0xF4,                          //    hlt
  });
  t.both([](Cpu& c, Memory&) { c.set_flags(0); });
  ASSERT_TRUE(t.run(10000));
  EXPECT_EQ(t.fast().reg(BX), 1275);  // 1 + 2 + ... + 50
  EXPECT_TRUE(t.same_memory());
}

// Accesses the interpreter must do, in the middle of translated loops: a
// word at offset FFFFh (its high byte wraps in the segment), a word at the
// top of memory (wraps to 0), a push with SP at 1, and stores into the
// region's own next instructions.
TEST(Recompiler, WrapsAndStoresIntoTheRegionAsInterpreted) {
  SKIP_WITHOUT_RECOMPILER();
  struct Case {
    const char* name;
    std::vector<uint8_t> code;
    uint16_t ds, bx, sp;
  };
  const Case cases[] = {
      // l: add [bx], ax; inc ax; add dx, [bx]; loop l; hlt
      {"word at FFFF", {0x01, 0x07, 0x40, 0x03, 0x17, 0xE2, 0xF9, 0xF4}, kData, 0xFFFF, 0x1000},
      {"word at 1 MiB", {0x01, 0x07, 0x40, 0x03, 0x17, 0xE2, 0xF9, 0xF4}, 0xF000, 0xFFFF, 0x1000},
      {"byte at 1 MiB", {0x00, 0x07, 0x40, 0x02, 0x17, 0xE2, 0xF9, 0xF4}, 0xFFFF, 0x0010, 0x1000},
      // l: push ax; pop dx; inc ax; add sp, 1; loop l; hlt  (SP walks through FFFF)
      {"stack wraps", {0x50, 0x5A, 0x40, 0x83, 0xC4, 0x01, 0xE2, 0xF7, 0xF4}, kData, 0, 0x0003},
      // l: mov [cs:7], cl (the imm8 of the mov after it); nop; mov al, 0; add bl, al; loop l; hlt
      {"store into the next instruction",
       {0x2E, 0x88, 0x0E, 0x07, 0x00, 0x90, 0xB0, 0x00, 0x00, 0xC3, 0xE2, 0xF4, 0xF4}, kData, 0, 0x1000},
      // l: mov [cs:bx+5], ax (BX = 0: the imm16 of the mov after it); mov dx, 1234h;
      //    add bx, dx; xor bx, bx; inc ax; loop l; hlt
      {"word store over an immediate",
       {0x2E, 0x89, 0x47, 0x05, 0xBA, 0x34, 0x12, 0x01, 0xD3, 0x31, 0xDB, 0x40, 0xE2, 0xF2, 0xF4}, kData, 0, 0x1000},
      // l: mov [cs:9], cl (the imm8 of the next region's first instruction); jmp m; nop;
      //    m: mov al, 0; add bl, al; loop l; hlt
      {"store into another region",
       {0x2E, 0x88, 0x0E, 0x09, 0x00, 0xEB, 0x01, 0x90, 0xB0, 0x00, 0x00, 0xC3, 0xE2, 0xF2, 0xF4}, kData, 0, 0x1000},
      // l: push cs; pop es; mov [40h], cl; mov si, 40h; mov di, 19; push cx; mov cx, 1;
      //    rep movsb (into the imm8 of the mov after it); mov dl, 0; pop cx; add bl, dl; loop l; hlt
      {"string move over an immediate",
       {0x0E, 0x07, 0x88, 0x0E, 0x40, 0x00, 0xBE, 0x40, 0x00, 0xBF, 0x13, 0x00, 0x51, 0xB9, 0x01, 0x00, 0xF3,
        0xA4, 0xB2, 0x00, 0x59, 0x00, 0xD3, 0xE2, 0xE7, 0xF4},
       kData, 0, 0x1000},
      // l: push cs; pop es; mov di, 12; push cx; mov cx, 1; rep stosb (into the imm8 of
      //    the mov after it); mov dl, 0; pop cx; add bl, dl; inc ax; loop l; hlt
      {"string store over an immediate",
       {0x0E, 0x07, 0xBF, 0x0C, 0x00, 0x51, 0xB9, 0x01, 0x00, 0xF3, 0xAA, 0xB2, 0x00, 0x59, 0x00, 0xD3, 0x40, 0xE2,
        0xED, 0xF4},
       kData, 0, 0x1000},
  };
  for (const Case& c : cases) {
    Twins t;
    t.load(c.code);
    t.both([&](Cpu& cpu, Memory&) {
      cpu.set_sreg(DS, c.ds);
      cpu.set_reg(BX, c.bx);
      cpu.set_reg(SP, c.sp);
      cpu.set_reg(CX, 40);
      cpu.set_reg(AX, 0x1234);
      cpu.set_flags(0);
    });
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(t.run(7)) << c.name << " slice " << i;
    ASSERT_TRUE(t.run(10000)) << c.name;
    EXPECT_TRUE(t.fast().halted()) << c.name;
    EXPECT_TRUE(t.same_memory()) << c.name;
  }
}

// One procedure returning to two call sites (a return remembers only its
// first), and a far procedure in another segment returning to two, each
// followed by a read through CS, in a loop.
TEST(Recompiler, CallsAndReturnsAcrossRegionsAndSegments) {
  SKIP_WITHOUT_RECOMPILER();
  Twins t;
  std::vector<uint8_t> code = {
      0xB9, 0x64, 0x00,              //    mov cx, 100
      0xE8, 0x1A, 0x00,              // l: call p
      0xE8, 0x17, 0x00,              //    call p
      0x9A, 0x00, 0x00, 0x00, 0x50,  //    call 5000h:0
      0x2E, 0x03, 0x16, 0x30, 0x00,  //    add dx, [cs:30h]
      0x9A, 0x00, 0x00, 0x00, 0x50,  //    call 5000h:0
      0x2E, 0x03, 0x16, 0x30, 0x00,  //    add dx, [cs:30h]
      0xE2, 0xE4,                    //    loop l
      0xF4,                          //    hlt
  };
  code.insert(code.end(), {0x40, 0xC3});  // p: inc ax; ret
  code.resize(0x30);
  code.insert(code.end(), {0x07, 0x00});
  t.load(code);
  t.load({0x43, 0xCB}, 0x5000);  // inc bx; retf
  t.both([](Cpu& c, Memory&) { c.set_flags(0); });
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(t.run(11)) << "slice " << i;
  ASSERT_TRUE(t.run(100000));
  EXPECT_TRUE(t.fast().halted());
  EXPECT_EQ(t.fast().reg(AX), 200);
  EXPECT_EQ(t.fast().reg(BX), 200);
  EXPECT_EQ(t.fast().reg(DX), 1400);
  EXPECT_TRUE(t.same_memory());
}

// A RETF whose inline target misses goes by the last far call's return:
// after a nested call that is the inner one's, and a routine that moves
// its own return address goes elsewhere than its call's.
TEST(Recompiler, FarReturnsPastTheLastCallsReturn) {
  SKIP_WITHOUT_RECOMPILER();
  Twins t;
  t.load({
      0xB9, 0x64, 0x00,              //    mov cx, 100
      0x9A, 0x00, 0x00, 0x00, 0x60,  // l: call 6000h:0
      0x9A, 0x00, 0x00, 0x00, 0x50,  //    call 5000h:0 (which calls 6000h:0)
      0x42,                          //    inc dx
      0x9A, 0x00, 0x00, 0x00, 0x50,  //    call 5000h:0
      0x83, 0xC2, 0x02,              //    add dx, 2
      0x9A, 0x10, 0x00, 0x00, 0x50,  //    call 5000h:10h (calls 6000h:0, returns 3 bytes on)
      0x83, 0xC2, 0x40,              //    add dx, 40h (skipped)
      0x83, 0xC5, 0x01,              //    add bp, 1
      0xE2, 0xE0,                    //    loop l
      0xF4,                          //    hlt
  });
  std::vector<uint8_t> far = {0x43, 0x9A, 0x00, 0x00, 0x00, 0x60, 0xCB};  // inc bx; call 6000h:0; retf
  far.resize(0x10);
  // call 6000h:0; pop si; pop di; add si, 3; push di; push si; retf
  far.insert(far.end(), {0x9A, 0x00, 0x00, 0x00, 0x60, 0x5E, 0x5F, 0x83, 0xC6, 0x03, 0x57, 0x56, 0xCB});
  t.load(far, 0x5000);
  t.load({0x40, 0xCB}, 0x6000);  // inc ax; retf
  t.both([](Cpu& c, Memory&) { c.set_flags(0); });
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(t.run(13)) << "slice " << i;
  ASSERT_TRUE(t.run(100000));
  EXPECT_TRUE(t.fast().halted());
  EXPECT_EQ(t.fast().reg(AX), 400);
  EXPECT_EQ(t.fast().reg(BX), 200);
  EXPECT_EQ(t.fast().reg(DX), 300);
  EXPECT_EQ(t.fast().reg(BP), 100);
  EXPECT_TRUE(t.same_memory());
}

// LES with a register operand takes the address of the last memory
// operand, segment as it was then: a segment register loaded in between
// must not move it.
TEST(Recompiler, LastOperandKeptAcrossSegmentLoads) {
  SKIP_WITHOUT_RECOMPILER();
  const struct {
    const char* name;
    std::vector<uint8_t> load;
    uint16_t si;  // the word at the last address in the old segment
    bool es_operand = false;
  } cases[] = {
      {"mov ds, dx", {0x8E, 0xDA}, kData},
      {"pop ds", {0x1F}, kData},
      {"lds di, [bx+4]", {0xC5, 0x7F, 0x04}, kData + 2},
      {"mov es, dx after an ES operand", {0x8E, 0xC2}, kData, true},
  };
  for (const auto& c : cases) {
    Twins t;
    std::vector<uint8_t> code = {0x8B, 0x07};  // mov ax, [bx]
    if (c.es_operand) code = {0x26, 0x8B, 0x07};  // mov ax, [es:bx]
    code.insert(code.end(), c.load.begin(), c.load.end());
    code.insert(code.end(), {0xC4, 0xF0, 0xF4});  // les si, ax (the last address); hlt
    t.load(code);
    t.both([](Cpu& cpu, Memory& m) {
      cpu.set_reg(BX, 0x10);
      cpu.set_reg(DX, 0x5000);
      m.write16(uint32_t(kStack) * 16 + 0x1000, 0x5000);
      for (uint16_t seg : {kData, uint16_t(0x5000)}) {
        for (uint16_t i = 0; i < 8; ++i) m.write16(uint32_t(seg) * 16 + 0x10 + 2 * i, uint16_t(seg + i));
      }
      m.write16(uint32_t(kData) * 16 + 0x16, 0x5000);
    });
    ASSERT_TRUE(t.run(100)) << c.name;
    EXPECT_TRUE(t.fast().halted()) << c.name;
    EXPECT_EQ(t.fast().reg(SI), c.si) << c.name;
  }
}

// REPNE SCASB and REPE CMPSB, short and long, ending at every kind of
// place, each in a budget that holds it and in slices that cut it: counts,
// pointers and the flags of the last compare as interpreted.
TEST(Recompiler, StringSearchesAsInterpreted) {
  SKIP_WITHOUT_RECOMPILER();
  for (uint8_t op : {uint8_t(0xAE), uint8_t(0xA6)}) {
    for (int at : {0, 1, 7, 8, 18, 19, 38, 39, -1}) {  // the element that ends it (-1: none)
      for (uint64_t slice : {1000u, 3u})
      for (uint16_t count : {uint16_t(20), uint16_t(40)}) {
        Twins t;
        t.load({uint8_t(op == 0xAE ? 0xF2 : 0xF3), op, 0xF4});
        t.both([&](Cpu& c, Memory& m) {
          for (uint16_t i = 0; i < 48; ++i) {
            const uint8_t v = uint8_t(0x80 + 3 * i);
            m.write8(kData, uint16_t(0x100 + i), v);
            m.write8(kData, uint16_t(0x200 + i), uint8_t(op == 0xA6 && i == at ? v - 1 : v));
          }
          c.set_reg(SI, 0x100);
          c.set_reg(DI, op == 0xAE ? 0x100 : 0x200);
          c.set_reg(CX, count);
          c.set_reg(AX, at >= 0 ? uint16_t(0x80 + 3 * at) : 0x7F);
          c.set_flags(0);
        });
        for (int i = 0; i < 40; ++i) ASSERT_TRUE(t.run(slice)) << int(op) << " at " << at << " slice " << slice;
        EXPECT_TRUE(t.fast().halted());
      }
    }
  }
}

// REP MOVS onto its own source: a destination just above the source
// repeats a pattern byte by byte (word by word for MOVSW), one below
// copies down.
TEST(Recompiler, OverlappingMovesAsInterpreted) {
  SKIP_WITHOUT_RECOMPILER();
  const struct {
    uint8_t op;
    int16_t distance;  // DI - SI
  } cases[] = {{0xA4, 1}, {0xA4, 2}, {0xA4, -1}, {0xA5, 1}, {0xA5, 3}, {0xA5, -2}, {0xA4, 0}};
  for (const auto& c : cases) {
    for (uint64_t slice : {1000u, 5u}) {
      Twins t;
      t.load({0xF3, c.op, 0xF4});
      t.both([&](Cpu& cpu, Memory& m) {
        for (uint16_t i = 0; i < 200; ++i) m.write8(kData, uint16_t(0x100 + i), uint8_t(i * 11 + 1));
        cpu.set_reg(SI, 0x120);
        cpu.set_reg(DI, uint16_t(0x120 + c.distance));
        cpu.set_reg(CX, 60);
        cpu.set_flags(0);
      });
      for (int i = 0; i < 40; ++i) ASSERT_TRUE(t.run(slice)) << int(c.op) << " " << c.distance;
      EXPECT_TRUE(t.fast().halted());
      EXPECT_TRUE(t.same_memory()) << int(c.op) << " " << c.distance << " slice " << slice;
    }
  }
}

// Two places in different segments whose CS:IP differ by high powers of
// two in both halves, jumping to each other: each gets its translation,
// neither keeps pushing the other out of the table.
TEST(Recompiler, PlacesAlikeInTheirBitsBothTranslated) {
  SKIP_WITHOUT_RECOMPILER();
  Twins t{RecompilerOptions{}};
  // l: inc ax; call 08A1h:01C0h; dec cx; jnz l; hlt
  t.load({0x40, 0x9A, 0xC0, 0x01, 0xA1, 0x08, 0x49, 0x75, 0xF7, 0xF4}, 0x0314, 0x2320);
  t.load({0x43, 0xCB}, 0x08A1, 0x01C0);  // inc bx; retf
  t.both([](Cpu& c, Memory&) {
    c.set_sreg(CS, 0x0314);
    c.set_ip(0x2320);
    c.set_reg(CX, 2000);
  });
  ASSERT_TRUE(t.run(100000));
  EXPECT_TRUE(t.fast().halted());
  EXPECT_EQ(t.fast().reg(BX), 2000);
  EXPECT_GT(t.recompiler().translated_instructions() * 10, t.fast().executed() * 9);
}

// Budgets that end anywhere inside and between the segments of a loop,
// resumed each time, and single steps in between.
TEST(Recompiler, BudgetCutsAnywhere) {
  SKIP_WITHOUT_RECOMPILER();
  const std::vector<uint8_t> loop = {
      0x01, 0xD8,  // l: add ax, bx
      0x11, 0xC2,  //    adc dx, ax
      0xD1, 0xC3,  //    rol bx, 1
      0x39, 0xD0,  //    cmp ax, dx
      0x72, 0x01,  //    jb s
      0x41,        //    inc cx
      0x4E,        // s: dec si
      0x75, 0xF2,  //    jnz l
      0xF4,        //    hlt
  };
  for (uint64_t budget : {1u, 2u, 3u, 5u, 7u, 8u, 13u, 64u, 1000u}) {
    Twins t;
    t.load(loop);
    t.both([](Cpu& c, Memory&) {
      c.set_reg(BX, 0x1234);
      c.set_reg(SI, 300);
      c.set_flags(0);
    });
    for (int i = 0; i < 4000 / int(budget) + 2; ++i) {
      ASSERT_TRUE(t.run(budget)) << "budget " << budget << " slice " << i;
      if (i % 5 == 4) t.both([](Cpu& c, Memory&) { c.step(); });
    }
    EXPECT_TRUE(t.fast().halted()) << budget;
    EXPECT_GT(t.recompiler().translated_instructions(), 0u);
  }
}

// A stop requested from a hook, the trap flag and an interrupt request
// between slices: the translated loop gives way exactly where the
// interpreter does.
TEST(Recompiler, TrapFlagAndInterruptsAsInterpreted) {
  SKIP_WITHOUT_RECOMPILER();
  Twins t;
  t.load({0x40, 0x01, 0xC3, 0x49, 0x75, 0xFA, 0xF4});  // l: inc ax; add bx, ax; dec cx; jnz l; hlt
  t.load({0x43, 0xCF}, kHandler, 0x10);                   // handler: inc bx; iret
  t.both([](Cpu& c, Memory& m) {
    c.set_reg(CX, 5000);
    c.set_flags(flags::IF);
    m.write16(8 * 4, 0x10);
    m.write16(1 * 4, 0x10);
  });
  ASSERT_TRUE(t.run(100));
  t.both([](Cpu& c, Memory&) { c.request_interrupt(0x08); });
  ASSERT_TRUE(t.run(100));
  t.both([](Cpu& c, Memory&) { c.set_flags(c.flags() | flags::TF); });
  ASSERT_TRUE(t.run(50));  // every instruction traps into the handler
  t.both([](Cpu& c, Memory&) { c.set_flags(c.flags() & ~flags::TF); });
  ASSERT_TRUE(t.run(100000));
  EXPECT_TRUE(t.same_memory());
}

}  // namespace
}  // namespace kvn
