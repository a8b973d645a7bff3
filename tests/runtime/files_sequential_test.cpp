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
  for (const FileCase& c : cases) check_file_case(c);
}

}  // namespace
}  // namespace kvn::test
