// Files under kvnrun: a 10 MB sequential file written line by line and read
// back with LINE INPUT #, then 100,000 random records of 100 bytes put in
// order and got back in a scattered order. Each figure is the wall time of
// the run less that of a program that only starts and ends.
//
//   bench_files
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/kvnrun_timing.h"
#include "tests/runtime/files_macros.h"
#include "tests/runtime/runtime_fixture.h"

namespace fs = std::filesystem;
using namespace kvn::test;

namespace {

// 2 x 52,429 lines of 98 characters and CR LF: 10,485,800 bytes.
constexpr const char* kWrite = R"(
main:   MAIN
        OPEN    'SEQ.TXT', 'O', 1, 512, 1
        mov     word [0D4h], 2
outer:  mov     word [0D6h], 52429
inner:  PRINTN  1
        LIT     '0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456X'
        SVC     14
        NEWLINE
        dec     word [0D6h]
        jnz     inner
        dec     word [0D4h]
        jnz     outer
        CLOSE   1
)";

constexpr const char* kRead = R"(
main:   MAIN
        OPEN    'SEQ.TXT', 'I', 1, 512, 1
        mov     word [0D4h], 0
        mov     word [0D6h], 0
next:   EOFN    1
        test    ax, ax
        jnz     done
        LINEIN  1, 32
        add     word [0D4h], 1
        adc     word [0D6h], 0
        jmp     next
done:   CLOSE   1
        SCREEN
        mov     ax, [0D4h]
        PRINTI
)";

// Records 1 ... 100,000 in order, then every record once more in steps of
// 7,919 records.
constexpr const char* kRandom = R"(
main:   MAIN
        OPEN    'REC.DAT', 'R', 1, 100, 1
        FIELD   1
        FITEM   100, 32
        LSETS   32, 'record'
        mov     word [0D4h], 0
        mov     word [0D6h], 0
put:    PUT     1, -1.0
        add     word [0D4h], 1
        adc     word [0D6h], 0
        cmp     word [0D6h], 1
        jb      put
        cmp     word [0D4h], 100000-65536
        jb      put
        mov     word [0D4h], 0
        mov     word [0D6h], 0
        mov     word [0D8h], 0
        mov     word [0DAh], 0
get:    ARG     1
        ; r = (r + 7919) mod 100,000, and record r + 1
        add     word [0D8h], 7919
        adc     word [0DAh], 0
        cmp     word [0DAh], 1
        jb      have
        ja      wrap
        cmp     word [0D8h], 100000-65536
        jb      have
wrap:   sub     word [0D8h], 100000-65536
        sbb     word [0DAh], 1
have:   mov     ax, [0D8h]
        mov     dx, [0DAh]
        add     ax, 1
        adc     dx, 0
        REALDXAX
        SVC     50
        add     word [0D4h], 1
        adc     word [0D6h], 0
        cmp     word [0D6h], 1
        jb      get
        cmp     word [0D4h], 100000-65536
        jb      get
        CLOSE   1
)";

constexpr const char* kEmpty = "main: MAIN\n";

double run_seconds(const fs::path& kvnrun, const fs::path& dir, const char* body) {
  std::string text = kFileMacros;
  text += body;
  auto code = assemble_program(text);
  if (code.empty()) std::exit(1);
  write_file(dir / "PROG.EXE", kvn::executable_bytes(layout_for(code), code));
  return kvn::bench::time_kvnrun(kvnrun, dir);
}

}  // namespace

int main() {
  fs::path kvnrun = kvn::bench::kvnrun_path();
  TempDir dir;
  double base = run_seconds(kvnrun, dir.path, kEmpty);
  double write = run_seconds(kvnrun, dir.path, kWrite) - base;
  auto size = fs::file_size(dir.path / "SEQ.TXT");
  double read = run_seconds(kvnrun, dir.path, kRead) - base;
  double random = run_seconds(kvnrun, dir.path, kRandom) - base;
  double mb = double(size) / 1e6;
  std::printf("files under kvnrun (start-up of %.2f s taken off)\n", base);
  std::printf("sequential write, %llu bytes:  %6.2f s  %6.2f MB/s\n", static_cast<unsigned long long>(size), write,
              mb / write);
  std::printf("sequential read, LINE INPUT #:    %6.2f s  %6.2f MB/s\n", read, mb / read);
  std::printf("100,000 PUT + 100,000 GET of 100 bytes: %6.2f s  %8.0f records/s\n", random, 200000 / random);
  return 0;
}
