// The output side of the console: PRINT items, tab stops, TAB and SPC, the
// screen writer's wrap and scroll, the text window, LOCATE, COLOR and the
// printer channel.
#include <gtest/gtest.h>

#include "tests/runtime/console_fixture.h"

namespace kvn::test {
namespace {

std::string blanks(size_t n) { return std::string(n, ' '); }

TEST(ConsoleOutput, ItemsTabStopsTabAndSpc) {
  auto r = run_console(R"(PRINT 5; -0.5; "|"
PRINT "A", "B"
LOCATE , 71: PRINT , "x"
LOCATE , 73: PRINT , "y"
PRINT TAB(1); "t"
PRINT "ab"; TAB(5); "c"; TAB(2); "d"
PRINT "["; SPC(3); "]"; SPC(0); SPC(-2); "|"
PRINT 1, 2,
PRINT "same row"
)");
  std::vector<std::string> want = {
      "5-0.5|", "A       B",
      blanks(72) + "x",  // column 70 goes to the stop at 72
      "",  "y",          // from 72 the next stop lies on the right edge
      "",  "t",          // TAB(1) at column 0 is not ahead: a new line first
      "ab  c", " d", "[   ]|", "1       2       same row",
  };
  EXPECT_EQ(r.rows, want);
}

TEST(ConsoleOutput, WrapAtTheRightEdgeAndScrollAtTheBottom) {
  auto r = run_console(R"(CLS
LOCATE 24, 1: PRINT STRING$(85, "w")
PRINT "end";
LOCATE 1, 80: PRINT "R";
LOCATE 25, 80: PRINT "Z";
)",
                       "", {}, true);
  // The last character on the bottom row scrolled everything up once more,
  // taking the R of the top row off the screen.
  ASSERT_EQ(r.rows.size(), 24u);
  for (int i = 0; i < 21; ++i) EXPECT_EQ(r.rows[i], "") << i;
  EXPECT_EQ(r.rows[21], std::string(80, 'w'));
  EXPECT_EQ(r.rows[22], "wwwww");
  EXPECT_EQ(r.rows[23], "end" + blanks(76) + "Z");
}

TEST(ConsoleOutput, WindowColorAndCursorFunctions) {
  auto r = run_console(R"(WINDOW 5, 11, 8, 30
COLOR 30, 1
CLS
PRINT CSRLIN; CSRCOL
PRINT "abcdefghijklmnopqrstuvwxyz"
LOCATE 4, 19: PRINT "PQ";
PRINT CSRLIN; CSRCOL;
COLOR 7, 0
LOCATE 3, 1: PRINT "back|"
)",
                       "", {}, true);
  // The window is rows 4-7, columns 10-29; "PQ" ends on its bottom right
  // corner and scrolls the window, not the screen: the banner stays.
  std::vector<std::string> want = {
      "Korvane BASIC run-time library", "Version 1.00", "", "",
      blanks(10) + "abcdefghijklmnopqrst",
      blanks(10) + "uvwxyz",
      blanks(10) + "back|" + blanks(13) + "PQ",
      blanks(10) + "42",  // CSRCOL is read after CSRLIN's value is printed
  };
  EXPECT_EQ(r.rows, want);
  // COLOR 30, 1 is blinking yellow on blue, and CLS filled the window with it.
  auto attrs = screen_lines(r.attrs);
  ASSERT_EQ(attrs.size(), 25u);
  std::string window_row = "07 07 07 07 07 07 07 07 07 07";
  for (int i = 0; i < 20; ++i) window_row += " 9E";
  for (int i = 0; i < 50; ++i) window_row += " 07";
  EXPECT_EQ(attrs[4], window_row);
  EXPECT_EQ(attrs[7], window_row);
  EXPECT_EQ(attrs[6].substr(30, 15), "07 07 07 07 07 ");
  EXPECT_EQ(attrs[3], attrs[8]);
}

TEST(ConsoleOutput, ArgumentErrors) {
  // WINDOW and TAB raise errors a handler can take; LOCATE and COLOR out of
  // range end the program whatever the handler.
  auto r = run_console(R"(ON ERROR GOTO handler
WINDOW 5, 5, 5, 10
WINDOW 1, 1, 26, 80
WINDOW 1, 0, 25, 80
PRINT TAB(0); "tab"
LOCATE 25, 80
LOCATE , 1
LOCATE 1, 1
PRINT "ok"
LOCATE 26, 1
PRINT "not here"
END
handler:
PRINT "error"; ERR; ERL
RESUME NEXT
)",
                       "", console_options(true), true);
  std::vector<std::string> want = {"okrvane BASIC run-time library", "Run-time error #20 in line 10.",
                                   "error202", "error203", "error204", "error205"};
  EXPECT_EQ(r.rows, want);

  const char* fatal[] = {"LOCATE 1, 81", "LOCATE 0, 1", "COLOR 32, 0", "COLOR 7, 16", "COLOR 7, 0, 32",
                         "COLOR -1, 0"};
  for (const char* statement : fatal) {
    SCOPED_TRACE(statement);
    std::string source = "ON ERROR GOTO handler\nPRINT \"before\"\n";
    source += statement;
    source += "\nPRINT \"after\"\nEND\nhandler:\nRESUME NEXT\n";
    auto f = run_console(source, "", console_options(true));
    EXPECT_EQ(joined(f.rows), "before|Run-time error #20 in line 3.");
  }
}

TEST(ConsoleOutput, PrinterKeepsItsOwnColumn) {
  TempDir dir;
  std::string exe = compile_program(dir, R"(PRINT "12345678901";
LPRINT "ab"; TAB(5); "c", "d"
LPRINT 12; -3; TAB(2); "x"
PRINT "|screen"
)");
  ASSERT_FALSE(exe.empty());
  std::string printer = (dir.path / "PRINTER.TXT").string();
  ConsoleRun r = run_console_vpc(exe, "", "PRINTER.TXT");
  EXPECT_EQ(r.exit_code, 0);
  ASSERT_GE(r.rows.size(), 3u);
  EXPECT_EQ(r.rows[2], "12345678901|screen");
  // Tab stops and TAB count from the printer's column, not the screen's.
  EXPECT_EQ(read_file(printer), "ab  c   d\r\n12-3\r\n x\r\n");
}

}  // namespace
}  // namespace kvn::test
