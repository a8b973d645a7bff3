// Random files: FIELD, GET and PUT move records between the disk and the
// field variables byte for byte; record numbers, LOC, LOF and LOCK.
#include "tests/runtime/files_fixture.h"

namespace kvn::test {
namespace {

// Records of 8 bytes: A$ (32) is 3 wide at 0, B$ (33) 5 wide at 3.
constexpr const char* kFields = R"(
%macro FIELDS 0
        FIELD   1
        FITEM   3, 32
        FITEM   5, 33
%endmacro
)";

std::string with_fields(const char* body) { return std::string(kFields) + body; }

TEST(RandomFiles, PutGetAndUpdate) {
  const std::string put_get = with_fields(R"(
main:   MAIN
        OPEN    'R.DAT', 'R', 1, 8, 1
        FIELDS
        LSETS   32, 'ab'
        LSETS   33, 'cdefghij'
        PUT     1, 1.0
        ; shorter than its field: the rest of the field is blanks
        LIT     'x'
        STORE   32
        PUT     1, -1.0
        LSETS   33, '12345'
        PUT     1, 3.0
        GET     1, 2.0
        PUSHS   32
        BRACKETED
        PUSHS   33
        BRACKETED
        ; the record behind the last one read
        GET     1, -1.0
        PUSHS   33
        BRACKETED
        ; past the end: zeros, no error
        GET     1, 9.0
        PUSHS   32
        NFN     1
        PRINTI
        BLANK
        PUSHS   32
        NFN     3
        PRINTI
        BLANK
        ARG     1
        NFN     19
        PRINTR
        BLANK
        ARG     1
        NFN     22
        PRINTR
)");
  // An existing file opened for random access keeps the records not put.
  const std::string update = with_fields(R"(
main:   MAIN
        OPEN    'U.DAT', 'r', 1, 8, 4
        FIELDS
        GET     1, 2.0
        PUSHS   33
        BRACKETED
        LSETS   32, 'NEW'
        PUT     1, 2.0
        ; FIELD again: the same variable moves, a new one is added
        FIELD   1
        FITEM   6, 33
        FITEM   2, 34
        GET     1, 2.0
        PUSHS   33
        BRACKETED
        PUSHS   34
        BRACKETED
)");
  const FileCase cases[] = {
      {"put, put at the current position, get back", put_get.c_str(),
       "[x  ][cdefg][12345]3 0 64 24\n", {{"R.DAT", "ab cdefgx  cdefgx  12345"}}},
      {"update in place", update.c_str(), "[11111][NEW111][11]\n",
       {{"U.DAT", "00000000NEW11111AAAA2222"}}, {{"U.DAT", "0000000011111111AAAA2222"}}},
  };
  check_file_cases(cases);
}

// DOSBox has no SHARE: there every LOCK and UNLOCK answers -1, so this one
// runs on the virtual PC only.
TEST(RandomFiles, LockAndUnlock) {
  const FileCase c{"lock, lock again, unlock twice; a sequential file locks whole", R"(
main:   MAIN
        OPEN    'L.DAT', 'R', 1, 16, 4
        OPEN    'S.TXT', 'O', 2, 128, 4
%macro LK 3
        ARG     %1
        REAL    %2
        NFN     %3
        PRINTI
        BLANK
%endmacro
        LK      1, 2.0, 20
        LK      1, 2.0, 20
        LK      1, 3.0, 20
        LK      1, 2.0, 21
        LK      1, 2.0, 21
        LK      2, 1.0, 20
        LK      2, 7.0, 20
)",
                    "-1 0 -1 -1 0 -1 0\n", {{"L.DAT", ""}, {"S.TXT", ""}}};
  check_file_case(c, false);
}

// GET assigns the fields one by one, and an assignment may compact the heap
// and move the control block under it. The heap is filled so that the
// second of three 1,000-byte fields is what forces the compaction, with an
// emptied 4,000-byte block above the file's block so that it moves.
TEST(RandomFiles, GetAcrossACompaction) {
  const FileCase c{"three fields, compaction at the second", R"(
main:   MAIN
        ARG     3000
        SFN     5
        STORE   35
        ARG     4000
        SFN     5
        STORE   35
        OPEN    'R.DAT', 'R', 1, 3000, 1
        FIELD   1
        FITEM   1000, 32
        FITEM   1000, 33
        FITEM   1000, 34
        LSETS   32, 'a'
        LSETS   33, 'b'
        LSETS   34, 'c'
        PUT     1, 1.0
        ; empty fields whose blocks a compaction shrinks
        LIT     ''
        STORE   32
        LIT     ''
        STORE   33
        LIT     ''
        STORE   34
        ARG     -1
        NFN     6
        ; the block above the file's: the next compaction shrinks it
        LIT     ''
        STORE   35
        ; garbage in growing blocks until less than 400 paragraphs are free
        mov     word [0D4h], 16
fill:   ARG     0
        NFN     6
        cmp     ax, 400
        jb      filled
        add     word [0D4h], 16
        push    word [0D4h]
        SFN     5
        STORE   36
        jmp     fill
        ; then one block that leaves about 90 paragraphs
filled: sub     ax, 90
        mov     cl, 4
        shl     ax, cl
        sub     ax, 20
        push    ax
        SFN     5
        SVC     41
        SVC     0
        GET     1, 1.0
%macro SHOWFIELD 1
        PUSHS   %1
        ARG     1
        SFN     1
        SVC     14
        PUSHS   %1
        NFN     1
        PRINTI
        BLANK
%endmacro
        SHOWFIELD 32
        SHOWFIELD 33
        SHOWFIELD 34
)",
                   "a1000 b1000 c1000\n",
                   {{"R.DAT", "a" + std::string(999, ' ') + "b" + std::string(999, ' ') + "c" + std::string(999, ' ')}}};
  check_file_case(c);
}

}  // namespace
}  // namespace kvn::test
