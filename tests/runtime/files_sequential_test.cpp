// Sequential files: what PRINT # writes is what a text editor reads, and
// what LINE INPUT # and EOF read back; buffers reach the disk at CLOSE and
// END and not before.
#include "tests/runtime/files_fixture.h"

namespace kvn::test {
namespace {

TEST(SequentialFiles, WriteAppendAndReadBack) {
  const FileCase cases[] = {
      {"output, then append, then input", R"(
main:   MAIN
        OPEN    'a.txt', 'O', 1, 128, 1
        PRINTN  1
        LIT     'hello'
        SVC     14
        NEWLINE
        mov     ax, -123
        PRINTI
        NEWLINE
        CLOSE   1
        OPEN    'A.TXT', 'a', 2, 128, 1
        PRINTN  2
        LIT     'more'
        SVC     14
        NEWLINE
        CLOSE   0
        OPEN    'A.TXT', 'I', 1, 128, 1
        SCREEN
l:      EOFN    1
        test    ax, ax
        jnz     done
        LINEIN  1, 32
        PUSHS   32
        BRACKETED
        NEWLINE
        jmp     l
done:   CLOSE   1
)",
       "[hello]\n[-123]\n[more]\n", {{"A.TXT", "hello\r\n-123\r\nmore\r\n"}}},
  };
  check_file_cases(cases);
}

// Small buffers make every line cross a buffer boundary on both sides.
TEST(SequentialFiles, BuffersEndOfFileAndPositions) {
  const FileCase cases[] = {
      {"buffer of 4 bytes, left open at END", R"(
main:   MAIN
        OPEN    'B.TXT', 'O', 3, 4, 1
        PRINTN  3
        LIT     'abcdefghij'
        SVC     14
        NEWLINE
        LIT     'k'
        SVC     14
)",
       "", {{"B.TXT", "abcdefghij\r\nk"}}},
      // A lone line feed does not end a line.
      {"Ctrl-Z ends the file; LF and CR LF LF lines; buffer of 3", R"(
main:   MAIN
        OPEN    'Z.TXT', 'I', 1, 3, 1
        SCREEN
l:      EOFN    1
        test    ax, ax
        jnz     done
        LINEIN  1, 32
        PUSHS   32
        BRACKETED
        jmp     l
done:   EOFN    1
        PRINTI
)",
       "[onetwo][][three][four]-1\n", {{"Z.TXT", "one\ntwo\r\n\r\nthree\r\n\nfour\x1amore\r\n"}},
       {{"Z.TXT", "one\ntwo\r\n\r\nthree\r\n\nfour\x1amore\r\n"}}},
      // LOC counts what sits in the buffer, LOF only what is on the disk.
      {"LOC and LOF of output and input files", R"(
main:   MAIN
        OPEN    'P.TXT', 'O', 1, 128, 1
        PRINTN  1
        LIT     '0123456789'
        SVC     14
        SCREEN
        ARG     1
        NFN     19
        PRINTR
        BLANK
        ARG     1
        NFN     22
        PRINTR
        BLANK
        CLOSE   1
        OPEN    'P.TXT', 'I', 1, 128, 1
        ARG     1
        NFN     22
        PRINTR
        BLANK
        EOFN    1
        ARG     1
        NFN     19
        PRINTR
        BLANK
        LINEIN  1, 32
        ARG     1
        NFN     19
        PRINTR
        EOFN    1
        PRINTI
)",
       "10 0 10 0 10-1\n", {{"P.TXT", "0123456789"}}},
            // Reading past the end is never an error: an empty line, EOF stays -1.
      {"a line of 600 bytes; an empty file read past its end", R"(
main:   MAIN
        OPEN    'LONG.TXT', 'O', 1, 128, 1
        ARG     600
        SFN     5
        PRINTN  1
        SVC     14
        NEWLINE
        CLOSE   1
        OPEN    'LONG.TXT', 'I', 1, 128, 1
        LINEIN  1, 32
        SCREEN
        PUSHS   32
        NFN     1
        PRINTI
        BLANK
        EOFN    1
        PRINTI
        BLANK
        OPEN    'EMPTY.TXT', 'I', 2, 128, 1
        EOFN    2
        PRINTI
        LINEIN  2, 32
        LINEIN  2, 32
        PUSHS   32
        BRACKETED
        EOFN    2
        PRINTI
)",
       "600 -1 -1[]-1\n", {{"LONG.TXT", std::string(600, ' ') + "\r\n"}, {"EMPTY.TXT", ""}},
       {{"EMPTY.TXT", ""}}},
      // Stops every 8 columns of the file's own line; none at 79 or beyond.
      {"commas in a file", R"(
main:   MAIN
        SAY     'the screen cursor moves elsewhere'
        OPEN    'C.TXT', 'O', 1, 128, 1
        PRINTN  1
        LIT     'abc'
        SVC     14
        mov     al, 9
        SVC     11
        LIT     'd12345678901234567890123456789012345678901234567890123456789012'
        SVC     14
        mov     al, 9
        SVC     11
        LIT     'e'
        SVC     14
        mov     al, 9
        SVC     11
        LIT     'f'
        SVC     14
)",
       "the screen cursor moves elsewhere\n",
       {{"C.TXT", "abc     d12345678901234567890123456789012345678901234567890123456789012 e\r\nf"}}},
      // CR and LF inside a string start the column again, a backspace takes
      // one back; the bytes between them count; a buffer of 5 takes the
      // string in pieces.
      {"a string with CR, LF and backspace inside, then a comma", R"(
main:   MAIN
        OPEN    'K.TXT', 'O', 1, 5, 1
        PRINTN  1
        LIT     `xy\rabcdefghij\nabcde\bf`
        SVC     14
        mov     al, 9
        SVC     11
        LIT     'z'
        SVC     14
        mov     al, 9
        SVC     11
        LIT     '0123456789'
        SVC     14
        mov     al, 9
        SVC     11
        LIT     '!'
        SVC     14
)",
       "", {{"K.TXT", "xy\rabcdefghij\nabcde\bf   z       0123456789      !"}}},
      {"append to a missing file creates it; output truncates", R"(
main:   MAIN
        OPEN    'N.TXT', 'A', 1, 128, 1
        PRINTN  1
        LIT     'new'
        SVC     14
        OPEN    'T.TXT', 'O', 2, 128, 1
        PRINTN  2
        mov     ax, 7
        PRINTI
        mov     al, 9
        SVC     11
        mov     ax, 8
        PRINTI
)",
       "", {{"N.TXT", "new"}, {"T.TXT", "7       8"}}, {{"T.TXT", "old contents"}}},
  };
  check_file_cases(cases);
}

// Heap compaction moves the file blocks: a garbage block lies above them,
// and strings of 1 KB to 32 KB are stored until the heap has been packed
// more than once (some 1.5 MB in a heap of about 520 KB). The files must carry on where they were.
TEST(SequentialFiles, BlocksMovedByCompaction) {
  const FileCase c{"writes and a random record across compactions", R"(
main:   MAIN
        ARG     5000
        SFN     5
        STORE   33
        ARG     6000
        SFN     5
        STORE   33
        OPEN    'S.TXT', 'O', 1, 16, 1
        OPEN    'R.DAT', 'R', 2, 4, 1
        FIELD   2
        FITEM   4, 32
        LSETS   32, 'wxyz'
        PUT     2, 1.0
        PRINTN  1
        LIT     'before'
        SVC     14
        mov     word [0D6h], 3
round:  mov     word [0D4h], 1
grow:   mov     ax, [0D4h]
        mov     cx, 1000
        mul     cx
        push    ax
        SFN     5
        mov     ax, [0D6h]              ; a descriptor per round: a block
        add     ax, 33                  ; big enough is never replaced
        SVC     0
        PRINTN  1
        mov     ax, [0D4h]
        PRINTI
        inc     word [0D4h]
        cmp     word [0D4h], 33
        jb      grow
        dec     word [0D6h]
        jnz     round
        LIT     'after'
        SVC     14
        CLOSE   1
        LSETS   32, '----'
        GET     2, 1.0
        SCREEN
        PUSHS   32
        BRACKETED
)",
                   "[wxyz]\n",
                   {{"S.TXT", [] {
                       std::string s = "before";
                       for (int r = 0; r < 3; ++r)
                         for (int i = 1; i < 33; ++i) s += std::to_string(i);
                       return s + "after";
                     }()},
                    {"R.DAT", "wxyz"}}};
  check_file_case(c);
}

}  // namespace
}  // namespace kvn::test
