// PRINT USING: string and numeric fields, their flags and rounding, the
// literal text around them, reuse of the format, and its errors.
#include <gtest/gtest.h>

#include "tests/runtime/console_fixture.h"

namespace kvn::test {
namespace {

struct UsingCase {
  const char* format;  // BASIC string literal contents
  const char* item;    // a BASIC expression
  const char* shown;
};

TEST(PrintUsing, FieldsOfEveryKind) {
  const UsingCase cases[] = {
      // digits, point and the rounding of the decimals
      {"##.##", "3.14159", " 3.14"},
      {"##.##", "123.4", "%%.40"},
      {"#", "0.5", "1"},
      {"#.#", "0.25", "0.3"},
      {"#.#", "0.2501", "0.2"},  // a 5 followed by a 0 is cut
      {"#.#", "0.96", "1.0"},
      {"##", "99.5", "%%"},
      {".##", "0.5", ".50"},
      {"##.", "5", "  5"},  // a point without decimals only takes room
      {"##.##", "-0.001", "-0.00"},
      {"#####", "1E20", "%%%%%"},
      {"###.#", "1.5E-30", "  0.0"},
      {"###", "7", "  7"},
      {"######", "-32768", "-32768"},
      // commas
      {"#,###.##", "1234.5", "1,234.50"},
      {"##,###.##", "1234.5", " 1,234.50"},
      {"#,###", "1234567", "%%%%%"},
      // digits that fit without their commas are written without them
      {"#,###", "12345", "12345"},
      {"#,###", "-1234", "%,234"},
      {"##,###", "12345", "12,345"},
      {"**#,###", "12345", "*12,345"},
      {"$$#,###", "12345", "$12,345"},
      {"**$#,###", "12345", "*$12,345"},
      {"+#,###", "12345", "+12345"},
      {"#,###-", "-12345", "12345-"},
      {"#,###.##", "12345.678", "12345.68"},
      // signs
      {"+###", "5", "  +5"},
      {"+###", "-5", "  -5"},
      {"###-", "-5", "  5-"},
      {"###-", "5", "  5 "},
      {"##.##-", "-1.5", " 1.50-"},
      {"-##", "-5", " -5"},
      {"##", "-12", "%2"},  // no room for the sign
      {"###", "-12", "-12"},
      // fill and dollar
      {"**$##.##", "12.5", "**$12.50"},
      {"**###", "42", "***42"},
      {"$$###", "42", "  $42"},
      {"$$#", "123", "%23"},
      // exponent
      {"##.##^^^^", "12345", "12.35E+03"},
      {".##^^^^", "0.000123", ".12E-03"},
      {"#.#^^^^", "9.99", "1.0E+01"},
      {"#.##^^^^", "1E200", "1.00E+%%"},
      {"#.##^^^^", "0", "0.00E+00"},
      {"+#.#^^^^", "-25", "-2.5E+01"},
      // strings
      {"\\  \\", "\"ABCDEF\"", "ABCD"},
      {"\\    \\", "\"AB\"", "AB    "},
      {"!", "\"ABCDEF\"", "A"},
      {"&", "\"ABCDEF\"", "ABCDEF"},
      {"x\\ ", "\"ABCDEF\"", "xAB"},  // a backslash without a partner runs to the end
      // literal text around the fields
      {"_###", "5", "# 5"},
      {"$ . * ^ a##", "5", "$ . * ^ a 5"},
      {".#", "5", "%0"},  // no digit position for the 5: the field says so
  };
  // One screen holds 20 cases.
  const size_t per_run = 20;
  for (size_t first = 0; first < std::size(cases); first += per_run) {
    size_t end = std::min(std::size(cases), first + per_run);
    std::string source;
    for (size_t i = first; i < end; ++i) {
      source += "PRINT \"[\";: PRINT USING \"";
      source += cases[i].format;
      source += "\"; ";
      source += cases[i].item;
      source += ";: PRINT \"]\"\n";
    }
    auto r = run_console(source);
    ASSERT_EQ(r.rows.size(), end - first);
    for (size_t i = first; i < end; ++i) {
      SCOPED_TRACE(std::string(cases[i].format) + " with " + cases[i].item);
      EXPECT_EQ(r.rows[i - first], std::string("[") + cases[i].shown + "]");
    }
  }
}

TEST(PrintUsing, SeveralItemsAndReuse) {
  auto r = run_console(R"(PRINT USING "## "; 1; 2; 3
PRINT USING "x=## y=##;"; 1; 2; 3
PRINT USING "& ##"; "ab"; 5
PRINT USING "## |"; 1, 2;
PRINT "end"
A$ = "##.#"
PRINT USING A$ + " "; 1.25; -1.25
OPEN "O", 1, "U.TXT"
PRINT #1, USING "[&] ##.#"; "f"; 2.25
CLOSE 1
OPEN "I", 1, "U.TXT"
LINE INPUT #1, L$
PRINT L$
)");
  // Behind the last field the rest of the format is written; the next item
  // goes back to the first field without the text in front of it.
  std::vector<std::string> want = {" 1  2  3", "x= 1 y= 2; 3 y=", "ab  5", " 1 | 2 |end", " 1.3 -1.3", "[f]  2.3"};
  EXPECT_EQ(r.rows, want);
}

TEST(PrintUsing, Errors) {
  auto r = run_console(R"(ON ERROR GOTO handler
PRINT USING "abc"; 1
PRINT USING STRING$(256, "#"); 1
PRINT USING STRING$(255, "#"); 1
PRINT USING "##"; "x"
PRINT USING "&"; 5
PRINT USING "* ^^^ x"; 5
END
handler:
PRINT "|"; ERR; ERL
RESUME NEXT
)",
                       "", console_options(true));
  // A format without a field writes its text and then fails; so does one
  // that is too long to hold.
  std::vector<std::string> want = {"abc|202", "|203", "", "", "", std::string(14, ' ') + "1",
                                   "|145", "|146", "* ^^^ x|207"};
  EXPECT_EQ(r.rows, want);
}

}  // namespace
}  // namespace kvn::test
