/*
 * Checks the lowest layer of code generation: which 8086 bytes each Emitter call writes, and how
 * CodeBuffer places them. Two tables pair calls with hex strings, one for single instructions and
 * short sequences, one for every integer operation with every kind of operand. Each entry runs on
 * a new buffer, since the comparison starts at the buffer's first byte. The remaining tests drive
 * CodeBuffer directly: paragraph alignment, the contents of the gap, and the stop at the limit.
 */
#include <gtest/gtest.h>

#include <functional>

#include "codegen/emit.h"
#include "codegen/jumps.h"
#include "codegen/services.h"
#include "tests/codegen/code_fixture.h"

namespace kvn {
namespace {

using test::CodeFixture;

// bytes must be written as to_hex writes them, upper-case pairs with single blanks, because the
// comparison is on text. An empty string means the call must emit nothing.
struct EmitCase {
  const char* name;
  std::function<void(Emitter&)> emit;
  const char* bytes;
};

// The address itself is in the instruction, low byte first: D4 00.
const VarOperand kGlobal = VarOperand::absolute(0xD4);
// Relative to BP and with a 16-bit displacement even for -2: FE FF.
const VarOperand kLocal = VarOperand::frame(-2);
// The slot at BP+10 holds the variable's address, so each access to the value first loads BX from
// it (8B 5E 0A) and overwrites whatever BX held. Taking the address is just a load of the slot.
const VarOperand kParam = VarOperand::indirect(10);

// Many calls choose a form by value, and the entries sit on both sides of such choices.
// Displacements 10 and 127 take one byte, 128 and -2 take two. Adding 2 is two INCs, adding -3 a
// full ADD. Multiplying by 16 is four single shifts, by 32 a shift by CL, while 3, -4 and -32768
// go through IMUL BX, which costs the old BX. Port 97 fits the one-byte OUT form, port 300 needs
// DX. Left shift by 0 emits nothing, but right shift by 0 still emits the shift.
const EmitCase kEmitCases[] = {
    {"service call", [](Emitter& e) { e.emit_service_call(SVC_PROGRAM_START); }, "BB 5E 00 FF 1E 14 00"},
    {"load ax param slot", [](Emitter& e) { e.emit_mov_ax_frame(10); }, "8B 46 0A"},
    {"load ax local", [](Emitter& e) { e.emit_mov_ax_frame(-2); }, "8B 86 FE FF"},
    {"load ax far slot", [](Emitter& e) { e.emit_mov_ax_frame(200); }, "8B 86 C8 00"},
    {"load ax at 127 is short", [](Emitter& e) { e.emit_mov_ax_frame(127); }, "8B 46 7F"},
    {"load ax at 128 is long", [](Emitter& e) { e.emit_mov_ax_frame(128); }, "8B 86 80 00"},
    {"load ax global", [](Emitter& e) { e.emit_load_ax(kGlobal); }, "A1 D4 00"},
    {"load ax through param", [](Emitter& e) { e.emit_load_ax(kParam); }, "8B 5E 0A 8B 07"},
    {"store ax global", [](Emitter& e) { e.emit_store_ax(kGlobal); }, "A3 D4 00"},
    {"store ax local", [](Emitter& e) { e.emit_store_ax(kLocal); }, "89 86 FE FF"},
    {"store ax through param", [](Emitter& e) { e.emit_store_ax(kParam); }, "8B 5E 0A 89 07"},
    {"load bx global", [](Emitter& e) { e.emit_load_bx(kGlobal); }, "8B 1E D4 00"},
    {"load bx local", [](Emitter& e) { e.emit_load_bx(kLocal); }, "8B 9E FE FF"},
    {"load bx param value", [](Emitter& e) { e.emit_load_bx(kParam); }, "8B 5E 0A 8B 1F"},
    {"load cx local", [](Emitter& e) { e.emit_load_cx(kLocal); }, "8B 8E FE FF"},
    {"store imm global", [](Emitter& e) { e.emit_store_immediate(kGlobal, 5); }, "C7 06 D4 00 05 00"},
    {"store imm local", [](Emitter& e) { e.emit_store_immediate(kLocal, 5); }, "C7 86 FE FF 05 00"},
    {"store imm param", [](Emitter& e) { e.emit_store_immediate(kParam, 5); }, "8B 5E 0A C7 07 05 00"},
    {"address global", [](Emitter& e) { e.emit_address(kGlobal); }, "B8 D4 00"},
    {"address local", [](Emitter& e) { e.emit_address(kLocal); }, "8D 86 FE FF"},
    {"address param", [](Emitter& e) { e.emit_address(kParam); }, "8B 46 0A"},
    {"add -3", [](Emitter& e) { e.emit_add_immediate(-3); }, "05 FD FF"},
    {"add 2", [](Emitter& e) { e.emit_add_immediate(2); }, "40 40"},
    {"add 0", [](Emitter& e) { e.emit_add_immediate(0); }, ""},
    {"add -1", [](Emitter& e) { e.emit_add_immediate(-1); }, "48"},
    {"add -2", [](Emitter& e) { e.emit_add_immediate(-2); }, "48 48"},
    {"mul 16", [](Emitter& e) { e.emit_multiply_constant(16); }, "D1 E0 D1 E0 D1 E0 D1 E0"},
    {"mul 32", [](Emitter& e) { e.emit_multiply_constant(32); }, "B1 05 D3 E0"},
    {"mul 16384", [](Emitter& e) { e.emit_multiply_constant(16384); }, "B1 0E D3 E0"},
    {"mul -32768", [](Emitter& e) { e.emit_multiply_constant(-32768); }, "BB 00 80 F7 EB"},
    {"mul -4", [](Emitter& e) { e.emit_multiply_constant(-4); }, "BB FC FF F7 EB"},
    {"mul 3", [](Emitter& e) { e.emit_multiply_constant(3); }, "BB 03 00 F7 EB"},
    {"mul 0", [](Emitter& e) { e.emit_multiply_constant(0); }, "29 C0"},
    {"mul 1", [](Emitter& e) { e.emit_multiply_constant(1); }, ""},
    {"shl 0", [](Emitter& e) { e.emit_shift_left_constant(0); }, ""},
    {"shl 1", [](Emitter& e) { e.emit_shift_left_constant(1); }, "D1 E0"},
    {"shl 3", [](Emitter& e) { e.emit_shift_left_constant(3); }, "B9 03 00 D3 E0"},
    {"shr 0", [](Emitter& e) { e.emit_shift_right_constant(0); }, "B9 00 00 D3 E8"},
    {"const shl by ax", [](Emitter& e) { e.emit_shift_constant_by_ax(1, true); }, "89 C1 B8 01 00 D3 E0"},
    {"out 300,1", [](Emitter& e) { e.emit_out_constants(300, 1); }, "B0 01 BA 2C 01 EE"},
    {"out 97,1", [](Emitter& e) { e.emit_out_constants(97, 1); }, "B0 01 E6 61"},
    {"out ax port", [](Emitter& e) { e.emit_out_ax_port_constant_value(7); }, "89 C2 B8 07 00 EE"},
    {"def seg none", [](Emitter& e) { e.emit_def_seg(false); }, "8C D8 A3 04 00"},
    {"add mem 1", [](Emitter& e) { e.emit_add_to_memory(0xD4, 1); }, "FF 06 D4 00"},
    {"add mem -1", [](Emitter& e) { e.emit_add_to_memory(0xD4, -1); }, "FF 0E D4 00"},
    {"add mem 0", [](Emitter& e) { e.emit_add_to_memory(0xD4, 0); }, ""},
    {"add mem 5", [](Emitter& e) { e.emit_add_to_memory(0xD4, 5); }, "81 06 D4 00 05 00"},
    {"sub mem 1", [](Emitter& e) { e.emit_sub_from_memory(0xD4, 1); }, "FF 0E D4 00"},
    {"sub mem 5", [](Emitter& e) { e.emit_sub_from_memory(0xD4, 5); }, "81 2E D4 00 05 00"},
    {"inc local", [](Emitter& e) { e.emit_inc_memory(kLocal); }, "FF 86 FE FF"},
    {"dec param", [](Emitter& e) { e.emit_dec_memory(kParam); }, "8B 5E 0A FF 0F"},
    {"add local,ax", [](Emitter& e) { e.emit_add_memory_ax(kLocal); }, "01 86 FE FF"},
    {"sub global,ax", [](Emitter& e) { e.emit_sub_memory_ax(kGlobal); }, "29 06 D4 00"},
    {"pop real local single", [](Emitter& e) { e.emit_pop_real(true, true); }, "BB 96 00 FF 1E 14 00"},
    {"push real double", [](Emitter& e) { e.emit_push_real(false, false); }, "BB 28 00 FF 1E 14 00"},
};

TEST(Emitter, FixedAndValueDependentForms) {
  for (const auto& c : kEmitCases) {
    CodeFixture f;
    Emitter e(f.code);
    c.emit(e);
    EXPECT_EQ(f.emitted(), c.bytes) << c.name;
  }
}

// Every operation in each operand column of the arithmetic table.
TEST(Emitter, ArithmeticByOperandColumn) {
  // Expected bytes for one operation with AX as the left operand. The right operand is the
  // constant 7, BX, or one of the three variables above, in the order of the fields.
  struct Row {
    IntOp op;
    const char *imm, *bx, *addr, *frame, *param;
  };
  // The first six operations have direct forms. IMUL and IDIV take no constant here, so 7 goes
  // through BX. IDIV divides DX:AX, so CWD (99) must extend the sign of AX first, or the dividend
  // would contain whatever DX held. MOD is the same division plus MOV AX,DX (89 D0), as the
  // remainder ends up in DX. Shifts need their count in CL, so the operand is loaded into CX
  // first. In the last column the load of BX comes before everything else.
  const Row rows[] = {
      {IntOp::kAdd, "05 07 00", "01 D8", "03 06 D4 00", "03 86 FE FF", "8B 5E 0A 03 07"},
      {IntOp::kSub, "2D 07 00", "29 D8", "2B 06 D4 00", "2B 86 FE FF", "8B 5E 0A 2B 07"},
      {IntOp::kAnd, "25 07 00", "21 D8", "23 06 D4 00", "23 86 FE FF", "8B 5E 0A 23 07"},
      {IntOp::kOr, "0D 07 00", "09 D8", "0B 06 D4 00", "0B 86 FE FF", "8B 5E 0A 0B 07"},
      {IntOp::kXor, "35 07 00", "31 D8", "33 06 D4 00", "33 86 FE FF", "8B 5E 0A 33 07"},
      {IntOp::kCmp, "3D 07 00", "39 D8", "3B 06 D4 00", "3B 86 FE FF", "8B 5E 0A 3B 07"},
      {IntOp::kMul, "BB 07 00 F7 EB", "F7 EB", "F7 2E D4 00", "F7 AE FE FF", "8B 5E 0A F7 2F"},
      {IntOp::kDiv, "BB 07 00 99 F7 FB", "99 F7 FB", "99 F7 3E D4 00", "99 F7 BE FE FF",
       "8B 5E 0A 99 F7 3F"},
      {IntOp::kMod, "BB 07 00 99 F7 FB 89 D0", "99 F7 FB 89 D0", "99 F7 3E D4 00 89 D0",
       "99 F7 BE FE FF 89 D0", "8B 5E 0A 99 F7 3F 89 D0"},
      {IntOp::kShl, "B9 07 00 D3 E0", "89 D9 D3 E0", "8B 0E D4 00 D3 E0", "8B 8E FE FF D3 E0",
       "8B 5E 0A 8B 0F D3 E0"},
      {IntOp::kShr, "B9 07 00 D3 E8", "89 D9 D3 E8", "8B 0E D4 00 D3 E8", "8B 8E FE FF D3 E8",
       "8B 5E 0A 8B 0F D3 E8"},
  };
  for (const auto& r : rows) {
    // A scoped enum has no stream output, so failures print its number.
    int op = int(r.op);
    // The emitter refers to the buffer of the local fixture, so both live only for this call; what
    // is returned is a text of its own.
    auto run = [&](std::function<void(Emitter&)> fn) {
      CodeFixture f;
      Emitter e(f.code);
      fn(e);
      return f.emitted();
    };
    EXPECT_EQ(run([&](Emitter& e) { e.emit_op_immediate(r.op, 7); }), r.imm) << op;
    EXPECT_EQ(run([&](Emitter& e) { e.emit_op_bx(r.op); }), r.bx) << op;
    EXPECT_EQ(run([&](Emitter& e) { e.emit_op_memory(r.op, kGlobal); }), r.addr) << op;
    EXPECT_EQ(run([&](Emitter& e) { e.emit_op_memory(r.op, kLocal); }), r.frame) << op;
    EXPECT_EQ(run([&](Emitter& e) { e.emit_op_memory(r.op, kParam); }), r.param) << op;
  }
}

TEST(CodeBuffer, AlignsToParagraphAndRenormalises) {
  CodeFixture f;
  f.code.align_code();
  EXPECT_EQ(f.code.offset(), 0);
  EXPECT_EQ(f.code.segment_offset(), 0);  // already aligned: unchanged
  f.code.emit_byte(0x90);
  // One byte is in use, so 15 more are skipped. The position then counts as one paragraph further
  // with offset 0, not as offset 16, and the linear address is kStart + 16 either way.
  f.code.align_code();
  EXPECT_EQ(f.code.offset(), 0);
  EXPECT_EQ(f.code.segment_offset(), 1);
  EXPECT_EQ(f.code.linear(), CodeFixture::kStart + 16);
}

// The gap is zeroed whatever the memory held (a saved window, in kvn), so
// that a written program does not depend on what was on the screen.
TEST(CodeBuffer, AlignmentGapIsZeroed) {
  CodeFixture f;
  // Fills two paragraphs with a nonzero value: the first shows that the gap really gets written,
  // the second that zeroing stops at the boundary.
  for (uint32_t i = 0; i < 32; ++i) f.memory.write8(CodeFixture::kStart + i, 0x07);
  f.code.emit_byte(0x90);
  f.code.align_code();
  EXPECT_EQ(f.memory.read8(CodeFixture::kStart), 0x90);
  for (uint32_t i = 1; i < 16; ++i) EXPECT_EQ(f.memory.read8(CodeFixture::kStart + i), 0) << i;
  EXPECT_EQ(f.memory.read8(CodeFixture::kStart + 16), 0x07);  // the next paragraph is not touched
}

TEST(CodeBuffer, StopsWritingAtItsLimit) {
  Memory memory;
  CodeBuffer code(memory);
  // The limit is exclusive: four bytes fit, 0x1000 to 0x1003.
  code.reset(0x1000, 0x1004);
  // A marker at the first address past the buffer, different from the emitted 0x55, so that a
  // single byte too many would show.
  memory.write8(0x1004, 0xAA);
  // Twice as many bytes as fit. The last four are dropped without stopping the caller, so
  // overflowed() is what reveals that the code is incomplete.
  for (int i = 0; i < 8; ++i) code.emit_byte(0x55);
  EXPECT_TRUE(code.overflowed());
  EXPECT_EQ(memory.read8(0x1003), 0x55);
  EXPECT_EQ(memory.read8(0x1004), 0xAA);  // the table side is untouched
}

}  // namespace
}  // namespace kvn
