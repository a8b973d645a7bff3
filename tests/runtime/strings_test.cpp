// The string services and string functions, run as one program whose
// screen is compared line by line (and with DOSBox's when it is there).
#include <gtest/gtest.h>

#include "runtime/runtime_image.h"
#include "tests/runtime/runtime_fixture.h"

namespace kvn::test {
namespace {

// Runs `source` (16 static descriptors, 32..47) and returns the screen rows
// behind the banner.
std::vector<std::string> run_lines(const std::string& source, bool with_dosbox = true) {
  // An empty result means NASM refused the source and its message is already on stderr.
  auto code = assemble_program(source);
  // This function returns a value, so gtest's ASSERT macros, which return nothing, can't be used
  // here. EXPECT records the failure and the plain return below stops the run before an empty
  // image reaches layout_for, where 0 paragraphs minus 1 would wrap to 65535.
  EXPECT_FALSE(code.empty());
  if (code.empty()) return {};
  TempDir dir;
  // The default layout gives 32 + 16 = 48 string slots and 212 + 64 bytes of data. The static
  // variables therefore start at DS:0D4h (212), and the programs below use that address directly.
  auto exe = write_program(dir, code, layout_for(code));
  RunResult vpc = run_on_virtual_pc(exe);
  EXPECT_EQ(vpc.end, "exited");
  EXPECT_EQ(vpc.exit_code, 0);
  if (with_dosbox && compare_with_dosbox()) {
    RunResult box = run_under_dosbox(exe);
    EXPECT_EQ(box.exit_code, 0);
    // The raw screens are compared before any rows are removed, so the banner has to match as
    // well.
    EXPECT_EQ(box.screen, vpc.screen);
  }
  auto lines = screen_lines(vpc.screen);
  // The banner takes two rows. The size check keeps the erase in range when a program printed less
  // than that.
  if (lines.size() >= 2) lines.erase(lines.begin(), lines.begin() + 2);
  return lines;
}

// Operands go on the string stack or through ARG in source order, and the service or function
// called next uses them. A wrong row usually points to the block that printed it, but the last row
// covers the whole program: [30h] must read 0 after all these calls. The case functions are tried
// with characters just outside the letters: '{' and '`' border a to z, '@' and '[' border A to Z,
// and all four must come back unchanged.
TEST(StringSpace, AssignmentConcatenationAndFunctions) {
  // The two adjacent literals join into one program with a single MAIN, so the comparisons run on
  // whatever state the first half left. They print -1 for true and 0 for false.
  auto lines = run_lines(R"(
main:   MAIN
        LIT 'Hello'
        STORE 32
        PUSHS 32
        LIT ', world'
        SVC 17
        STORE 33
        PUSHS 33
        SVC 14
        NEWLINE
        PUSHS 33
        NFN 1
        PRINTI
        NEWLINE
        ; LEFT$ 5, LEFT$ -1 (unsigned: all), RIGHT$ 5
        PUSHS 33
        ARG 5
        SFN 1
        BRACKETED
        PUSHS 33
        ARG -1
        SFN 1
        BRACKETED
        PUSHS 33
        ARG 5
        SFN 2
        BRACKETED
        NEWLINE
        ; MID$ start 0, start 4 count 2, start 2 without count, start 6
        LIT 'abcde'
        ARG 0
        ARG 3
        SFN 3
        BRACKETED
        LIT 'abcde'
        ARG 4
        ARG 2
        SFN 3
        BRACKETED
        LIT 'abcde'
        ARG 2
        ARG -1
        SFN 3
        BRACKETED
        LIT 'abcde'
        ARG 6
        ARG 1
        SFN 3
        BRACKETED
        NEWLINE
        ; INSTR: found at 3 from 1, not from 5, empty pattern, pattern too long
        ARG 1
        LIT 'abcdef'
        LIT 'cd'
        NFN 7
        PRINTI
        BLANK
        ARG 5
        LIT 'abcdef'
        LIT 'cd'
        NFN 7
        PRINTI
        BLANK
        ARG 2
        LIT 'abc'
        LIT ''
        NFN 7
        PRINTI
        BLANK
        ARG 1
        LIT 'ab'
        LIT 'abc'
        NFN 7
        PRINTI
        BLANK
        ARG 4
        LIT 'abcdef'
        LIT 'ef'
        NFN 7
        PRINTI
        NEWLINE
        ; ASC
        LIT ''
        NFN 3
        PRINTI
        BLANK
        LIT 'A'
        NFN 3
        PRINTI
        NEWLINE
        ; SPACE$, STRING$, the trims, the cases
        ARG 3
        SFN 5
        BRACKETED
        ARG 4
        ARG 42
        SFN 6
        BRACKETED
        LIT '  ab  '
        SFN 8
        BRACKETED
        LIT '  ab  '
        SFN 9
        BRACKETED
        LIT '    '
        SFN 9
        BRACKETED
        LIT 'aBz{`'
        SFN 10
        BRACKETED
        LIT 'AbZ@['
        SFN 12
        BRACKETED
        NEWLINE
)"
                         R"(
        ; comparisons: prefix smaller, 80h after z, equality, the others
        LIT 'ab'
        LIT 'abc'
        mov ax, 1
        SVC 19
        PRINTI
        BLANK
        LIT 'z'
        LIT 80h
        mov ax, 1
        SVC 19
        PRINTI
        BLANK
        LIT 'abc'
        LIT 'abc'
        mov ax, 0
        SVC 19
        PRINTI
        BLANK
        LIT 'abd'
        LIT 'abc'
        mov ax, 3
        SVC 19
        PRINTI
        BLANK
        LIT 'b'
        LIT 'a'
        mov ax, 4
        SVC 19
        PRINTI
        BLANK
        LIT 'a'
        LIT 'a'
        mov ax, 5
        SVC 19
        PRINTI
        BLANK
        LIT ''
        LIT ''
        mov ax, 3
        SVC 19
        PRINTI
        BLANK
        LIT 'abc'
        LIT 'ab'
        mov ax, 2
        SVC 19
        PRINTI
        NEWLINE
        ; the string stack is back where it started
        mov ax, [30h]
        PRINTI
        NEWLINE
)",
                         false);
  // DOSBox runs once below, with the whole program; this half is checked
  // on the virtual PC only to keep the run short.
  std::vector<std::string> want = {
      "Hello, world",
      "12",
      "[Hello][Hello, world][world]",
      "[][de][bcde][]",
      "3 0 2 0 5",
      "0 65",
      "[   ][****][  ab][ab  ][][ABZ{`][abz@[]",
      "-1 -1 -1 0 -1 0 -1 -1",
      "0",
  };
  // Comparing whole vectors also catches missing or extra rows.
  EXPECT_EQ(lines, want);
}

// Later steps build on earlier ones: descriptor 33 holds '123XY' after the first MID$ assignment,
// so writing two characters of 'XYZ' at 1 gives 'XY3XY'. Descriptor 40 has nothing stored before
// its LSET, so its length stays 0 and it prints as [].
TEST(StringSpace, SetsMidAssignmentFixedStringsAndBlocks) {
  // The word at 0DAh lies just behind the six-byte fixed string at 0D4h to 0D9h and keeps the
  // earlier heap mark. The mark moves down as blocks are taken, so neg turns the difference into a
  // positive number of paragraphs.
  auto lines = run_lines(R"(
main:   MAIN
        ; LSET and RSET keep the variable's length
        LIT '12345'
        STORE 32
        LIT 'ab'
        mov ax, 32
        SVC 57
        PUSHS 32
        BRACKETED
        LIT 'ab'
        mov ax, 32
        SVC 69
        PUSHS 32
        BRACKETED
        LIT 'abcdefg'
        mov ax, 32
        SVC 57
        PUSHS 32
        BRACKETED
        LIT 'abcdefg'
        mov ax, 32
        SVC 69
        PUSHS 32
        BRACKETED
        LIT 'xy'
        mov ax, 40
        SVC 57
        PUSHS 40
        BRACKETED
        NEWLINE
        ; MID$(C$, 4, 10) = "XYZ" replaces characters 4 and 5 only
        LIT '12345'
        STORE 33
        ARG 33
        ARG 4
        ARG 10
        LIT 'XYZ'
        SVC 58
        PUSHS 33
        BRACKETED
        ARG 33
        ARG 1
        ARG 2
        LIT 'XYZ'
        SVC 58
        PUSHS 33
        BRACKETED
        NEWLINE
        ; a fixed-length string of 6 at DS:0D4h
        LIT 'abc'
        mov ax, 0D4h
        mov cx, 6
        SVC 76
        mov ax, 0D4h
        mov cx, 6
        SVC 77
        BRACKETED
        LIT 'abcdefgh'
        mov ax, 0D4h
        mov cx, 6
        SVC 76
        ARG 0D4h
        ARG 6
        ARG 2
        ARG 3
        LIT 'XYZW'
        SVC 78
        mov ax, 0D4h
        mov cx, 6
        SVC 77
        BRACKETED
        NEWLINE
        ; blocks: "" into a variable without one takes a paragraph; 14
        ; characters fill a one-paragraph block exactly, so the second store
        ; of 14 needs a new block; 13 twice reuses the block
        mov ax, [10h]           ; the heap's low-water mark
        mov [0DAh], ax
        LIT ''
        STORE 34
        mov ax, [10h]           ; the heap's low-water mark
        sub ax, [0DAh]
        neg ax
        PRINTI
        BLANK
        mov ax, [10h]           ; the heap's low-water mark
        mov [0DAh], ax
        LIT '12345678901234'
        STORE 35
        LIT 'abcdefghijklmn'
        STORE 35
        mov ax, [10h]           ; the heap's low-water mark
        sub ax, [0DAh]
        neg ax
        PRINTI
        BLANK
        mov ax, [10h]           ; the heap's low-water mark
        mov [0DAh], ax
        LIT '1234567890123'
        STORE 36
        LIT 'abcdefghijklm'
        STORE 36
        mov ax, [10h]           ; the heap's low-water mark
        sub ax, [0DAh]
        neg ax
        PRINTI
        BLANK
        PUSHS 35
        SVC 14
        BLANK
        PUSHS 36
        SVC 14
        NEWLINE
        ; dynamic descriptors start one above the static count
        SVC 41
        PRINTI
        BLANK
        SVC 41
        PRINTI
        NEWLINE
)");
  // RSET of a value that is too long keeps its first characters, as LSET does: 'abcdefg' becomes
  // 'abcde' both times. In the last row, 49 is one above the 48 slots of the default layout, so
  // another static count would change it.
  std::vector<std::string> want = {
      "[ab   ][   ab][abcde][abcde][]",
      "[123XY][XY3XY]",
      "[abc   ][aXYZef]",
      "1 2 1 abcdefghijklmn abcdefghijklm",
      "49 50",
  };
  EXPECT_EQ(lines, want);
}

// Lengths above 32,767 are still lengths: a MID$ assignment at 30,000 into
// a 40,000-character variable is in range; LEN says 32767, the most an
// integer holds.
TEST(StringSpace, MidAssignmentIntoALongString) {
  // Two strings of 20000 blanks make 40000 characters, which would be -25536 as a signed 16-bit
  // number; a signed range check would reject position 30000. The count of 2 drops the 'z', and
  // reading 4 characters from 29999 shows an untouched blank on either side of 'xy'.
  auto lines = run_lines(R"(
main:   MAIN
        ARG 20000
        SFN 5
        ARG 20000
        SFN 5
        SVC 17
        STORE 32
        ARG 32
        ARG 30000
        ARG 2
        LIT 'xyz'
        SVC 58
        PUSHS 32
        ARG 29999
        ARG 4
        SFN 3
        BRACKETED
        PUSHS 32
        NFN 1
        PRINTI
        NEWLINE
        SVC 4
)", false);
  // ASSERT rather than EXPECT, because run_lines may return no rows and lines[0] would then be out
  // of range.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "[ xy ]32767");
}

}  // namespace
}  // namespace kvn::test
