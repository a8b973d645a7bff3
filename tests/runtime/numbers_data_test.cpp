// READ and RESTORE: items read as strings and through both readers, RESTORE
// to a label and to the start, and the two errors (a mismatch and the end
// of the DATA).
#include "tests/runtime/numbers_fixture.h"

namespace kvn::test {
namespace {

TEST(NumbersData, ReadAndRestore) {
  std::string screen = run_numbers_program(
      "ON ERROR GOTO handler\n"
      "READ a%, b%, x#, s$, t$\n"
      "PRINT a%; b%; x#; \"[\"; s$; \"][\"; t$; \"]\"\n"
      "READ y!, z#\n"
      "PRINT y!; z#\n"
      "RESTORE again\n"
      "READ u$, v%\n"
      "PRINT u$; v%\n"
      "RESTORE\n"
      "READ w%\n"
      "PRINT w%\n"
      "RESTORE bad\n"
      "READ n%: PRINT n%\n"
      "READ r#: PRINT r#\n"
      "READ q$: PRINT q$\n"
      "READ q$: PRINT \"past\"\n"
      "PRINT \"done\"\n"
      "END\n"
      "handler:\nPRINT \"error\"; ERR; \" \";\nRESUME NEXT\n"
      "DATA 12, &HFF, -2.5E3, hello, \"a, b\"\n"
      "DATA .5, 1E300\n"
      "again:\n"
      "DATA 3.7, 3.7\n"
      "bad:\n"
      "DATA 12x, 1.5.5, last\n",
      trapping_errors());
  std::vector<std::string> lines = screen_lines(screen);
  std::vector<std::string> want = {
      // Unquoted items were upper-cased with the line.
      "12255-2500[HELLO][a, b]",
      "0.51E300",
      "3.73",
      "12",
      // A failed READ leaves the variable alone.
      "error14 0",
      "error14 0",
      "LAST",
      "error24 past",
      "done",
  };
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(i < lines.size() ? lines[i] : "(no line)", want[i]) << i;
}

}  // namespace
}  // namespace kvn::test
