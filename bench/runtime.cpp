// Run-time benchmark: string services on the virtual PC. A loop of 20,000
// rounds stores, concatenates and compares strings and takes a LOCAL-style
// descriptor whose block turns into garbage, so the heap is compacted as it
// fills. Prints the host time and the service calls per second.
#include <chrono>
#include <cstdio>

#include "tests/runtime/runtime_fixture.h"

int main() {
  using namespace kvn;
  using namespace kvn::test;
  constexpr int kRounds = 20000;
  constexpr int kServicesPerRound = 15;
  auto code = assemble_program(R"(
main:   MAIN
        mov word [0D4h], 20000
again:  LIT 'benchmark'
        STORE 32
        PUSHS 32
        LIT ' string'
        SVC 17
        STORE 33
        PUSHS 33
        PUSHS 32
        mov ax, 0
        SVC 19
        push word [0Eh]
        SVC 41
        mov [0D6h], ax
        ARG 300
        SFN 5
        mov ax, [0D6h]
        SVC 0
        pop word [0Eh]
        PUSHS 33
        ARG 4
        SFN 1
        STORE 34
        dec word [0D4h]
        jnz again
        SVC 4
)");
  if (code.empty()) return 1;
  TempDir dir;
  auto exe = write_program(dir, code, layout_for(code));
  auto t0 = std::chrono::steady_clock::now();
  RunResult r = run_on_virtual_pc(exe, 600);
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (r.end != "exited") {
    std::printf("run ended: %s\n", r.end.c_str());
    return 1;
  }
  std::printf("string services: %d rounds in %.3f s, %.0f service calls/s\n", kRounds, s,
              kRounds * double(kServicesPerRound) / s);
  return 0;
}
