// Run-time benchmark: string services on the virtual PC. A loop of 20,000
// rounds stores, concatenates and compares strings and takes a LOCAL-style
// descriptor whose block turns into garbage, so the heap is compacted as it
// fills. Prints the host time and the service calls per second; then what
// one service call costs in emulated instructions, and the time of a
// string-heavy BASIC program compiled by the real compiler.
#include <chrono>
#include <cstdio>

#include "pc/cpu/cpu.h"
#include "tests/runtime/runtime_fixture.h"

namespace {

using namespace kvn;
using namespace kvn::test;

// Instructions the virtual PC executed from DOS's load to the program's
// exit; 0 when it did not run to its end.
uint64_t instructions_of(const std::vector<uint8_t>& code) {
  TempDir dir;
  auto exe = write_program(dir, code, layout_for(code));
  MachineConfig config;
  config.drive_root = dir.path.string();
  Machine m(config);
  if (!m.start_program(exe.string(), {}).empty()) return 0;
  HeadlessFrontEnd front;
  m.set_front_end(&front);
  RunLimits limits;
  limits.timeout_seconds = 60;
  RunEnd end = m.run(limits);
  m.set_front_end(nullptr);
  return end == RunEnd::kExited ? m.cpu().executed() : 0;
}

// The same loop with and without one SET BREAK call: the difference is the
// call sequence, the dispatcher and the shortest service there is.
int service_call_cost() {
  constexpr int kCalls = 50000;
  const char* loop = R"(
main:   MAIN
        mov cx, 50000
again:  push cx
        mov ax, 1
%1
        pop cx
        loop again
        SVC 4
)";
  auto program = [&](const char* body) {
    std::string s = loop;
    s.replace(s.find("%1"), 2, body);
    return assemble_program(s);
  };
  uint64_t with = instructions_of(program("        SVC 27"));
  uint64_t without = instructions_of(program(""));
  if (with == 0 || without == 0 || with <= without) {
    std::printf("service call: the loops did not run\n");
    return 1;
  }
  std::printf("service call: %.1f emulated instructions per call (SVC 27, %d calls)\n",
              double(with - without) / kCalls, kCalls);
  return 0;
}

// Building, cutting and comparing strings in BASIC, with LOCAL strings of a
// SUB turning into garbage on every call.
int basic_strings() {
  std::string text =
      "SUB PAD(S$, N%, R$)\n"
      "  LOCAL T$\n"
      "  T$ = S$ + SPACE$(N%)\n"
      "  R$ = LEFT$(T$, N%)\n"
      "END SUB\n"
      "A$ = \"\"\n"
      "FOR I% = 1 TO 20000\n"
      "  B$ = \"item\" + MID$(STR$(I%), 1, 6)\n"
      "  PAD B$, 12, C$\n"
      "  A$ = RIGHT$(A$ + C$, 400)\n"
      "  IF INSTR(A$, \"item1\") = 0 THEN N% = N% + 1\n"
      "  D$ = UCASE$(LTRIM$(RTRIM$(C$)))\n"
      "  IF D$ < B$ THEN N% = N% + 1\n"
      "NEXT\n"
      "PRINT LEN(A$); N%\n";
  std::string why;
  std::vector<uint8_t> bytes = compile_basic(text, {}, &why);
  if (bytes.empty()) {
    std::printf("BASIC strings: the program did not compile: %s\n", why.c_str());
    return 1;
  }
  TempDir dir;
  std::string exe = (dir.path / "PROG.EXE").string();
  write_file(exe, bytes);
  auto t0 = std::chrono::steady_clock::now();
  RunResult r = run_on_virtual_pc(exe, 600);
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (r.end != "exited" || r.screen.find("error") != std::string::npos) {
    std::printf("BASIC strings: run ended: %s\n%s", r.end.c_str(), r.screen.c_str());
    return 1;
  }
  std::printf("BASIC strings: 20000 rounds in %.3f s\n", s);
  return 0;
}

}  // namespace

int main() {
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
  return service_call_cost() | basic_strings();
}
