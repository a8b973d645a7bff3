// Every run-time error of the file services, each raised at line 2 of a
// program of its own; the files on the disk afterwards show that a failed
// operation wrote nothing.
#include "tests/runtime/files_fixture.h"

namespace kvn::test {
namespace {

std::string fails(int number) { return "Run-time error #" + std::to_string(number) + " in line 2.\n"; }

// An unhandled error ends the program, so each one needs a program of its own. The same mistake
// can give different numbers: most operations on a file that isn't open raise 22, but EOF raises
// 7, the number for a wrong mode. Keep such cases apart when changing the file services, since one
// shared check for an open file would break one or the other.
TEST(FileErrors, EachErrorOfTheFileServices) {
  // After the expected screen come the files expected afterwards, then those placed beforehand,
  // where "RO.TXT!" asks for a read-only RO.TXT, and then the number of file slots. With 3 slots
  // the fourth OPEN raises 10; with 1 slot the second OPEN works only because CLOSE 1 freed it.
  // The limits are worked out: fields of 10 and 20 bytes exceed a record of 25, and record 2^24 of
  // 128 bytes starts at 2147483520 and would end one byte past a disk of 2^31 - 1 bytes.
  const FileCase cases[] = {
      {"mode letter not R I O A", "main: MAIN\n LINE 2\n OPEN 'M.TXT', 'X', 1, 128, 1\n", fails(7), {}},
      {"mode of two letters", "main: MAIN\n LINE 2\n OPEN 'M.TXT', 'IO', 1, 128, 1\n", fails(7), {}},
      {"empty mode", "main: MAIN\n LINE 2\n OPEN 'M.TXT', '', 1, 128, 1\n", fails(7), {}},
      {"file number already used", R"(
main:   MAIN
        OPEN    'A.TXT', 'O', 1, 128, 1
        LINE    2
        OPEN    'B.TXT', 'O', 1, 128, 1
)",
       fails(9), {{"A.TXT", ""}}},
      {"every slot in use", R"(
main:   MAIN
        OPEN    'A.TXT', 'O', 1, 128, 1
        OPEN    'B.TXT', 'O', 2, 128, 1
        OPEN    'C.TXT', 'O', 3, 128, 1
        LINE    2
        OPEN    'D.TXT', 'O', 4, 128, 1
)",
       fails(10), {{"A.TXT", ""}, {"B.TXT", ""}, {"C.TXT", ""}}, {}, 3},
      {"a closed slot is free again", R"(
main:   MAIN
        OPEN    'A.TXT', 'O', 1, 128, 1
        CLOSE   1
        OPEN    'B.TXT', 'O', 1, 128, 1
        CLOSE   7
        LIT     'ok'
        SVC     14
)",
       "ok\n", {{"A.TXT", ""}, {"B.TXT", ""}}, {}, 1},
      {"input of a missing file", "main: MAIN\n LINE 2\n OPEN 'NONE.TXT', 'I', 1, 128, 1\n", fails(16), {}},
      {"a read-only file, even for input", "main: MAIN\n LINE 2\n OPEN 'RO.TXT', 'I', 1, 128, 1\n", fails(21),
       {{"RO.TXT", "keep"}}, {{"RO.TXT!", "keep"}}, 20, false},
      {"output over a read-only file", "main: MAIN\n LINE 2\n OPEN 'RO.TXT', 'O', 1, 128, 1\n", fails(21),
       {{"RO.TXT", "keep"}}, {{"RO.TXT!", "keep"}}, 20, false},
      {"a missing directory", "main: MAIN\n LINE 2\n OPEN 'NODIR\\X.TXT', 'R', 1, 128, 1\n", fails(21), {}},
      {"an empty name", "main: MAIN\n LINE 2\n OPEN '', 'O', 1, 128, 1\n", fails(21), {}},
      {"a zero byte inside the name", "main: MAIN\n LINE 2\n SVC 18\n db 7, 'A.TXT', 0, 'B'\n LIT 'O'\n ARG 1\n ARG 128\n ARG 1\n SVC 44\n", fails(21), {}},
      {"a name of 300 characters",
       "main: MAIN\n LINE 2\n SVC 18\n db 200\n times 200 db 'A'\n SVC 18\n db 100\n times 100 db 'B'\n SVC 17\n"
       " LIT 'O'\n ARG 1\n ARG 128\n ARG 1\n SVC 44\n",
       fails(21), {}},
      {"record length 0", "main: MAIN\n LINE 2\n OPEN 'A.TXT', 'R', 1, 0, 1\n", fails(20), {}},
      {"GET of a file not open", "main: MAIN\n LINE 2\n GET 5, 1.0\n", fails(22), {}},
      {"PUT of a file not open", "main: MAIN\n LINE 2\n PUT 5, 1.0\n", fails(22), {}},
      {"FIELD of a file not open", "main: MAIN\n LINE 2\n FIELD 5\n", fails(22), {}},
      {"LOC of a file not open", "main: MAIN\n LINE 2\n ARG 5\n NFN 19\n", fails(22), {}},
      {"LOF of a file not open", "main: MAIN\n LINE 2\n ARG 5\n NFN 22\n", fails(22), {}},
      {"LOCK of a file not open", "main: MAIN\n LINE 2\n ARG 5\n REAL 1.0\n NFN 20\n", fails(22), {}},
      {"PRINT # to a file not open", "main: MAIN\n LINE 2\n PRINTN 5\n", fails(22), {}},
      {"EOF of a file not open", "main: MAIN\n LINE 2\n EOFN 5\n", fails(7), {}},
      {"EOF of an output file", "main: MAIN\n OPEN 'A.TXT', 'O', 1, 128, 1\n LINE 2\n EOFN 1\n", fails(7),
       {{"A.TXT", ""}}},
      {"PRINT # to an input file", "main: MAIN\n OPEN 'A.TXT', 'I', 1, 128, 1\n LINE 2\n PRINTN 1\n", fails(7),
       {{"A.TXT", "x"}}, {{"A.TXT", "x"}}},
      {"LINE INPUT # from an output file", "main: MAIN\n OPEN 'A.TXT', 'A', 1, 128, 1\n LINE 2\n LINEIN 1, 32\n",
       fails(7), {{"A.TXT", "x"}}, {{"A.TXT", "x"}}},
      {"FIELD of a sequential file", "main: MAIN\n OPEN 'A.TXT', 'O', 1, 128, 1\n LINE 2\n FIELD 1\n", fails(7),
       {{"A.TXT", ""}}},
      {"GET of a sequential file", "main: MAIN\n OPEN 'A.TXT', 'I', 1, 128, 1\n LINE 2\n GET 1, 1.0\n", fails(7),
       {{"A.TXT", "x"}}, {{"A.TXT", "x"}}},
      {"FIELD beyond the record",
       "main: MAIN\n OPEN 'R.DAT', 'R', 1, 25, 1\n FIELD 1\n FITEM 10, 32\n LINE 2\n FITEM 20, 33\n", fails(23),
       {{"R.DAT", ""}}},
      {"a negative FIELD width",
       "main: MAIN\n OPEN 'R.DAT', 'R', 1, 25, 1\n FIELD 1\n FITEM 10, 32\n LINE 2\n FITEM -1, 33\n", fails(23),
       {{"R.DAT", ""}}},
      {"GET of record 0", "main: MAIN\n OPEN 'R.DAT', 'R', 1, 8, 1\n LINE 2\n GET 1, 0.0\n", fails(11),
       {{"R.DAT", ""}}},
      {"PUT of record -2", "main: MAIN\n OPEN 'R.DAT', 'R', 1, 8, 1\n LINE 2\n PUT 1, -2.0\n", fails(11),
       {{"R.DAT", ""}}},
      {"PUT of record 2^24 + 1", "main: MAIN\n OPEN 'R.DAT', 'R', 1, 8, 1\n LINE 2\n PUT 1, 16777217.0\n", fails(11),
       {{"R.DAT", ""}}},
      {"PUT of record 1e12", "main: MAIN\n OPEN 'R.DAT', 'R', 1, 8, 1\n LINE 2\n PUT 1, 1e12\n", fails(11),
       {{"R.DAT", ""}}},
      // 2^24 records of 512 bytes lie beyond any DOS file position.
      {"a record offset beyond 32 bits",
       "main: MAIN\n OPEN 'R.DAT', 'R', 1, 512, 1\n LINE 2\n PUT 1, 16777216.0\n", fails(11), {{"R.DAT", ""}}},
      {"a fatal error still writes out the buffers",
       "main: MAIN\n OPEN 'A.TXT', 'O', 1, 128, 1\n PRINTN 1\n LIT 'kept'\n SVC 14\n LINE 2\n mov ax, 5\n SVC 22\n",
       fails(5), {{"A.TXT", "kept"}}},
      // The virtual PC's disk ends at 2^31 - 1 bytes; DOSBox would try to
      // write a 2 GB file.
      {"a record written beyond the end of the disk",
       "main: MAIN\n OPEN 'R.DAT', 'R', 1, 128, 1\n LINE 2\n PUT 1, 16777216.0\n", fails(12), {{"R.DAT", ""}}, {},
       20, false},
      {"LOCK of record 0", "main: MAIN\n OPEN 'R.DAT', 'R', 1, 8, 1\n LINE 2\n ARG 1\n REAL 0.0\n NFN 20\n",
       fails(11), {{"R.DAT", ""}}},
  };
  // The file lists also pin down the order of the checks. OPEN for output creates an empty file at
  // once, so a refused OPEN that leaves no B.TXT or D.TXT shows that the file number and the free
  // slot were checked before anything was created. Likewise, R.DAT staying empty shows that a
  // rejected PUT did not extend it.
  check_file_cases(cases);
}

// The highest record number there is still works, and a whole number
// given as a real with a fraction is rounded.
TEST(FileErrors, RecordNumberLimits) {
  // Rounding decides where the records land: 1.6 becomes record 2, so 'ab' goes to offset 2, and
  // 0.6 becomes record 1, so 'cd' goes to offset 0, giving "cdab". Cutting off the fraction would
  // put 'ab' in record 1 and turn 0.6 into record 0, which is error 11. The GET comes first and
  // reads far past the end of an empty file, which must neither raise an error nor make the file
  // longer.
  const FileCase c{"record 2^24 and 1.6", R"(
main:   MAIN
        OPEN    'R.DAT', 'R', 1, 2, 1
        FIELD   1
        FITEM   2, 32
        GET     1, 16777216.0
        LSETS   32, 'ab'
        PUT     1, 1.6
        LSETS   32, 'cd'
        PUT     1, 0.6
)",
                   "", {{"R.DAT", "cdab"}}};
  // The expected screen is empty, so a run-time error message from any of the three record
  // operations fails the case.
  check_file_case(c);
}

}  // namespace
}  // namespace kvn::test
