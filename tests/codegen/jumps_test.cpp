/*
 * Checks the machine code of jumps, calls and dispatch sequences byte for byte against hex
 * strings, without running it. Every fixture starts its code at offset 0, so displacements can be
 * worked out by hand. NOP padding sets the distances; forward jumps are emitted as placeholders
 * and patched once the current position is the target.
 */
#include <gtest/gtest.h>

#include "codegen/jumps.h"
#include "tests/codegen/code_fixture.h"

namespace kvn {
namespace {

using test::CodeFixture;

struct JumpFixture : CodeFixture {
  Emitter e{code};
  Jumps j{e};
  void pad(int n) {
    for (int i = 0; i < n; ++i) e.emit_byte(0x90);
  }
  std::string at(CodePosition p, int n) const {
    std::vector<uint8_t> out;
    for (int i = 0; i < n; ++i) out.push_back(memory.read8(p.linear() + i));
    return test::to_hex(out);
  }
};

TEST(Jumps, BackwardShortAndNear) {
  struct Case {
    int back;  // bytes between the target and the jump
    const char* bytes;
  };
  // d = target - (position + 2); -127 is the last short one.
  const Case cases[] = {{100, "EB 9A 90"}, {125, "EB 81 90"}, {126, "E9 7F FF"}, {200, "E9 35 FF"}};
  for (const auto& c : cases) {
    JumpFixture f;
    f.pad(c.back);
    CodePosition site = f.code.position();
    // For 126, a displacement of 0 - 128 = -128 would fit a signed byte, yet the near form is
    // expected: 0 - 129 = FF7F.
    f.j.emit_jump(0);
    EXPECT_EQ(f.at(site, 3), c.bytes) << c.back;
  }
}

TEST(Jumps, ForwardPatchChoosesByFinalDistance) {
  struct Case {
    int gap;  // code bytes between the placeholder and the target
    const char* bytes;
  };
  // The placeholder always takes three bytes, so a short result ends in a NOP. Gap 126 gives 129 -
  // 2 = 7F; gap 127 would give 128, so near: 130 - 3 = 7F.
  const Case cases[] = {{0, "EB 01 90"}, {126, "EB 7F 90"}, {127, "E9 7F 00"}, {128, "E9 80 00"}};
  for (const auto& c : cases) {
    JumpFixture f;
    CodePosition site = f.j.emit_jump_placeholder();
    f.pad(c.gap);
    f.j.patch_jump(site);
    EXPECT_EQ(f.at(site, 3), c.bytes) << c.gap;
    EXPECT_EQ(f.code.offset(), 3 + c.gap);  // patching left the pointer alone
  }
}

TEST(Jumps, CallsConditionalsAndImmediates) {
  JumpFixture f;
  f.pad(4);
  CodePosition call = f.code.position();
  f.j.emit_call_near(0);  // back to offset 0 from 4: 0 - 7
  EXPECT_EQ(f.at(call, 3), "E8 F9 FF");

  CodePosition cond = f.code.position();
  f.j.emit_cond_jump(68, 0);  // JL back to 0 from 7: 0 - 9
  EXPECT_EQ(f.at(cond, 2), "7C F7");

  CodePosition fwd = f.code.position();
  f.j.emit_cond_jump(67, 0);
  f.pad(5);
  f.j.patch_cond_jump(fwd, 67);
  EXPECT_EQ(f.at(fwd, 2), "74 05");

  CodePosition skip = f.code.position();
  f.j.emit_skip_jump(71);
  EXPECT_EQ(f.at(skip, 2), "7D 03");

  // The returned position is that of the jump itself, behind the JNZ that steps over its three
  // bytes.
  CodePosition ifalse = f.j.emit_jump_if_false();
  EXPECT_EQ(f.at(CodePosition{uint16_t(ifalse.offset - 2), ifalse.segment}, 2), "75 03");

  CodePosition imm = f.code.position();
  f.e.emit_mov_ax_imm(0);
  f.j.patch_immediate(imm, 0x1234);
  EXPECT_EQ(f.at(imm, 3), "B8 34 12");
}

TEST(Jumps, ReferencesCompleteByKind) {
  struct Case {
    uint8_t kind;
    const char* placeholder;
    const char* done;  // label defined 16 bytes on, DataPool size 9
  };
  const Case cases[] = {{1, "E8 FF FF", "E8 0D 00"},
                        {2, "E9 FF FF", "EB 0E 90"},
                        {3, "B8 00 00", "B8 09 00"},
                        {4, "00 00", "10 00"},
                        {5, "B8 00 00", "B8 10 00"}};
  for (const auto& c : cases) {
    JumpFixture f;
    CodePosition site = f.j.emit_reference_placeholder(LabelRefKind(c.kind));
    int n = f.code.offset();
    EXPECT_EQ(f.at(site, n), c.placeholder) << int(c.kind);
    // Puts the label at offset 16 for every kind: the call gets 16 - 3 = 0D, the short jump 16 - 2
    // = 0E.
    f.pad(16 - n);
    f.j.complete_reference(LabelRefKind(c.kind), f.code.at_linear(site.linear()), f.code.offset(), 9);
    EXPECT_EQ(f.at(site, n), c.done) << int(c.kind);
  }
}

TEST(Jumps, StatementShapes) {
  {
    JumpFixture f;
    f.j.emit_return(true);
    // Pops the return offset, then a marker that must be FFFF, the word the dispatch with `true`
    // below pushes before its call. Any other marker leads to the service call with AX = 4.
    EXPECT_EQ(f.emitted(), "58 5B 83 FB FF 74 0D 83 EC 04 B8 04 00 BB 2C 00 FF 1E 14 00 FF E0");
  }
  {
    JumpFixture f;
    // DEC makes the selector zero-based; the unsigned JA then skips the table jump for 3 and up,
    // and for 0, which wrapped to FFFF.
    f.j.emit_on_dispatch(false, 2, 0x0030);
    EXPECT_EQ(f.emitted(), "48 3D 01 00 77 09 89 C3 D1 E3 2E FF A7 30 00");
  }
  {
    JumpFixture f;
    f.j.emit_on_dispatch(true, 3, 0x0030);
    EXPECT_EQ(f.emitted(), "48 3D 02 00 77 0D 89 C3 D1 E3 BA FF FF 52 2E FF 97 30 00");
  }
  {
    JumpFixture f;
    f.pad(20);
    uint32_t from = f.code.linear();
    f.j.emit_exit_procedure();
    // 20 + 2 - 17 = 5: the exit goes to offset 5 of the segment.
    EXPECT_EQ(f.emitted_from(from), "EB EF 90");
  }
}

}  // namespace
}  // namespace kvn
