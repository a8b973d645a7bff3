// Generated code of the console and file statements: the order of the
// arguments on the machine, real and string stacks and the service chosen
// by each item's type. X% lies at D4h, A$ in descriptor slot 32.
#include <gtest/gtest.h>

#include "statement_fixture.h"

namespace kvn::test {
namespace {

// An empty code gives no bytes to compare, so such a case needs a check of its own;
// PrintItemsAndSeparators tests it for a compile without errors.
struct BytesCase {
  const char* source;
  Bytes code;  // the statement's code up to and including the closing END
};

// Compiles the source afresh and compares the code from body onwards. ASSERT_EQ leaves only this
// helper, so a caller's loop still runs its remaining cases. The second compile inside errors_of
// happens only when the first one failed, to describe the errors.
void expect_main_body(const BytesCase& c, CompileOptions o = {}, uint32_t body = kMainBody) {
  CompileFixture f(c.source, o);
  ASSERT_EQ(f.compile(), 0) << c.source << ": " << describe(errors_of(c.source, o));
  // The expected bytes set the length compared. Code behind them goes unnoticed, which is why the
  // cases end with kEnd: surplus code before the END then shows as a mismatch.
  EXPECT_EQ(f.main_bytes(body, uint32_t(c.code.size())), c.code) << c.source;
}

const Bytes kEnd = svc(4);
// MOV [00D4h],AX with the address low byte first. It holds only while X% is the first variable of
// its source, at offset 212.
const Bytes kStoreX = {0xA3, 0xD4, 0x00};

// The end of the list decides the line end: nothing behind the last item prints 13, a comma prints
// 9, and a semicolon or a closing TAB prints neither. In PRINT A B the singles lie 4 bytes apart,
// at D4h and D8h. LPRINT passes FFFEh to the service that takes the file number in PRINT #2.
TEST(IoBytes, PrintItemsAndSeparators) {
  const BytesCase cases[] = {
      {"PRINT", cat({screen(), print_char(13), kEnd})},
      {"PRINT X%;", cat({screen(), {0xA1, 0xD4, 0x00}, svc(16), kEnd})},
      {"PRINT X%,", cat({screen(), {0xA1, 0xD4, 0x00}, svc(16), print_char(9), kEnd})},
      // Items may follow each other without a separator; a single is
      // pushed by its address and printed as a real.
      {"PRINT A B",
       cat({screen(), ax(0xD4), svc(72), svc(15), ax(0xD8), svc(72), svc(15), print_char(13), kEnd})},
      {"PRINT \"HI\"; SPC(2); TAB(9)",
       cat({screen(), literal("HI"), svc(14), ax(2), svc(12), ax(9), svc(13), kEnd})},
      {"PRINT #2, 1", cat({ax(2), svc(10), ax(1), svc(16), print_char(13), kEnd})},
      {"LPRINT 1", cat({ax(0xFFFE), svc(10), ax(1), svc(16), print_char(13), kEnd})},
      {"IF 1 THEN PRINT 1 ELSE PRINT 2", {}},
  };
  for (const BytesCase& c : cases) {
    if (c.code.empty()) {
      // Items need no separator, so ELSE has to end the first PRINT's list instead of being read
      // as another item.
      EXPECT_EQ(errors_of(c.source), std::vector<FoundError>{}) << c.source;
      continue;
    }
    expect_main_body(c);
  }
}

// The format goes to service 59 once, before the items. Each item then has a service by type: 62
// for the integer, 61 for the real, 60 for the string.
TEST(IoBytes, PrintUsing) {
  expect_main_body({"PRINT USING \"##\"; X%; \"A\"",
                    cat({screen(), literal("##"), svc(59), {0xA1, 0xD4, 0x00}, svc(62), literal("A"), svc(60),
                         print_char(13), kEnd})});
  // A separator at the end leaves the line open.
  expect_main_body({"PRINT USING \"#.#\"; 1.5;",
                    cat({screen(), literal("#.#"), svc(59), real_const(1.5), svc(61), kEnd})});
}

// Only the string is put in quotes (34), and the comma (44) stands between items, so this prints
// the number, then ,"A" and the line end.
TEST(IoBytes, Write) {
  expect_main_body({"WRITE 1, \"A\"", cat({screen(), ax(1), svc(16), print_char(44), print_char(34), literal("A"),
                                           svc(14), print_char(34), print_char(13), kEnd})});
}

// Service 32 comes before any reading and takes the file number, or FFFFh for the console. INPUT
// then fetches and stores one field at a time, by service 29 for X% and 31 for A$, while LINE
// INPUT takes its string from service 34. The console INPUT closes with service 33, the file form
// does not.
TEST(IoBytes, InputForms) {
  const BytesCase cases[] = {
      {"INPUT X%", cat({ax(0xFFFF), svc(32), screen(), print_char(63), svc(28), screen(), print_char(13), svc(29),
                        kStoreX, svc(33), kEnd})},
      // A prompt with "," shows no question mark; ";" after INPUT keeps the line.
      {"INPUT ; \"N\", X%",
       cat({screen(), literal("N"), svc(14), ax(0xFFFF), svc(32), svc(28), svc(29), kStoreX, svc(33), kEnd})},
      {"INPUT \"N\"; X%", cat({screen(), literal("N"), svc(14), ax(0xFFFF), svc(32), screen(), print_char(63),
                              svc(28), screen(), print_char(13), svc(29), kStoreX, svc(33), kEnd})},
      // The file form reads its fields without any screen output.
      {"INPUT #1, X%, A$", cat({ax(1), svc(32), svc(29), kStoreX, svc(31), ax(32), svc(0), kEnd})},
      {"LINE INPUT A$", cat({ax(0xFFFF), svc(32), svc(34), screen(), print_char(13), ax(32), svc(0), kEnd})},
      {"LINE INPUT \"P\"; A$",
       cat({screen(), literal("P"), svc(14), ax(0xFFFF), svc(32), svc(34), print_char(13), ax(32), svc(0), kEnd})},
      {"LINE INPUT #3, A$", cat({ax(3), svc(32), svc(34), ax(32), svc(0), kEnd})},
  };
  for (const BytesCase& c : cases) expect_main_body(c);
}

// LOCATE splits its arguments over three services: the first two go to 35, the third to 36 in AX,
// the last two to 37. A group with no argument emits no call, so LOCATE ,,0 calls 36 alone. Within
// a group in use the missing one is pushed as FFFFh, as is COLOR's third.
TEST(IoBytes, ScreenStatements) {
  const BytesCase cases[] = {
      {"LOCATE , 5", cat({pushc(0xFFFF), ax(5), push_ax(), svc(35), kEnd})},
      {"LOCATE 3", cat({ax(3), push_ax(), pushc(0xFFFF), svc(35), kEnd})},
      {"LOCATE ,,0", cat({ax(0), svc(36), kEnd})},
      {"LOCATE 1,2,3,4,5", cat({ax(1), push_ax(), ax(2), push_ax(), svc(35), ax(3), svc(36), ax(4), push_ax(),
                                ax(5), push_ax(), svc(37), kEnd})},
      {"LOCATE ,,,,7", cat({pushc(0xFFFF), ax(7), push_ax(), svc(37), kEnd})},
      {"COLOR 1, 2", cat({ax(1), push_ax(), ax(2), push_ax(), pushc(0xFFFF), svc(38), kEnd})},
      {"COLOR 1, 2, 3", cat({ax(1), push_ax(), ax(2), push_ax(), ax(3), push_ax(), svc(38), kEnd})},
      {"CLS", cat({svc(43), kEnd})},
      {"WINDOW 1, 2, 3, 4",
       cat({ax(1), push_ax(), ax(2), push_ax(), ax(3), push_ax(), ax(4), push_ax(), svc(63), kEnd})},
      {"SET BREAK ON", cat({ax(1), svc(27), kEnd})},
      {"SET BREAK OFF", cat({ax(0), svc(27), kEnd})},
      {"SET BREAK X%", cat({{0xA1, 0xD4, 0x00}, svc(27), kEnd})},
  };
  for (const BytesCase& c : cases) expect_main_body(c);
}

// Both OPEN forms must end in the same order: name, mode, file number, record length, access code.
// The form with the mode first in the source therefore has its strings swapped. Without a length
// 128 is pushed, and without an ACCESS clause the code is 1, the same as for LOCK READ WRITE.
// FIELD passes the file number once, then each width with its descriptor slot.
TEST(IoBytes, FileStatements) {
  const BytesCase cases[] = {
      {"OPEN \"F\" FOR OUTPUT AS #1",
       cat({literal("F"), literal("O"), ax(1), push_ax(), pushc(128), pushc(1), svc(44), kEnd})},
      {"OPEN \"R\", 1, \"F\", 64",
       cat({literal("F"), literal("R"), ax(1), push_ax(), ax(64), push_ax(), pushc(1), svc(44), kEnd})},
      {"OPEN \"F\" AS 2 LEN = 32",
       cat({literal("F"), literal("R"), ax(2), push_ax(), ax(32), push_ax(), pushc(1), svc(44), kEnd})},
      {"OPEN \"F\" FOR APPEND ACCESS SHARED AS 1",
       cat({literal("F"), literal("A"), ax(1), push_ax(), pushc(128), pushc(4), svc(44), kEnd})},
      {"OPEN \"F\" FOR INPUT ACCESS LOCK READ WRITE AS 1",
       cat({literal("F"), literal("I"), ax(1), push_ax(), pushc(128), pushc(1), svc(44), kEnd})},
      {"OPEN \"F\" ACCESS LOCK READ AS 1",
       cat({literal("F"), literal("R"), ax(1), push_ax(), pushc(128), pushc(3), svc(44), kEnd})},
      {"OPEN \"F\" ACCESS LOCK WRITE AS 1",
       cat({literal("F"), literal("R"), ax(1), push_ax(), pushc(128), pushc(2), svc(44), kEnd})},
      {"CLOSE", cat({ax(0), svc(45), kEnd})},
      {"CLOSE #1, 2", cat({ax(1), svc(45), ax(2), svc(45), kEnd})},
      {"RESET", cat({ax(0), svc(45), kEnd})},
      {"FIELD #1, 10 AS A$", cat({ax(1), svc(48), ax(10), push_ax(), ax(32), svc(49), kEnd})},
      // The record number travels as a real; none means the next record.
      {"GET 1", cat({ax(1), push_ax(), real_const(-1.0), svc(50), kEnd})},
      {"PUT #1, 7", cat({ax(1), push_ax(), real_const(7.0), svc(51), kEnd})},
  };
  for (const BytesCase& c : cases) expect_main_body(c);
}

}  // namespace
}  // namespace kvn::test
