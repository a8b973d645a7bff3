// PRINT USING under kvnrun: a loop that lays numbers and strings into
// fields of every kind, on the screen (which scrolls all the time) and into
// a file, so that formatting and the channels are measured together. Each
// figure is the wall time of the run less that of a program that only
// starts and ends.
//
//   bench_print_using
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/kvnrun_timing.h"
#include "tests/runtime/runtime_fixture.h"

namespace fs = std::filesystem;
using namespace kvn;
using namespace kvn::test;

namespace {

constexpr int kLoops = 5000;

// Per pass: five numeric fields (one integer) and two string fields.
constexpr const char* kScreen = R"(FOR I% = 1 TO 5000
  PRINT USING "##,###.## **$##.## +#.##^^^^ ###- \  \ ! ####"; I% * 3.7; I% / 9; I% * 1E7; -I% / 3; "abcdef"; "x"; I%
NEXT
)";

constexpr const char* kFile = R"(OPEN "O", 1, "BENCH.TXT"
FOR I% = 1 TO 5000
  PRINT #1, USING "##,###.## **$##.## +#.##^^^^ ###- \  \ ! ####"; I% * 3.7; I% / 9; I% * 1E7; -I% / 3; "abcdef"; "x"; I%
NEXT
CLOSE 1
)";

constexpr const char* kEmpty = "X# = 1\n";

double run_seconds(const fs::path& kvnrun, const fs::path& dir, const char* source) {
  kvn::bench::write_basic_program(dir, source);
  return kvn::bench::time_kvnrun(kvnrun, dir);
}

}  // namespace

int main() {
  fs::path kvnrun = kvn::bench::kvnrun_path();
  TempDir dir;
  double base = run_seconds(kvnrun, dir.path, kEmpty);
  double screen = run_seconds(kvnrun, dir.path, kScreen) - base;
  double file = run_seconds(kvnrun, dir.path, kFile) - base;
  std::printf("PRINT USING under kvnrun (start-up of %.2f s taken off)\n", base);
  std::printf("%d lines of 7 fields on the screen: %6.2f s  %8.0f lines/s\n", kLoops, screen, kLoops / screen);
  std::printf("%d lines of 7 fields into a file:   %6.2f s  %8.0f lines/s\n", kLoops, file, kLoops / file);
  return 0;
}
