// Watch points and variable display: finding a typed name, subscripts,
// values by type, and the watch lines moving the source window.
#include "tests/debugger/debugger_fixture.h"

namespace kvn::test {
namespace {

// Line 6 is where every test stops to look (after one F5 to it).
const char* const kVars =
    "DIM A%(3, 3)\n"
    "FOR I% = 0 TO 3: FOR J% = 0 TO 3: A%(I%, J%) = 10 * I% + J%: NEXT: NEXT\n"
    "X! = 2.5: D# = 1E+20: S$ = STRING$(100, \"s\")\n"
    "CONST LIMIT = 12\n"
    "N% = -3\n"
    "PRINT N%\n";

std::string message_after(const std::string& typed) {
  DebugSession s(kVars, "{Down}{Down}{Down}{Down}{Down}{F7}{F8}" + typed + "{Enter}{Alt-X} ");
  s.go();
  EXPECT_EQ(s.stops.size(), 8u);
  return s.stops.back()[24];
}

TEST(DebuggerWatch, DisplayFindsVariablesAndRefusesOthers) {
  // A%(4, 0) would land on flat element 4, which is inside the 16 elements, so each subscript has
  // to be checked against its own bound. Subscripts must be literal numbers and match the array's
  // dimensions. LIMIT gets a trailing point because constants are shown in the real format.
  struct { const char* typed; const char* shown; } cases[] = {
      {"n%", "Value=[-3]"},
      {"A%(1, 2)", "Value=[12]"},  // element 1 + 2 * 4 of the first-fastest layout
      {"A%(3,0)", "Value=[30]"},
      {"A%(4, 0)", "  Variable not found."},
      {"A%(I%, 1)", "  Variable not found."},
      {"A%(1)", "  Variable not found."},
      {"A%", "  Variable not found."},
      {"X%", "  Variable not found."},  // only X! exists
      {"X!", "Value=[2.5]"},
      {"D#", "Value=[1.e+020]"},
      {"LIMIT", "Value=[12.]"},
      {"NOSUCH", "  Variable not found."},
  };
  for (const auto& c : cases) EXPECT_EQ(message_after(c.typed), c.shown) << c.typed;
}

TEST(DebuggerWatch, EmptyInputDoesNothing) {
  EXPECT_EQ(message_after(""), "");
}

TEST(DebuggerWatch, WatchLinesPushTheSourceDownAndRenumberOnDelete) {
  DebugSession s(kVars,
                 "{Down}{Down}{Down}{Down}{Down}{F7}"
                 "{F4}n%{Enter}{F4}x!{Enter}wa%(1,2){Enter}"
                 "{F3}0{F3}*{Alt-X} ");
  s.go();
  // Unlike typed names, the answers to F3 do record stops: five Downs, F7, two F4, w, F3, 0, F3, *
  // and Alt-X make 14. Index 9 is thus the screen before the first F3, 11 the one after its
  // answer.
  ASSERT_EQ(s.stops.size(), 14u);
  const Snapshot& three = s.stops[9];
  EXPECT_EQ(three[1], "0)N%:-3");
  EXPECT_EQ(three[2], "1)X!:2.5");
  EXPECT_EQ(three[3], "2)A%(1,2):12");
  EXPECT_NE(three[4].find(" Source "), std::string::npos);
  EXPECT_EQ(three[5].substr(0, 6), "   2: ");  // the first line with code
  const Snapshot& two = s.stops[11];  // after deleting 0
  EXPECT_EQ(two[1], "0)X!:2.5");
  EXPECT_EQ(two[2], "1)A%(1,2):12");
  EXPECT_NE(two[3].find(" Source "), std::string::npos);
  const Snapshot& none = s.stops[13];
  EXPECT_NE(none[1].find(" Source "), std::string::npos);
  EXPECT_EQ(none[2].substr(0, 6), "   2: ");
}

TEST(DebuggerWatch, LongStringIsCutBeforeTheLastColumn) {
  DebugSession s(kVars, "{Down}{Down}{Down}{Down}{Down}{F7}{F4}s${Enter}{Alt-X} ");
  s.go();
  ASSERT_EQ(s.stops.size(), 8u);
  // The "0)S$:" prefix takes 5 columns, so 73 of the 100 characters fill the row up to column 78.
  EXPECT_EQ(s.stops[7][1], "0)S$:" + std::string(73, 's'));
}

TEST(DebuggerWatch, ConstantIsShownButNotWatched) {
  DebugSession s(kVars, "{F4}LIMIT{Enter}{Alt-X} ");
  s.go();
  ASSERT_EQ(s.stops.size(), 2u);
  EXPECT_EQ(s.stops[1][24], "Constant=[12.]");
  EXPECT_NE(s.stops[1][1].find(" Source "), std::string::npos);
}

TEST(DebuggerWatch, EleventhWatchIsRefused) {
  std::string keys;
  for (int i = 0; i < 11; ++i) keys += "{F4}N%{Enter}";
  // Repeating N% works because duplicates are not merged; each takes a slot of its own.
  DebugSession s(kVars, keys + "{Alt-X} ");
  s.go();
  // The refused 11th leaves its typed name to the command loop: 3 more keys.
  ASSERT_EQ(s.stops.size(), 15u);
  EXPECT_EQ(s.stops.back()[10].substr(0, 5), "9)N%:");
  EXPECT_EQ(s.stops.back()[24], " Too many watch points.");
}

// Up to eight significant digits are kept: 12345678 stays plain, while 123456789 is rounded and
// gets an exponent. The point is always written, and a zero before it is dropped except for 0
// itself.
TEST(DebuggerWatch, RealFormat) {
  struct { double v; const char* text; } cases[] = {
      {5, "5."}, {2.5, "2.5"}, {-0.25, "-.25"}, {12345678, "12345678."},
      {123456789, "1.2345679e+008"}, {0.01, "1.e-002"}, {1.0 / 3, ".33333333"},
      {0, "0."},
  };
  for (const auto& c : cases) EXPECT_EQ(DebuggerUi::format_real(c.v), c.text) << c.v;
}

}  // namespace
}  // namespace kvn::test
