// File statements of BASIC through the compiler and the writer: the
// generated calls and the file services agree on both machines, and the
// files hold what a text editor or another program expects.
#include "tests/runtime/files_fixture.h"

namespace kvn::test {
namespace {

// Both screen and files are compared for equality, so an extra file or one stray byte fails a
// case.
struct BasicFileCase {
  const char* name;
  const char* source;
  std::string screen;  // behind the banner
  FileSet files;
};

std::vector<uint8_t> compile_to_exe(const std::string& text) {
  CompileOptions o;
  o.on_error = 1;
  o.resume_next = 1;
  o.line_numbers = 1;
  return compile_basic(text, o);
}

// Each run gets a directory of its own, so DOSBox can't find files the virtual PC left. The files
// are collected before dir goes out of scope.
FileRun run_exe(const std::vector<uint8_t>& exe_bytes, bool dosbox) {
  TempDir dir;
  auto exe = dir.path / "PROG.EXE";
  write_file(exe, exe_bytes);
  RunResult r = dosbox ? run_under_dosbox(exe) : run_on_virtual_pc(exe);
  return {r.screen, r.exit_code, collect_files(dir.path)};
}

// One compile serves both machines. DOSBox is held to what the virtual PC gave, not to the case
// itself.
void check_basic_files(const BasicFileCase& c) {
  SCOPED_TRACE(c.name);
  auto exe = compile_to_exe(c.source);
  ASSERT_FALSE(exe.empty());
  FileRun vpc = run_exe(exe, false);
  EXPECT_EQ(vpc.exit_code, 0);
  EXPECT_EQ(vpc.screen, kFileBanner + c.screen);
  EXPECT_EQ(vpc.files, c.files);
  if (compare_with_dosbox()) {
    FileRun box = run_exe(exe, true);
    EXPECT_EQ(box.screen, vpc.screen) << "dosbox";
    EXPECT_EQ(box.files, vpc.files) << "dosbox";
  }
}

TEST(BasicFiles, StatementsThroughTheCompiler) {
  // LOF gives 17 because "first12" and "second" take 9 and 8 bytes with their line ends. In the
  // random case, record 3 ends in "  42" because only N$ was set again after record 2.
  const BasicFileCase cases[] = {
      {"sequential", R"(OPEN "O", #1, "notes.txt"
PRINT #1, "first"; 12
CLOSE #1
OPEN "NOTES.TXT" FOR APPEND AS #1
PRINT #1, "second"
CLOSE
OPEN "NOTES.TXT" FOR INPUT AS #2
WHILE NOT EOF(2)
LINE INPUT #2, L$
PRINT "["; L$; "]"
WEND
N% = LOF(2)
PRINT N%
CLOSE #2
)",
       "[first12]\n[second]\n17\n", {{"NOTES.TXT", "first12\r\nsecond\r\n"}}},
      {"random", R"(OPEN "PEOPLE.DAT" FOR RANDOM AS #1 LEN = 10
FIELD #1, 6 AS N$, 4 AS A$
LSET N$ = "Ann"
LSET A$ = "31"
PUT #1, 1
LSET N$ = "Bob"
RSET A$ = "42"
PUT #1
LSET N$ = "Cecilia!"
PUT #1, 3
GET #1, 2
PRINT "["; N$; "]["; A$; "]"
GET #1
PRINT "["; N$; "]"
R% = LOC(1)
L% = LOF(1)
PRINT R%; "/"; L%
CLOSE
)",
       "[Bob   ][  42]\n[Cecili]\n30/30\n", {{"PEOPLE.DAT", "Ann   31  Bob     42Cecili  42"}}},
      {"WRITE # and INPUT #", R"(OPEN "DATA.TXT" FOR OUTPUT AS #1
WRITE #1, "a,b", 12, -3.5
PRINT #1, 1.25; ",x y ,"; 7
CLOSE #1
OPEN "DATA.TXT" FOR INPUT AS #1
INPUT #1, A$, B%, C
PRINT "["; A$; "]"; B%; C
INPUT #1, D, E$, F%
PRINT D; "["; E$; "]"; F%
PRINT EOF(1)
CLOSE
)",
       "[a,b]12-3.5\n1.25[x y]7\n-1\n", {{"DATA.TXT", "\"a,b\",12,-3.5\r\n1.25,x y ,7\r\n"}}},
      {"errors handled by the program", R"(ON ERROR GOTO trouble
OPEN "MISSING.TXT" FOR INPUT AS #1
OPEN "X", #1, "A.TXT"
OPEN "R", #1, "A.TXT", 16
OPEN "R", #1, "A.TXT", 16
FIELD #1, 10 AS A$, 10 AS B$
GET #1, 0
CLOSE
PRINT "done"
END
trouble:
PRINT ERR; "/"; ERL
RESUME NEXT
)",
       "16/2\n7/3\n9/5\n23/6\n11/7\ndone\n", {{"A.TXT", ""}}},
  };
  for (const BasicFileCase& c : cases) check_basic_files(c);
}

}  // namespace
}  // namespace kvn::test
