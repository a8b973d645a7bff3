// The input side of the console: the keyboard line editor, INPUT fields and
// REDO FROM START, LINE INPUT, INKEY$, INSTAT and INPUT$, and the fields of
// INPUT # on a file.
#include <gtest/gtest.h>

#include "tests/runtime/console_fixture.h"

namespace kvn::test {
namespace {

struct InputCase {
  const char* name;
  const char* source;
  const char* keys;
  std::vector<std::string> rows;  // behind the banner
};

TEST(ConsoleInput, KeyboardFieldsAndRedo) {
  const std::string z260(260, 'z');
  const InputCase cases[] = {
      {"too many values, then a trailing comma",
       "INPUT A%, B%\nPRINT A%; B%\nINPUT A%, B%\nPRINT A%; B%\n",
       "1,2,3{Enter}4,5{Enter}1,2,{Enter}",
       {"?1,2,3", "", "?REDO FROM START", "4,5", "45", "?1,2,", "12"}},
      {"integer fields: a fraction is cut, letters, range and radix",
       "INPUT \"int\"; I%\nPRINT I%\nINPUT \"n\", I%\nPRINT I%\nINPUT ; J%\nPRINT \"|\"; J%\nINPUT K%\nPRINT K%\n",
       "3.7{Enter}12x{Enter}32768{Enter}-5{Enter}&HFFFF{Enter}&17{Enter}",
       {"int?3.7", "3", "n12x", "", "?REDO FROM START", "32768", "", "?REDO FROM START", "-5", "-5",
        "?&HFFFF|-1", "?&17", "15"}},
      {"quoted and empty fields, too few values",
       "INPUT A$, B$\nPRINT \"[\"; A$; \"][\"; B$; \"]\"\nINPUT S$, R\nPRINT \"[\"; S$; \"]\"; R\n"
       "INPUT S$, R\nPRINT \"[\"; S$; \"]\"; R\nINPUT R\nPRINT R\nINPUT A, B\nPRINT A; B\n",
       " \"a,b\" , c {Enter}\"a\"x,b{Enter}\"q\" ,{Enter},1.5E3{Enter}  -2.25  {Enter}1{Enter}1,2{Enter}",
       {"? \"a,b\" , c", "[a,b][c]", "?\"a\"x,b", "", "?REDO FROM START", "\"q\" ,", "[q]0", "?,1.5E3", "[]1500",
        "?  -2.25", "-2.25", "?1", "", "?REDO FROM START", "1,2", "12"}},
      {"editing keys and the empty line for an integer",
       "INPUT I%\nPRINT I%\n",
       "{Enter}12{Bksp}{Bksp}{Bksp}3{F1}{Tab}{Ctrl-A}4{Enter}",
       {"?", "", "?REDO FROM START", "34", "34"}},
      {"LINE INPUT keeps the line; the editor stops at 254 characters",
       "LINE INPUT \"line: \"; L$\nPRINT \"[\"; L$; \"]\"\nLINE INPUT L$\nPRINT LEN(L$)\n",
       nullptr,
       {"line: \"x\", y", "[\"x\", y]", std::string(80, 'z'), std::string(80, 'z'), std::string(80, 'z'),
        std::string(14, 'z'), "254"}},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string keys = c.keys ? c.keys : "\"x\", y{Enter}" + z260 + "{Enter}";
    auto r = run_console(c.source, keys);
    EXPECT_EQ(r.rows, c.rows);
  }
}

TEST(ConsoleInput, ManyRestartsOfOneStatement) {
  // Every attempt stores a string and a real before the field that fails;
  // the restarts must not pile anything up on the way.
  std::string keys;
  for (int i = 0; i < 40; ++i) keys += "abc,1.5,x{Enter}";
  keys += "abc,1.5,9{Enter}";
  auto r = run_console("INPUT S$, R, I%\nPRINT S$; R; I%\nA$ = S$ + \"d\"\nPRINT A$\n", keys);
  ASSERT_GE(r.rows.size(), 2u);
  EXPECT_EQ(r.rows[r.rows.size() - 2], "abc1.59");
  EXPECT_EQ(r.rows.back(), "abcd");
}

TEST(ConsoleInput, KeysWithoutTheEditor) {
  auto r = run_console(R"(DO: LOOP UNTIL INSTAT
PRINT INSTAT
K$ = INKEY$
PRINT LEN(K$); ASC(K$)
DO: K$ = INKEY$: LOOP WHILE K$ = ""
PRINT LEN(K$); ASC(K$); ASC(MID$(K$, 2))
X$ = INPUT$(2)
PRINT "["; X$; "]"
Y$ = INPUT$(2, -1)
PRINT LEN(Y$); ASC(Y$); ASC(MID$(Y$, 2)); ASC(MID$(Y$, 3))
PRINT INSTAT; "["; INKEY$; "]"
)",
                       "a{F1}xyz{Up}");
  // An extended key is CHR$(0) and its scan code, and counts as one key for
  // INPUT$; nothing is echoed.
  std::vector<std::string> want = {"-1", "197", "2059", "[xy]", "3122072", "0[]"};
  EXPECT_EQ(r.rows, want);
}

TEST(ConsoleInput, InputCountOutOfRange) {
  auto r = run_console(R"(ON ERROR GOTO handler
X$ = INPUT$(0)
X$ = INPUT$(20000)
X$ = INPUT$(1, 3)
END
handler:
PRINT ERR; ERL
RESUME NEXT
)",
                       "", console_options(true));
  EXPECT_EQ(joined(r.rows), "202|203|224");
}

TEST(ConsoleInput, FileFields) {
  auto r = run_console(R"(Q$ = CHR$(34)
OPEN "O", 1, "D.TXT"
PRINT #1, "  12 , abc  ,"; Q$; "q,r"; Q$; "  , 3.5"
PRINT #1, "x,,y"
PRINT #1, "7"; CHR$(10); "8"
PRINT #1, "junk"
CLOSE 1
OPEN "I", 1, "D.TXT"
INPUT #1, A%, S$, T$, R
PRINT A%; "["; S$; "]["; T$; "]"; R
INPUT #1, S$, T$
PRINT "["; S$; "]["; T$; "]"
INPUT #1, A%, R, S$
PRINT A%; R; "["; S$; "]"
X$ = INPUT$(3, 1)
PRINT LEN(X$); ASC(X$)
CLOSE 1
)");
  // A quoted field keeps its commas and blanks; an empty field between two
  // commas is skipped; a field that does not read is 0 without any REDO;
  // line feeds inside a field are dropped; the end of the file gives empty
  // fields and zero bytes.
  std::vector<std::string> want = {"12[abc][q,r]3.5", "[x][y]", "780[]", "30"};
  EXPECT_EQ(r.rows, want);
}

}  // namespace
}  // namespace kvn::test
