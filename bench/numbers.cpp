// Numbers under kvnrun: a loop of real arithmetic and numeric functions,
// and one that formats and reads numbers back (STR$ and VAL). Each figure
// is the wall time of the run less that of a program that only starts and
// ends.
//
//   bench_numbers
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/kvnrun_timing.h"
#include "tests/runtime/runtime_fixture.h"

namespace fs = std::filesystem;
using namespace kvn;
using namespace kvn::test;

namespace {

constexpr int kLoops = 20000;

// Per pass: 4 operations, a power and six functions.
constexpr const char* kArithmetic = R"(X# = 1
FOR I% = 1 TO 20000
  X# = X# * 1.0000001# + I% / 3 - SQR(I%)
  Y# = SIN(I%) + COS(I%) + LOG(I%) + EXP(-I% / 1000) + ATN(I%) + 1.5# ^ 3
NEXT
)";

// Per pass: two numbers written, one read back.
constexpr const char* kFormatting = R"(FOR I% = 1 TO 20000
  S$ = STR$(I% / 7)
  T$ = STR$(1E20 / I%)
  V# = VAL(S$)
NEXT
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
  double arithmetic = run_seconds(kvnrun, dir.path, kArithmetic) - base;
  double formatting = run_seconds(kvnrun, dir.path, kFormatting) - base;
  std::printf("numbers under kvnrun (start-up of %.2f s taken off)\n", base);
  std::printf("%d passes of 5 operations and 6 functions: %6.2f s  %8.0f passes/s\n", kLoops, arithmetic,
              kLoops / arithmetic);
  std::printf("%d passes of 2 STR$ and 1 VAL:             %6.2f s  %8.0f passes/s\n", kLoops, formatting,
              kLoops / formatting);
  return 0;
}
