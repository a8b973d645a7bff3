// Compile speed, in source lines per second: a text of the maximum size
// (65,520 bytes of varied statements) and a program of a million lines
// read through $INCLUDE files.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "compiler/compiler.h"

namespace {

using Clock = std::chrono::steady_clock;

// Statements of every control-flow kind, with labels kept unique, written
// the way people write them (indentation, long names, comments) so that the
// code of 65,520 bytes of text stays inside one 64 KB main program.
std::string varied_text(size_t limit) {
  std::string s;
  char buf[256];
  for (int i = 0;; ++i) {
    int k = i % 12;
    switch (k) {
      case 0: std::snprintf(buf, sizeof buf, "L%d:  TOTAL.COUNT%% = TOTAL.COUNT%% + %d * (ITEM.INDEX%% - 3)\n", i, i % 97); break;
      case 1: std::snprintf(buf, sizeof buf, "    IF TOTAL.COUNT%% > %d THEN LIMIT.FLAG%% = 1 ELSE LIMIT.FLAG%% = 2\n", i % 50); break;
      case 2: std::snprintf(buf, sizeof buf, "    FOR ROW.NUMBER%% = 1 TO %d STEP 2   ' walk the rows\n", i % 30 + 1); break;
      case 3: std::snprintf(buf, sizeof buf, "        RUNNING.SUM# = RUNNING.SUM# * 1.5 + ROW.NUMBER%%\n"); break;
      case 4: std::snprintf(buf, sizeof buf, "    NEXT ROW.NUMBER%%\n"); break;
      case 5: std::snprintf(buf, sizeof buf, "    WHILE WAIT.COUNTER%% < %d\n        WAIT.COUNTER%% = WAIT.COUNTER%% + 1\n    WEND\n", i % 40); break;
      case 6: std::snprintf(buf, sizeof buf, "    DO %d TIMES\n        CHECK.BITS%% = CHECK.BITS%% XOR %d\n    LOOP\n", i % 9 + 1, i); break;
      case 7: std::snprintf(buf, sizeof buf, "    IF CHECK.BITS%% = 3 THEN\n        GOSUB L%d\n    ELSE\n        GOTO L%d\n    END IF\n", i - 7, i - 7); break;
      case 8: std::snprintf(buf, sizeof buf, "    ON CHECK.BITS%% GOTO L%d, L%d   ' dispatch on the bits\n", i - 8, i - 8); break;
      case 9: std::snprintf(buf, sizeof buf, "' a comment line with some words in it, number %d\n", i); break;
      case 10: std::snprintf(buf, sizeof buf, "    DO\n        RATE = RATE + 0.25\n    LOOP UNTIL RATE > %d\n", i % 20); break;
      default: std::snprintf(buf, sizeof buf, "    WEIGHT%d = WEIGHT%d + 1: VALUE%d%% = %d\n", i % 40, i % 40, i % 30, i); break;
    }
    if (s.size() + std::strlen(buf) > limit) break;
    s += buf;
  }
  return s;
}

int count_lines(const std::string& s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

struct Result {
  double seconds;
  int errors;
};

Result compile_once(kvn::Memory& memory, kvn::SourceText& src) {
  kvn::Compiler c(memory, src);
  c.set_work_area(0x11000, 0x9F000 - 0x11000);
  auto t0 = Clock::now();
  int errors = c.compile();
  auto t1 = Clock::now();
  return {std::chrono::duration<double>(t1 - t0).count(), errors};
}

}  // namespace

int main(int argc, char** argv) {
  kvn::Memory memory;

  // As much text as the editor's text buffer holds: 65,520 bytes less its
  // region sentinels and the room it keeps free.
  std::string text = varied_text(65520 - 64);
  // --dump prints the text instead, to look at it with kvnc.
  if (argc > 1 && std::strcmp(argv[1], "--dump") == 0) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  kvn::MemorySourceText src(text.data(), text.size());
  int lines = count_lines(text);
  double best = 1e9;
  int errors = 0;
  for (int r = 0; r < 20; ++r) {
    Result res = compile_once(memory, src);
    if (res.seconds < best) best = res.seconds;
    errors = res.errors;
  }
  std::printf("compiler: maximum-size text (%zu bytes, %d lines, %d errors): %.0f lines/s (%.2f ms)\n",
              text.size(), lines, errors, lines / best, best * 1e3);

  // A million lines: 100 $INCLUDEs of one file of 10,000 lines. Code must
  // stay inside one 64 KB main program, so the included lines are mostly
  // comments, blank lines and metacommands around a few statements.
  std::string dir = std::string(KVN_BINARY_DIR) + "/bench_compiler_include";
  std::string mk = "mkdir -p " + dir;
  if (std::system(mk.c_str()) != 0) return 1;
  std::string inc = dir + "/part.bas";
  {
    std::FILE* f = std::fopen(inc.c_str(), "wb");
    if (!f) return 1;
    for (int i = 0; i < 10000; ++i) {
      if (i % 200 == 0) std::fprintf(f, "X%% = X%% + 1\n");
      else if (i % 4 == 0) std::fprintf(f, "REM line %d of the included part, words words words\n", i);
      else if (i % 4 == 1) std::fprintf(f, "\n");
      else if (i % 4 == 2) std::fprintf(f, "   $EVENT OFF\n");
      else std::fprintf(f, "' %d another comment: PRINT \"not compiled\"\n", i);
    }
    std::fclose(f);
  }
  std::string main_text;
  for (int i = 0; i < 100; ++i) main_text += "$INCLUDE \"" + inc + "\"\n";
  kvn::MemorySourceText msrc(main_text.data(), main_text.size());
  best = 1e9;
  for (int r = 0; r < 3; ++r) {
    Result res = compile_once(memory, msrc);
    if (res.seconds < best) best = res.seconds;
    errors = res.errors;
  }
  double total = 100.0 * 10000 + 100 + 100;  // included lines, $INCLUDE lines, end-of-file lines
  std::printf("compiler: 1,000,000 lines through $INCLUDE (%d errors): %.0f lines/s (%.1f ms)\n", errors,
              total / best, best * 1e3);
  return 0;
}
