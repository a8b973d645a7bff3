#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compile_fixture.h"

namespace kvn {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const Bytes kEnd = {0xBB, 0x08, 0x00, 0xFF, 0x1E, 0x14, 0x00};  // service 4
Bytes service(int n) { return {0xBB, uint8_t(2 * n), 0x00, 0xFF, 0x1E, 0x14, 0x00}; }
Bytes word(int v) { return {uint8_t(v & 0xFF), uint8_t((v >> 8) & 0xFF)}; }
// X% is the first variable, at data offset D4h; IF X% tests it.
const Bytes kTestX = {0xA1, 0xD4, 0x00, 0x09, 0xC0};

// The main program's body bytes (after head, B8 00 00 and service 47).
Bytes body_of(const std::string& src, uint32_t n, CompileOptions o = {}) {
  CompileFixture f(src, o);
  EXPECT_EQ(f.compile(), 0) << src;
  return f.main_bytes(kMainBody, n);
}

TEST(FlowBytes, MainProgramHeadAndClose) {
  CompileFixture f("END");
  ASSERT_EQ(f.compile(), 0);
  Bytes want = cat({{0xEB, 0x06, 0x90, 0x00, 0x00},
                    {0xEB, 0x28, 0x90},  // exit jump past the closing END
                    {0x50, 0xFF, 0x36, 0x30, 0x00, 0x55, 0x89, 0xE5, 0x81, 0xC4, 0x00, 0x00, 0x89, 0x66, 0x04},
                    {0xB8, 0x00, 0x00},
                    service(47),
                    kEnd,
                    kEnd,  // falling off the end runs END
                    {0x89, 0xEC, 0x5D, 0x83, 0xC4, 0x04, 0xCA, 0x00, 0x00}});
  EXPECT_EQ(f.main_bytes(0, uint32_t(want.size())), want);
  EXPECT_TRUE(f.compiler.results.has_main);
  // The DATA pool follows on a paragraph: just its end mark.
  uint32_t pool = (uint32_t(f.compiler.code.code_base()) + f.compiler.results.data_pool_segment) << 4;
  EXPECT_EQ(f.memory.read8(pool), 0xFF);
  EXPECT_EQ(f.compiler.results.code_end_segment, f.compiler.results.data_pool_segment + 1);
}

TEST(FlowBytes, NoExecutableStatementNoMainProgram) {
  CompileFixture f("' just a comment\n\n");
  EXPECT_EQ(f.compile(), 0);
  EXPECT_FALSE(f.compiler.results.has_main);
  EXPECT_EQ(f.compiler.results.program_entry, 0);
}

TEST(FlowBytes, GotoShortAndNear) {
  EXPECT_EQ(body_of("10 END\nGOTO 10", 10), cat({kEnd, {0xEB, 0xF7, 0x90}}));
  EXPECT_EQ(body_of("GOTO 20\n20 END", 10), cat({{0xEB, 0x01, 0x90}, kEnd}));
  // Backward by more than 127: the near form.
  std::string far = "10 END\n";
  for (int i = 0; i < 29; ++i) far += "END\n";
  far += "GOTO 10";
  EXPECT_EQ(body_of(far, 30 * 7 + 3), cat({body_of(far, 30 * 7), {0xE9}, word(-(30 * 7 + 3))}));
  // Forward over exactly 127 bytes short, over 128 near (a 3-byte jump
  // then 18 ENDs plus filler from a second jump).
  std::string fwd = "GOTO 20\n";
  for (int i = 0; i < 18; ++i) fwd += "END\n";
  fwd += "GOTO 30\n30 GOTO 40\n40 GOTO 20\n20 END";
  Bytes b = body_of(fwd, 3);
  EXPECT_EQ(b[0], 0xE9);  // 18*7 + 3 + 3 + 3 = 135 bytes ahead
}

TEST(FlowBytes, GosubReturnAndOn) {
  EXPECT_EQ(body_of("GOSUB 10, 10\n10 RETURN", 27),
            cat({{0xBA, 0xFF, 0xFF, 0x52, 0xE8}, word(7), {0xBA, 0xFF, 0xFF, 0x52, 0xE8}, word(0),
                 {0x58, 0x5B, 0x83, 0xFB, 0xFF, 0x74, 0x0D, 0x83, 0xEC, 0x04, 0xB8, 0x04, 0x00}}));
  EXPECT_EQ(body_of("10 RETURN 10", 23),
            cat({{0x58, 0x5B, 0x83, 0xFB, 0xFF, 0x74, 0x0D, 0x83, 0xEC, 0x04, 0xB8, 0x04, 0x00}, service(22),
                 {0xEB, 0xEA, 0x90}}));
  // ON X% GOTO 10, 20: the selector, a jump over the table, the table, the
  // dispatch.
  Bytes on = body_of("ON X% GOTO 10, 20\n10 END\n20 END", 3 + 3 + 4 + 15);
  Bytes want = cat({{0xA1, 0xD4, 0x00}, {0xEB, 0x05, 0x90}, word(kMainBody + 25), word(kMainBody + 32),
                    {0x48, 0x3D}, word(1), {0x77, 0x09, 0x89, 0xC3, 0xD1, 0xE3, 0x2E, 0xFF, 0xA7},
                    word(kMainBody + 6)});
  EXPECT_EQ(on, want);
}

TEST(FlowBytes, SingleLineAndBlockIfShareTheirShape) {
  // IF: condition, 75 03, false jump; THEN part; jump over ELSE; ELSE part.
  Bytes want = cat({kTestX, {0x75, 0x03, 0xEB, 0x0B, 0x90}, kEnd, {0xEB, 0x08, 0x90}, kEnd});
  EXPECT_EQ(body_of("IF X% THEN END ELSE END", uint32_t(want.size())), want);
  EXPECT_EQ(body_of("IF X% THEN\nEND\nELSE\nEND\nEND IF", uint32_t(want.size())), want);
  EXPECT_EQ(body_of("IF X% THEN ' a comment makes a block\nEND\nELSE ' and a comment may follow ELSE\nEND\nEND IF",
                    uint32_t(want.size())),
            want);
  // A THEN part that ends in a line-number GOTO needs no jump over ELSE.
  Bytes go = cat({kTestX, {0x75, 0x03, 0xEB, 0x04, 0x90}, {0xEB, 0x04, 0x90}, {0xEB, 0x08, 0x90}, kEnd, kEnd});
  EXPECT_EQ(body_of("IF X% THEN 10 ELSE 20\n10 END\n20 END", uint32_t(go.size())), go);
  EXPECT_EQ(body_of("IF X% THEN GOTO 10 ELSE 20\n10 END\n20 END", uint32_t(go.size())), go);
  // Without ELSE the false jump leads past the statement.
  Bytes plain = cat({kTestX, {0x75, 0x03, 0xEB, 0x08, 0x90}, kEnd, kEnd});
  EXPECT_EQ(body_of("IF X% THEN END\nEND", uint32_t(plain.size())), plain);
}

TEST(FlowBytes, ElseIfChains) {
  Bytes want = cat({kTestX, {0x75, 0x03, 0xEB, 0x0B, 0x90}, kEnd, {0xEB, 0x12, 0x90},
                    kTestX, {0x75, 0x03, 0xEB, 0x08, 0x90}, kEnd, kEnd});
  EXPECT_EQ(body_of("IF X% THEN\nEND\nELSEIF X% THEN\nEND\nEND IF\nEND", uint32_t(want.size())), want);
}

TEST(FlowBytes, WhileLoop) {
  // top: condition, OR AX,AX, 75 03, exit jump; body; jump back to top.
  Bytes want = cat({{0xA1, 0xD4, 0x00, 0x09, 0xC0, 0x75, 0x03, 0xEB, 0x0B, 0x90}, kEnd, {0xEB, 0xED, 0x90}});
  EXPECT_EQ(body_of("WHILE X%\nEND\nWEND", uint32_t(want.size())), want);
  // EXIT WHILE jumps to the exit jump, CONTINUE WHILE to the top.
  Bytes ex = cat({{0xA1, 0xD4, 0x00, 0x09, 0xC0, 0x75, 0x03, 0xEB, 0x0A, 0x90}, {0xEB, 0xFB, 0x90},
                  {0xEB, 0xF1, 0x90}, {0xEB, 0xEE, 0x90}});
  EXPECT_EQ(body_of("WHILE X%\nEXIT WHILE\nCONTINUE WHILE\nWEND", uint32_t(ex.size())), ex);
  // A real condition is compared with 0.0.
  Bytes r = body_of("WHILE X#\nWEND", 10 + 16 + 7);
  EXPECT_EQ(Bytes(r.begin() + 10, r.begin() + 17), service(5));
  EXPECT_EQ(r[17], 8);
  EXPECT_EQ(Bytes(r.begin() + 26, r.end()), service(24));
}

TEST(FlowBytes, DoLoops) {
  // Plain DO: loop-back jump to the body, exit jump; LOOP jumps back.
  Bytes plain = cat({{0xEB, 0x04, 0x90}, {0xEB, 0x04, 0x90}, {0xEB, 0xF8, 0x90}});
  EXPECT_EQ(body_of("DO\nLOOP", uint32_t(plain.size())), plain);
  // DO 3 TIMES: count to the frame slot at BP-2, skip when zero, jump to
  // the body; the loop-back decrements and jumps back while non-zero.
  Bytes times = cat({{0xB8, 0x03, 0x00},
                     {0x89, 0x86, 0xFE, 0xFF},
                     {0x09, 0xC0},
                     {0x74, 0x09},
                     {0xEB, 0x0A, 0x90},
                     {0xFF, 0x8E, 0xFE, 0xFF},
                     {0x75, 0xF7},
                     {0xEB, 0x04, 0x90},
                     {0xEB, 0xF5, 0x90}});
  EXPECT_EQ(body_of("DO 3 TIMES\nLOOP", uint32_t(times.size())), times);
  // LOOP WHILE / UNTIL: the condition, a skip over the jump back.
  Bytes w = cat({{0xEB, 0x04, 0x90}, {0xEB, 0x0B, 0x90}, kTestX, {0x74, 0x03, 0xEB, 0xF1, 0x90}});
  EXPECT_EQ(body_of("DO\nLOOP WHILE X%", uint32_t(w.size())), w);
  Bytes u = cat({{0xEB, 0x04, 0x90}, {0xEB, 0x0B, 0x90}, kTestX, {0x75, 0x03, 0xEB, 0xF1, 0x90}});
  EXPECT_EQ(body_of("DO\nLOOP UNTIL X%", uint32_t(u.size())), u);
  // The frame reserves the counter slot.
  CompileFixture f("DO 3 TIMES\nLOOP");
  ASSERT_EQ(f.compile(), 0);
  EXPECT_EQ(f.main_bytes(18, 2), word(-2));
}

TEST(FlowBytes, ForLoops) {
  // The assignment of the start value is the expression compiler's; the
  // loop shape follows it.
  uint32_t assign = uint32_t(body_of("I% = 1\nEND", 16).size());
  Bytes a = body_of("I% = 1\nEND", 16);
  while (assign >= 7 && Bytes(a.begin() + assign - 7, a.begin() + assign) != kEnd) --assign;
  assign -= 7;
  // Integer, constant limit, no STEP: entry jump; INC, store, CMP imm,
  // JLE +3, exit jump; body; NEXT jumps back to the increment.
  Bytes noStep = cat({{0xEB, 0x10, 0x90},
                      {0xA1, 0xD4, 0x00, 0x40, 0xA3, 0xD4, 0x00, 0x3D, 0x0A, 0x00, 0x7E, 0x03, 0xEB, 0x0B, 0x90},
                      kEnd,
                      {0xEB, 0xE8, 0x90}});
  Bytes got = body_of("FOR I% = 1 TO 10\nEND\nNEXT I%", assign + uint32_t(noStep.size()));
  EXPECT_EQ(Bytes(got.begin() + assign, got.end()), noStep);
  // A limit that is not constant goes to its temporary (D6h); the step
  // temporary (D8h) takes the STEP value.
  Bytes stepped = body_of("FOR I% = 1 TO N% STEP 2\nNEXT", 64);
  // The temporaries are taken before the limit is parsed: D6h (limit) and
  // D8h (step); N%, met in the limit, comes after them at DAh.
  Bytes tail(stepped.begin() + assign, stepped.end());
  Bytes want = cat({{0xA1, 0xDA, 0x00, 0xA3, 0xD6, 0x00},  // limit into its temporary
                    {0xB8, 0x02, 0x00, 0xA3, 0xD8, 0x00},  // step into its temporary
                    {0xEB, 0x24, 0x90},                    // entry jump
                    {0xA1, 0xD8, 0x00, 0x01, 0x06, 0xD4, 0x00, 0x09, 0xC0, 0x7E, 0x0C},
                    {0xA1, 0xD4, 0x00, 0x3B, 0x06, 0xD6, 0x00, 0x7E, 0x0F, 0xEB, 0x10, 0x90},
                    {0xA1, 0xD4, 0x00, 0x3B, 0x06, 0xD6, 0x00, 0x7D, 0x03, 0xEB, 0x04, 0x90},
                    {0xEB, 0xDB, 0x90}});
  EXPECT_EQ(Bytes(tail.begin(), tail.begin() + long(want.size())), want);
}

TEST(FlowBytes, NextClosesSeveralLoopsInnerFirst) {
  CompileFixture f("FOR I% = 1 TO 2: FOR J% = 1 TO 3\nNEXT J%, I%\nFOR K% = 1 TO 2: NEXT: END");
  EXPECT_EQ(f.compile(), 0);
  EXPECT_EQ(f.compiler.loops.fors.depth, 0);
}

TEST(FlowBytes, StatementPrologueOptions) {
  CompileOptions lines;
  lines.line_numbers = 1;
  // Three statements on one line: one line record; the next line another.
  Bytes want = cat({{0xC7, 0x06, 0x26, 0x00}, word(1), kEnd, kEnd, kEnd, {0xC7, 0x06, 0x26, 0x00}, word(2), kEnd});
  EXPECT_EQ(body_of("END : END : END\nEND", uint32_t(want.size()), lines), want);
  CompileOptions events;
  events.events = 1;
  Bytes ev = cat({{0xCD, 0x48}, kEnd, {0xCD, 0x48}, kEnd, {0xCD, 0x48}, kEnd});
  EXPECT_EQ(body_of("END : END : END", uint32_t(ev.size()), events), ev);
  // ON ERROR with RESUME NEXT: every placeholder gets the next statement's
  // offset; the last one the closing END sequence's.
  CompileOptions err;
  err.on_error = 1;
  err.resume_next = 1;
  CompileFixture f("END : END", err);
  ASSERT_EQ(f.compile(), 0);
  Bytes b = f.main_bytes(kMainBody, 12 + 7 + 12 + 7 + 6);
  uint32_t s2 = kMainBody + 19, close = kMainBody + 38;
  Bytes w = cat({{0xC7, 0x06, 0x22, 0x00}, word(kMainBody), {0xC7, 0x06, 0x24, 0x00}, word(s2), kEnd,
                 {0xC7, 0x06, 0x22, 0x00}, word(s2), {0xC7, 0x06, 0x24, 0x00}, word(close), kEnd,
                 {0xC7, 0x06, 0x22, 0x00}, word(close)});
  EXPECT_EQ(b, w);
}

TEST(FlowBytes, DebuggerLineFlagsAndFirstStatement) {
  CompileOptions dbg;
  dbg.debugger = 1;
  CompileFixture f("END\nEND", dbg);
  ASSERT_EQ(f.compile(), 0);
  // The first statement's line goes to the run-time in AX, no INT 18h; the
  // second line gets its record and the hook.
  EXPECT_EQ(f.main_bytes(23, 3), (Bytes{0xB8, 0x01, 0x00}));
  EXPECT_EQ(f.main_bytes(kMainBody + 7, 8), (Bytes{0xC7, 0x06, 0x26, 0x00, 0x02, 0x00, 0xCD, 0x18}));
  EXPECT_EQ(f.memory.read8(f.compiler.work.line_flags) & 1, 1);
  EXPECT_EQ(f.memory.read8(f.compiler.work.line_flags + 1) & 1, 1);
  // A written target never carries the debugger.
  CompileFixture g("END\nEND", dbg);
  g.compiler.set_target(OutputTarget::Exe);
  ASSERT_EQ(g.compile(), 0);
  EXPECT_EQ(g.main_bytes(23, 3), (Bytes{0xB8, 0x00, 0x00}));
  EXPECT_EQ(g.compiler.menu_options.debugger, 1);
}

TEST(FlowBytes, LabelsStandAtTheirStatementsPrologue) {
  CompileOptions lines;
  lines.line_numbers = 1;
  const Bytes line1 = {0xC7, 0x06, 0x26, 0x00, 0x01, 0x00}, line2 = {0xC7, 0x06, 0x26, 0x00, 0x02, 0x00};
  // GOTO 10 goes back to line 1's record, not behind it.
  Bytes want = cat({line1, kEnd, line2, {0xEB, 0xEB, 0x90}});
  EXPECT_EQ(body_of("10 END\nGOTO 10", uint32_t(want.size()), lines), want);
  // A label in the middle of a line records its line once more.
  Bytes mid = cat({line1, kEnd, line1, kEnd, line2, {0xEB, 0xEB, 0x90}});
  EXPECT_EQ(body_of("END : 10 END\nGOTO 10", uint32_t(mid.size()), lines), mid);
  // WEND goes back to the WHILE's line record too.
  Bytes loop = cat({line1, {0xA1, 0xD4, 0x00, 0x09, 0xC0, 0x75, 0x03, 0xEB, 0x0A, 0x90}, line2, {0xEB, 0xE8, 0x90}});
  EXPECT_EQ(body_of("WHILE X%\nWEND", uint32_t(loop.size()), lines), loop);
  // Without options the prologue is empty and nothing moves.
  EXPECT_EQ(body_of("10 END\nGOTO 10", 10), cat({kEnd, {0xEB, 0xF7, 0x90}}));
}

TEST(FlowBytes, LabelsCompleteEveryPendingReference) {
  // GOTO, GOSUB and an ON table entry before the label all end up at it.
  CompileFixture f("GOTO 9\nGOSUB 9\nON X% GOTO 9\n9 END");
  ASSERT_EQ(f.compile(), 0);
  Bytes b = f.main_bytes(kMainBody, 3 + 7 + 3 + 3 + 2 + 15);
  uint32_t label = kMainBody + uint32_t(b.size());
  EXPECT_EQ(b[0], 0xEB);
  EXPECT_EQ(b[1], int(label - (kMainBody + 2)));
  EXPECT_EQ(b[8] | (b[9] << 8), int(label - (kMainBody + 10)));
  EXPECT_EQ(b[16] | (b[17] << 8), int(label));
  EXPECT_EQ(f.main_bytes(label, 7), kEnd);
}

}  // namespace
}  // namespace kvn
