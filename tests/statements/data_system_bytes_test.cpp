// Generated code of DATA/READ/RESTORE, MID$, INCR/DECR, the error and event
// statements and the system statements.
#include <gtest/gtest.h>

#include "statement_fixture.h"

namespace kvn::test {
namespace {

// A BASIC source and the machine code expected at the start of its main body.
struct BytesCase {
  const char* source;
  Bytes code;
};

// Compares just as many bytes as the case lists, so what follows them goes unchecked. Cases that
// end in kEnd thereby also prove that nothing stands between the statement and the program's end.
// Options that lengthen the prologue move the body, and the caller then passes the new offset.
void expect_main_body(const BytesCase& c, CompileOptions o = {}, uint32_t body = kMainBody) {
  CompileFixture f(c.source, o);
  ASSERT_EQ(f.compile(), 0) << c.source << ": " << describe(errors_of(c.source, o));
  EXPECT_EQ(f.main_bytes(body, uint32_t(c.code.size())), c.code) << c.source;
}

// The service call that ends a program, expected straight after the last statement.
const Bytes kEnd = svc(4);

TEST(DataBytes, ReadRestoreAndThePool) {
  CompileFixture f("DATA \"A,B\" , c d ,, x\nDATA\nDATA 12,\"Q\"");
  ASSERT_EQ(f.compile(), 0);
  // The quoted item keeps its comma; an unquoted one is upper case without
  // its trailing blanks; an empty item between commas counts.
  Bytes want = {3, 'A', ',', 'B', 3, 'C', ' ', 'D', 0, 1, 'X', 2, '1', '2', 1, 'Q'};
  // An item is stored as a length byte and its characters. The bare DATA in the second line adds
  // nothing.
  EXPECT_EQ(f.compiler.data_pool, want);
  // The pool's segment is relative to the code base, so the two are added before the shift turns
  // paragraphs into a linear address.
  uint32_t pool = (uint32_t(f.compiler.code.code_base()) + f.compiler.results.data_pool_segment) << 4;
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(f.memory.read8(pool + uint32_t(i)), want[i]);
  // The byte after the last item, at position 16 here, closes the pool.
  EXPECT_EQ(f.memory.read8(pool + uint32_t(want.size())), 0xFF);

  // Numeric variables are laid out from offset D4h: X% takes two bytes, so B# follows at D6h.
  // Strings go by number instead, and the first one is 32.
  const BytesCase cases[] = {
      {"RESTORE", cat({ax(0), svc(52), kEnd})},
      // Three items of two characters lie before the label: position 9.
      {"DATA AB, CD, EF\nL1: DATA GH\nRESTORE L1", {}},
      {"READ X%, A$, B#",
       cat({svc(54), {0xA3, 0xD4, 0x00}, svc(53), ax(32), svc(0), svc(55), pushc(0xD6), svc(21), kEnd})},
  };
  expect_main_body(cases[0]);
  expect_main_body(cases[2]);
  // The RESTORE with a label is looked for anywhere in the code, so its case leaves the byte list
  // empty and does not go through expect_main_body().
  CompileFixture r(cases[1].source);
  ASSERT_EQ(r.compile(), 0);
  Bytes code = r.code();
  Bytes restore = cat({ax(9), svc(52)});
  EXPECT_NE(std::search(code.begin(), code.end(), restore.begin(), restore.end()), code.end());
}

TEST(DataBytes, MidAssignment) {
  // The target, the start and the length are pushed in that order, and the new text comes last. A
  // missing length is passed as 32767, the largest 16-bit integer.
  const BytesCase cases[] = {
      {"MID$(A$, 3) = B$", cat({ax(32), push_ax(), ax(3), push_ax(), pushc(32767), ax(33), svc(1), svc(58), kEnd})},
      {"MID$(A$, 3, 2) = \"XY\"",
       cat({ax(32), push_ax(), ax(3), push_ax(), ax(2), push_ax(), literal("XY"), svc(58), kEnd})},
      // A fixed-length string passes its address and its length.
      {"DIM F AS STRING * 8\nMID$(F, 1) = \"Z\"",
       cat({ax(0xD4), push_ax(), pushc(8), ax(1), push_ax(), pushc(32767), literal("Z"), svc(78), kEnd})},
  };
  for (const BytesCase& c : cases) expect_main_body(c);
}

TEST(DataBytes, IncrementAndDecrement) {
  Bytes half = real_const(0.5);
  // An integer is changed in place by one INC, DEC, ADD or SUB on its memory word. A real is
  // loaded, changed and stored by services, with 8 adding and 9 subtracting; A! and D# have
  // separate load and store services.
  const BytesCase cases[] = {
      {"INCR X%", cat({{0xFF, 0x06, 0xD4, 0x00}, kEnd})},
      {"DECR X%", cat({{0xFF, 0x0E, 0xD4, 0x00}, kEnd})},
      {"INCR X%, 5", cat({{0x81, 0x06, 0xD4, 0x00, 0x05, 0x00}, kEnd})},
      {"DECR X%, 2", cat({{0x81, 0x2E, 0xD4, 0x00, 0x02, 0x00}, kEnd})},
      {"INCR X%, Y%", cat({{0xA1, 0xD6, 0x00, 0x01, 0x06, 0xD4, 0x00}, kEnd})},
      {"DECR A!, 0.5", cat({ax(0xD4), svc(72), half, svc(9), pushc(0xD4), svc(73), kEnd})},
      {"INCR D#", cat({ax(0xD4), svc(20), real_const(1.0), svc(8), pushc(0xD4), svc(21), kEnd})},
  };
  for (const BytesCase& c : cases) expect_main_body(c);
}

// The code in front of `tail` in the first statement of `src`.
Bytes before(const std::string& src, const Bytes& tail) {
  CompileFixture f(src);
  EXPECT_EQ(f.compile(), 0) << src;
  // The tail has to lie within these 48 bytes. If it does not, the check below fails and all 48
  // come back.
  Bytes code = f.main_bytes(kMainBody, 48);
  auto at = std::search(code.begin(), code.end(), tail.begin(), tail.end());
  EXPECT_NE(at, code.end()) << src;
  return Bytes(code.begin(), at);
}

TEST(DataBytes, ElementUpdatesGoThroughItsAddress) {
  // The element's address is computed as a load of it computes it.
  Bytes address = before("DIM V%(4)\nX% = V%(2)", {0x89, 0xC3, 0x8B, 0x07});
  // An empty prefix would let the comparisons below pass without showing that an address is
  // computed.
  ASSERT_FALSE(address.empty());
  // All these tails begin by moving the address from AX to BX. The load then reads through BX,
  // while INCR and DECR change the word there directly.
  EXPECT_EQ(before("DIM V%(4)\nINCR V%(2)", {0x89, 0xC3, 0xFF, 0x07}), address);
  EXPECT_EQ(before("DIM V%(4)\nDECR V%(2), 3", {0x89, 0xC3, 0x81, 0x2F, 0x03, 0x00}), address);
  // A computed amount waits on the stack while the address is taken.
  EXPECT_EQ(before("DIM V%(4)\nINCR V%(2), X%", {0x50, 0xA1}), address);
}

TEST(ErrorBytes, OnErrorResumeAndTrap) {
  CompileOptions on_error;
  on_error.on_error = 1;
  // The first statement's prologue then holds MOV [22h],offset.
  const uint32_t body = kMainBody + 6;
  expect_main_body({"ON ERROR GOTO 0", cat({ax(0), svc(67)})}, on_error, body);
  expect_main_body({"RESUME", cat({ax(0), svc(46)})}, {}, kMainBody);
  CompileOptions resume = on_error;
  resume.resume_next = 1;
  // RESUME NEXT passes 1 where plain RESUME passes 0. The resume_next option makes the prologue
  // another 6 bytes longer.
  expect_main_body({"RESUME NEXT", cat({ax(1), svc(46)})}, resume, body + 6);

  CompileOptions events;
  events.events = 1;
  const uint32_t ev_body = kMainBody + 2;  // INT 48h
  // The event number is pushed and the mode goes in AX: 0 for ON, 1 for OFF, 2 for STOP. TRAP
  // RETURN uses the same service with 4 and pushes no number.
  expect_main_body({"TRAP USER(3) ON", cat({ax(3), push_ax(), ax(0), svc(70)})}, events, ev_body);
  expect_main_body({"TRAP USER(3) OFF", cat({ax(3), push_ax(), ax(1), svc(70)})}, events, ev_body);
  expect_main_body({"TRAP USER(3) STOP", cat({ax(3), push_ax(), ax(2), svc(70)})}, events, ev_body);
  expect_main_body({"TRAP RETURN", cat({ax(4), svc(70)})}, events, ev_body);
}

TEST(ErrorBytes, HandlerLabelsLoadTheirOffsets) {
  CompileOptions on_error;
  on_error.on_error = 1;
  // Both labels are defined after the statements that use them, so their offsets are not yet known
  // when the loads are generated.
  CompileFixture f("ON ERROR GOTO H\nEND\nH: RESUME 10\n10 END", on_error);
  ASSERT_EQ(f.compile(), 0) << describe(errors_of(f.source_text, on_error));
  Bytes code = f.main_bytes(0, 96);
  // Both references were patched: no placeholder B8 00 00 before 67 or 46.
  for (int service : {67, 46}) {
    Bytes call = svc(service);
    auto at = std::search(code.begin(), code.end(), call.begin(), call.end());
    ASSERT_NE(at, code.end());
    // The three bytes before the call are MOV AX with a 16-bit value, low byte first. The value
    // has to fall inside the 96 bytes read from offset 0.
    uint16_t target = uint16_t(at[-2] | at[-1] << 8);
    EXPECT_EQ(at[-3], 0xB8);
    EXPECT_NE(target, 0);
    EXPECT_LT(target, 96);
  }
}

TEST(ErrorBytes, OnEndDoStoresTheExitProcedure) {
  CompileFixture f("SUB BYE\nEND SUB\nON END DO BYE");
  ASSERT_EQ(f.compile(), 0) << describe(errors_of(f.source_text));
  uint16_t seg = f.compiler.results.main_segment;
  // A main segment above 0 shows that the SUB's code lies in front of the main program.
  ASSERT_GT(seg, 0);
  // The SUB lies at paragraph 0 of the code.
  Bytes want = {0xC7, 0x06, 0x2E, 0x00, 0x00, 0x00, 0xB8, 0x00, 0x00, 0x03, 0x06, 0x1A, 0x00, 0xA3, 0x2C, 0x00};
  // The code stores offset 0 at 2Eh, then adds the word at 1Ah to the SUB's paragraph and stores
  // the sum as the segment at 2Ch.
  EXPECT_EQ(f.main_bytes(kMainBody, uint32_t(want.size())), want);
}

TEST(SystemBytes, Statements) {
  // The directory statements and KILL share service 68 and differ in the DOS function number in
  // AH, such as 39h for MKDIR. OUT can hold a constant port up to 255 in the instruction itself;
  // 3F8h is larger and has to go through DX. With two variables the port waits on the stack while
  // the value is loaded into AX.
  const BytesCase cases[] = {
      {"CHAIN \"NEXT\"", cat({literal("NEXT"), svc(64), kEnd})},
      {"RUN", cat({literal(""), svc(65), kEnd})},
      {"RUN \"P.EXE\"", cat({literal("P.EXE"), svc(65), kEnd})},
      {"RANDOMIZE 7", cat({ax(7), svc(71), kEnd})},
      {"CHDIR \"D\"", cat({literal("D"), ax(0x3B00), svc(68), kEnd})},
      {"MKDIR \"D\"", cat({literal("D"), ax(0x3900), svc(68), kEnd})},
      {"RMDIR \"D\"", cat({literal("D"), ax(0x3A00), svc(68), kEnd})},
      {"KILL \"F\"", cat({literal("F"), ax(0x4100), svc(68), kEnd})},
      {"SHELL \"DIR\"", cat({literal("DIR"), svc(68), kEnd})},
      {"DEF SEG", cat({{0x8C, 0xD8, 0xA3, 0x04, 0x00}, kEnd})},
      {"DEF SEG = &HB800", cat({ax(0xB800), {0xA3, 0x04, 0x00}, kEnd})},
      {"SEG = 5", cat({ax(5), {0xA3, 0x04, 0x00}, kEnd})},
      {"POKE 1, 2", cat({ax(1), push_ax(), ax(2), {0x5B, 0x8E, 0x06, 0x04, 0x00, 0x26, 0x88, 0x07}, kEnd})},
      {"OUT 5, 6", cat({{0xB0, 0x06, 0xE6, 0x05}, kEnd})},
      {"OUT &H3F8, 6", cat({{0xB0, 0x06, 0xBA, 0xF8, 0x03, 0xEE}, kEnd})},
      {"OUT 5, X%", cat({{0xA1, 0xD4, 0x00, 0xE6, 0x05}, kEnd})},
      {"OUT X%, 6", cat({{0xA1, 0xD4, 0x00, 0x89, 0xC2, 0xB8, 0x06, 0x00, 0xEE}, kEnd})},
      {"OUT X%, Y%", cat({{0xA1, 0xD4, 0x00, 0x50, 0xA1, 0xD6, 0x00, 0x5A, 0xEE}, kEnd})},
  };
  for (const BytesCase& c : cases) expect_main_body(c);
}

}  // namespace
}  // namespace kvn::test
