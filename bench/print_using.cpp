// PRINT USING under kvnrun: a loop that lays numbers and strings into
// fields of every kind, on the screen (which scrolls all the time) and into
// a file, so that formatting and the channels are measured together. Each
// figure is the wall time of the run less that of a program that only
// starts and ends.
//
//   bench_print_using
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "compiler/compiler.h"
#include "compiler/source_text.h"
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
  std::string text = source;
  Memory memory;
  MemorySourceText src(text.data(), text.size());
  Compiler compiler(memory, src);
  compiler.set_work_area(0x20000, 0x40000);
  compiler.set_target(OutputTarget::Exe);
  if (compiler.compile() != 0) {
    std::fprintf(stderr, "bench: the program does not compile\n");
    std::exit(1);
  }
  std::string message;
  if (!write_output_file((dir / "PROG.EXE").string(), compiler, OutputTarget::Exe, message)) {
    std::fprintf(stderr, "bench: %s\n", message.c_str());
    std::exit(1);
  }
  std::string cmd = "'";
  cmd += kvnrun.string();
  cmd += "' --headless --timeout 1200 --drive '";
  cmd += dir.string();
  cmd += "' PROG.EXE >/dev/null";
  auto t0 = std::chrono::steady_clock::now();
  int rc = std::system(cmd.c_str());
  auto t1 = std::chrono::steady_clock::now();
  if (rc != 0) {
    std::fprintf(stderr, "bench: '%s' failed (%d)\n", cmd.c_str(), rc);
    std::exit(1);
  }
  return std::chrono::duration<double>(t1 - t0).count();
}

}  // namespace

int main() {
  fs::path kvnrun = fs::path(KVN_BINARY_DIR) / "kvnrun";
  if (!fs::exists(kvnrun)) {
    std::fprintf(stderr, "bench: build kvnrun first\n");
    return 2;
  }
  TempDir dir;
  double base = run_seconds(kvnrun, dir.path, kEmpty);
  double screen = run_seconds(kvnrun, dir.path, kScreen) - base;
  double file = run_seconds(kvnrun, dir.path, kFile) - base;
  std::printf("PRINT USING under kvnrun (start-up of %.2f s taken off)\n", base);
  std::printf("%d lines of 7 fields on the screen: %6.2f s  %8.0f lines/s\n", kLoops, screen, kLoops / screen);
  std::printf("%d lines of 7 fields into a file:   %6.2f s  %8.0f lines/s\n", kLoops, file, kLoops / file);
  return 0;
}
