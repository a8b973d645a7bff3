// Sequential files at their buffer's edges, in BASIC: short record lengths
// put line ends, Ctrl-Z and tab stops on either side of a buffer boundary,
// and every case must give the same lines, screen and file bytes on the
// virtual PC and under DOSBox.
#include <sys/resource.h>

#include "tests/runtime/files_fixture.h"

namespace kvn::test {
namespace {

struct BoundaryCase {
  const char* name;
  const char* source;
  std::string screen;  // behind the banner
  FileSet files;       // every file the run leaves
  FileSet given = {};
};

FileRun run_basic_case(const std::vector<uint8_t>& exe_bytes, const FileSet& given, bool dosbox) {
  TempDir dir;
  auto exe = dir.path / "PROG.EXE";
  write_file(exe, exe_bytes);
  place_files(dir.path, given);
  RunResult r = dosbox ? run_under_dosbox(exe) : run_on_virtual_pc(exe);
  return {r.screen, r.exit_code, collect_files(dir.path)};
}

// The DOSBox runs take most of the time, so a few go at once.
void check_boundary_cases(std::span<const BoundaryCase> cases) {
  std::vector<std::vector<uint8_t>> exes;
  std::vector<FileRun> vpcs;
  for (const BoundaryCase& c : cases) {
    SCOPED_TRACE(c.name);
    exes.push_back(compile_basic(c.source));
    EXPECT_FALSE(exes.back().empty());
    vpcs.push_back(run_basic_case(exes.back(), c.given, false));
    EXPECT_EQ(vpcs.back().exit_code, exit_code_for(c.screen));
    EXPECT_EQ(vpcs.back().screen, kFileBanner + c.screen);
    EXPECT_EQ(vpcs.back().files, c.files);
  }
  if (!compare_with_dosbox()) return;
  constexpr size_t kAtOnce = 4;
  for (size_t at = 0; at < cases.size(); at += kAtOnce) {
    size_t end = std::min(at + kAtOnce, cases.size());
    std::vector<std::future<FileRun>> runs;
    for (size_t i = at; i < end; ++i)
      runs.push_back(std::async(std::launch::async, [&, i] { return run_basic_case(exes[i], cases[i].given, true); }));
    for (size_t i = at; i < end; ++i) {
      SCOPED_TRACE(cases[i].name);
      FileRun box = runs[i - at].get();
      EXPECT_EQ(box.screen, vpcs[i].screen) << "dosbox";
      EXPECT_EQ(box.files, vpcs[i].files) << "dosbox";
    }
  }
}

// Reads IN.TXT through a buffer of RECORD_LENGTH bytes and shows every line
// in brackets, then EOF.
std::string reader(int record_length) {
  return "OPEN \"I\", #1, \"IN.TXT\", " + std::to_string(record_length) + R"(
WHILE NOT EOF(1)
LINE INPUT #1, L$
PRINT "["; L$; "]";
WEND
PRINT EOF(1)
)";
}

TEST(FileBoundaries, LineEndsAndCtrlZAroundTheBuffer) {
  struct ReadCase {
    const char* name;
    int record_length;
    std::string bytes;
    std::string lines;
  };
  const ReadCase reads[] = {
      {"CR LF filling the buffer", 4, "ab\r\ncd\r\n", "[ab][cd]-1\n"},
      {"CR the buffer's last byte, LF the next one's first", 3, "ab\r\ncd\r\n", "[ab][cd]-1\n"},
      {"CR ends one buffer, a line starts the next", 3, "ab\rcd\r\n", "[ab][cd]-1\n"},
      {"Ctrl-Z right behind CR", 8, "ab\r\x1azz\r\n", "[ab]-1\n"},
      {"Ctrl-Z first in a buffer behind CR LF", 4, "ab\r\n\x1a", "[ab]-1\n"},
      {"Ctrl-Z first in a buffer behind CR", 3, "ab\r\x1a", "[ab]-1\n"},
      {"Ctrl-Z inside a line", 128, "abc\x1a" "def\r\n", "[abc]-1\n"},
      {"last line without a line end", 3, "ab\r\ncdefg", "[ab][cdefg]-1\n"},
      {"CR at the very end", 128, "ab\r", "[ab]-1\n"},
      {"line feeds inside a line dropped, across buffers", 2, "a\n\nb\nc\r\n", "[abc]-1\n"},
      {"empty lines", 128, "\r\n\r\n\r\n", "[][][]-1\n"},
      {"CR LF LF LF ends one line", 3, "x\r\n\n\ny\r\n", "[x][y]-1\n"},
      {"CR CR LF: an empty line between", 128, "ab\r\r\ncd", "[ab][][cd]-1\n"},
      {"LF first in the file", 128, "\nab\r\n", "[ab]-1\n"},
      {"empty file", 128, "", "-1\n"},
      {"only Ctrl-Z", 128, "\x1a", "-1\n"},
  };
  std::vector<BoundaryCase> cases;
  for (const ReadCase& r : reads)
    cases.push_back({r.name, nullptr, r.lines, {{"IN.TXT", r.bytes}}, {{"IN.TXT", r.bytes}}});
  std::vector<std::string> sources;
  for (const ReadCase& r : reads) sources.push_back(reader(r.record_length));
  for (size_t i = 0; i < cases.size(); ++i) cases[i].source = sources[i].c_str();
  check_boundary_cases(cases);
}

TEST(FileBoundaries, LongLinesTabStopsAppendAndTwoFiles) {
  const std::string x300(300, 'x');
  const BoundaryCase cases[] = {
      // 300 characters: beyond 255 and across three buffers each way.
      {"a line of 300 characters written and read", R"(OPEN "O", #1, "L.TXT", 128
PRINT #1, STRING$(300, "x")
PRINT #1, "end"
CLOSE
OPEN "I", #1, "L.TXT", 128
LINE INPUT #1, A$
LINE INPUT #1, B$
PRINT LEN(A$); B$; EOF(1)
)",
       "300end-1\n", {{"L.TXT", x300 + "\r\nend\r\n"}}},
      // The comma counts from the file's own column, whether the bytes
      // before it are still in the buffer or already written out.
      {"tab stops across flushed buffers", R"(OPEN "O", #1, "T.TXT", 4
PRINT #1, "abcdef", "x"
PRINT #1, "ab"
PRINT #1, "cdefghij", "k"
PRINT #1, 12345, 6
PRINT #1, "abc"; CHR$(8); "d", "e"
CLOSE
OPEN "O", #1, "B.TXT", 1
PRINT #1, CHR$(8); CHR$(8); "ab", "c"
PRINT #1, "x"; CHR$(13); "yz", "w"
PRINT #1, "x"; CHR$(10); "yzv"; CHR$(8); CHR$(8); CHR$(8); CHR$(8); "u", "w"
CLOSE
)",
       "",
       {{"T.TXT", "abcdef  x\r\nab\r\ncdefghij        k\r\n12345   6\r\nabc\bd     e\r\n"},
        {"B.TXT", "\b\bab      c\r\nx\ryz      w\r\nx\nyzv\b\b\b\bu       w\r\n"}}},
      {"append behind old lines, and behind a Ctrl-Z", R"(OPEN "A", #1, "OLD.TXT", 3
PRINT #1, "new"
CLOSE
OPEN "A", #1, "Z.TXT", 3
PRINT #1, "new"
CLOSE
OPEN "I", #1, "OLD.TXT", 3
OPEN "I", #2, "Z.TXT", 3
WHILE NOT EOF(1)
LINE INPUT #1, L$
PRINT "["; L$; "]";
WEND
WHILE NOT EOF(2)
LINE INPUT #2, L$
PRINT "<"; L$; ">";
WEND
PRINT
)",
       "[old][new]<old>\n", {{"OLD.TXT", "old\r\nnew\r\n"}, {"Z.TXT", "old\r\n\x1anew\r\n"}},
       {{"OLD.TXT", "old\r\n"}, {"Z.TXT", "old\r\n\x1a"}}},
      // Each file keeps its own buffer, position and column.
      {"two files written and read at once", R"(OPEN "O", #1, "ONE.TXT", 5
OPEN "O", #2, "TWO.TXT", 3
FOR I% = 1 TO 4
PRINT #1, "one"; I%,
PRINT #2, "two"; I%
NEXT
CLOSE #1
OPEN "I", #1, "ONE.TXT", 7
WHILE NOT EOF(1)
LINE INPUT #1, L$
PRINT #2, "["; L$; "]"
PRINT LEN(L$);
WEND
CLOSE
OPEN "I", #1, "TWO.TXT", 4
OPEN "I", #2, "TWO.TXT", 6
WHILE NOT EOF(1)
LINE INPUT #1, A$
LINE INPUT #2, B$
IF A$ <> B$ THEN PRINT "differ"
WEND
PRINT EOF(2)
)",
       "32-1\n",
       {{"ONE.TXT", "one1    one2    one3    one4    "},
        {"TWO.TXT", "two1\r\ntwo2\r\ntwo3\r\ntwo4\r\n[one1    one2    one3    one4    ]\r\n"}}},      // Only -1 and -2 stand for the screen and the printer.
      {"a negative file number is a file like any other", R"(N% = -5
OPEN "O", N%, "NEG.TXT"
PRINT #N%, "in the file", "too"
CLOSE
OPEN "I", N%, "NEG.TXT"
LINE INPUT #N%, L$
PRINT "["; L$; "]"
)",
       "[in the file     too]\n", {{"NEG.TXT", "in the file     too\r\n"}}},
  };
  check_boundary_cases(cases);
}

// A program that dies of an error still leaves what it wrote: the error path
// writes out every buffer as it closes the files.
TEST(FileBoundaries, BuffersWrittenWhenAnErrorEndsTheProgram) {
  const BoundaryCase cases[] = {
      {"an error with two files half written", R"(OPEN "O", #1, "A.TXT", 16
OPEN "O", #2, "B.TXT"
PRINT #1, "written out";
PRINT #1, " and held"
PRINT #2, "held", "too";
LOCATE 26, 1
)",
       "Run-time error #20 at address 0000:010B\n",
       {{"A.TXT", "written out and held\r\n"}, {"B.TXT", "held    too"}}},
  };
  check_boundary_cases(cases);
}

// The host's file-size limit is a full disk: the PRINT # whose buffer meets
// it ends the program with error 12, and the file keeps what fitted. (DOSBox
// has no such limit.)
TEST(FileBoundaries, AFullDiskIsError12AtTheWriteThatMeetsIt) {
  TempDir dir;
  write_file(dir.path / "PROG.EXE", compile_basic(R"(OPEN "O", #1, "BIG.TXT"
FOR I% = 1 TO 100
PRINT #1, STRING$(38, "x")
NEXT
PRINT "no error"
)"));
  struct rlimit old;
  ::getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit lim = old;
  lim.rlim_cur = 1024;
  ::setrlimit(RLIMIT_FSIZE, &lim);
  RunOptions o;
  o.drive = dir.path.string();
  RunResult r = run_tool(kvnrun_path(), "PROG.EXE", o);
  ::setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(r.exit_code, 12);
  EXPECT_NE(r.screen.find("Run-time error #12 "), std::string::npos) << r.screen;
  std::string line = std::string(38, 'x') + "\r\n";
  std::string lines;
  while (lines.size() < 1024) lines += line;
  EXPECT_EQ(read_file(dir.path / "BIG.TXT"), lines.substr(0, 1024));
}

}  // namespace
}  // namespace kvn::test
