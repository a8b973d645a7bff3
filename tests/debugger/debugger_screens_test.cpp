// The debugger screen on a stopped program: layout, stepping, breakpoints,
// running to the cursor, the trace and the output screen.
#include "tests/debugger/debugger_fixture.h"

namespace kvn::test {
namespace {

const char* const kProgram =
    "X% = 1\n"          // 1
    "PRINT \"hello\"\n" // 2
    "' a comment\n"     // 3
    "X% = X% + 1\n"     // 4
    "PRINT X%\n";       // 5

TEST(DebuggerScreens, StopsAtTheFirstLineWithTheFourWindows) {
  DebugSession s(kProgram, "{Alt-X} ");
  s.go();
  ASSERT_FALSE(s.stops.empty());
  const Snapshot& sc = s.stops[0];
  std::string watch = std::string("\xC9") + std::string(35, '\xCD') + " Watch " + std::string(36, '\xCD') + "\xBB";
  EXPECT_EQ(sc[0], watch);
  EXPECT_EQ(sc[1].size(), 80u);
  EXPECT_EQ(sc[1].substr(0, 1), "\xCC");
  EXPECT_NE(sc[1].find(" Source "), std::string::npos);
  EXPECT_NE(sc[21].find(" Trace "), std::string::npos);
  EXPECT_NE(sc[23].find(" Message "), std::string::npos);
  EXPECT_EQ(sc[23].size(), 80u);
  EXPECT_EQ(sc[2], "   1: X% = 1");
  EXPECT_EQ(sc[4], "   3: ' a comment");
  EXPECT_EQ(sc.attrs[2][0], 0x70);   // the current line in reverse video
  EXPECT_EQ(sc.attrs[3][0], 0x07);
  EXPECT_EQ(sc.attrs[0][0], 0x0A);   // lines and corners
  EXPECT_EQ(sc.attrs[0][36], 0x09);  // the title
  EXPECT_EQ(sc.cursor_row, 2);
  EXPECT_EQ(sc.cursor_col, 0);
}

TEST(DebuggerScreens, SingleStepMovesTheCurrentLineAndFillsTheTrace) {
  DebugSession s(kProgram, "{F10}{F10}{F10}{Alt-X} ");
  s.go();
  ASSERT_EQ(s.stops.size(), 4u);
  // The comment line has no code, so the third stop is on line 4.
  const Snapshot& sc = s.stops[2];
  EXPECT_EQ(sc.attrs[5][0], 0x70);
  EXPECT_EQ(sc.attrs[2][0], 0x07);
  EXPECT_EQ(sc.attrs[3][0], 0x07);
  EXPECT_EQ(s.stops[3][22], "  1    2    4");
}

TEST(DebuggerScreens, OutputScreenShowsTheProgramsOwnScreen) {
  DebugSession s(kProgram, "{F10}{F10}{F2}x{Alt-X} ");
  s.go();
  ASSERT_EQ(s.stops.size(), 5u);
  const Snapshot& out = s.stops[3];  // waiting for the key under F2
  EXPECT_EQ(out[0].find("Watch"), std::string::npos);
  bool hello = false;
  for (auto& r : out.rows) hello |= r == "hello";
  EXPECT_TRUE(hello);
  // The program's (hidden) cursor comes back with its screen, not the
  // debugger's on the source window.
  EXPECT_FALSE(out.cursor_row == 2 && out.cursor_col == 0);
  // Any key brings the debugger back unchanged.
  EXPECT_EQ(s.stops[4].rows, s.stops[2].rows);
}

TEST(DebuggerScreens, BreakpointToggleAndGo) {
  // Cursor down to line 4, F9 sets it (colour 12), F9 again clears it, F9
  // once more and F5 runs to it.
  DebugSession s("FOR I% = 1 TO 3\nX% = I%\nNEXT\nPRINT X%\n",
                 "{Down}{F9}{F9}{F9}{F5}{F5}{F5}{F5} ");
  auto out = s.go();
  EXPECT_EQ(out.error_number, 0);
  ASSERT_GE(s.stops.size(), 5u);
  EXPECT_EQ(s.stops[2].attrs[3][0], 0x0C);
  EXPECT_EQ(s.stops[3].attrs[3][0], 0x07);
  // After F5 the breakpoint stops on each pass through line 2.
  EXPECT_EQ(s.stops[5].attrs[3][0], 0x70);
  EXPECT_EQ(s.stops.size(), 8u);
}

TEST(DebuggerScreens, BreakpointOnAJumpTargetStopsOnEveryPass) {
  // GOTO 10 lands on line 2's debugger hook, not behind it.
  DebugSession s("I% = 0\n10 I% = I% + 1\nIF I% < 3 THEN GOTO 10\nPRINT I%\n", "{Down}{F9}{F5}{F5}{F5}{F5} ");
  auto out = s.go();
  EXPECT_EQ(out.error_number, 0);
  ASSERT_EQ(s.stops.size(), 6u);
  for (size_t pass = 3; pass < 6; ++pass) EXPECT_EQ(s.stops[pass].attrs[3][0], 0x70) << pass;
}

TEST(DebuggerScreens, GoToCursorStopsOnceAndBeepsWithoutCode) {
  // F7 on the comment (line 3) beeps and stays; on line 4 it runs there and
  // stops once; F5 then runs to the end.
  DebugSession s(kProgram, "{Down}{Down}{F7}{Down}{F7}{F5} ");
  auto out = s.go();
  EXPECT_EQ(out.error_number, 0);
  ASSERT_EQ(s.stops.size(), 6u);
  EXPECT_EQ(s.stops[3].attrs[2][0], 0x70);  // still stopped on line 1
  EXPECT_EQ(s.stops[5].attrs[5][0], 0x70);  // stopped on line 4
  EXPECT_EQ(s.stops[5][22], "  1    2");
}

TEST(DebuggerScreens, HelpScreen) {
  DebugSession s(kProgram, "{F1}x{Alt-X} ");
  s.go();
  ASSERT_EQ(s.stops.size(), 3u);
  const Snapshot& h = s.stops[1];
  EXPECT_EQ(h[1].substr(31, 17), "Debug Help System");
  EXPECT_EQ(h[13].substr(4, 28), "Alt-X:  Force program to END");
  EXPECT_EQ(h[0].substr(0, 1), "\xC9");
  EXPECT_EQ(s.stops[2].rows, s.stops[0].rows);
}

}  // namespace
}  // namespace kvn::test
