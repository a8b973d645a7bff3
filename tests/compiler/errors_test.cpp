#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "compile_fixture.h"

namespace kvn {
namespace {

struct ErrorCase {
  const char* source;
  int number;
  int line;    // 1-based source line
  int column;  // token start in the normalised line
};

// Each source has one fault; the first recorded error must be it, at the
// token where the statement compilers look.
TEST(CompileErrors, NumberLineAndColumn) {
  const ErrorCase cases[] = {
      {"X = 1 Y = 2", 2, 1, 6},
      {"X = 1\nBREAK", 8, 2, 0},
      {"X = 1\nELSE", 8, 2, 0},
      {"GOTO \"A\"", 10, 1, 4},
      {"GOTO A$", 6, 1, 4},
      {"10 X = 1\n10 X = 2", 11, 2, 0},
      {"A: X = 1\nA: X = 2", 11, 2, 0},
      {"FOR 1 = 1 TO 2", 13, 1, 3},
      {"FOR A$ = 1 TO 2", 6, 1, 3},
      {"FOR A(1) = 1 TO 2", 27, 1, 3},
      {"FOR I = 1 STEP 2", 8, 1, 10},
      {"IF X THEN\nY = 1", 15, 2, 0},
      {"IF X THEN :", 19, 1, 9},
      {"IF X THEN Y = 1 ELSE", 19, 1, 20},
      {"IF X THEN Y = 1 Z", 1, 1, 16},
      {"IF X Y = 1", 8, 1, 5},
      {"IF X THEN\nY = 1\nELSE Y = 2\nEND IF", 48, 3, 4},
      {"WEND", 22, 1, 0},
      {"EXIT WHILE", 22, 1, 0},
      {"NEXT", 24, 1, 0},
      {"FOR I = 1 TO 2\nNEXT J", 24, 2, 4},
      {"EXIT FOR", 24, 1, 0},
      {"FOR I = 1 TO 2\nFOR J = 1 TO 2\nNEXT I, J", 24, 3, 4},
      {"LOOP", 28, 1, 0},
      {"EXIT DO", 28, 1, 0},
      {"DO\nLOOP X", 59, 2, 4},
      {"DO 3\nLOOP", 8, 1, 4},
      {"CONTINUE", 19, 1, 8},
      {"CONTINUE X", 59, 1, 8},
      {"CONTINUE DO", 28, 1, 8},
      {"ON X PRINT 1", 8, 1, 5},
      {"$DEBUG MAYBE", 52, 1, 6},
      {"$FROB", 8, 1, 1},
      {"X = 1\nEND SUB", 32, 2, 0},
      {"X = 1: END DEF", 32, 1, 6},
      {"$INCLUDE X", 46, 1, 1},
      {"$INCLUDE \"no-such-file.bas\"", 47, 1, 1},
  };
  for (const ErrorCase& c : cases) {
    CompileFixture f(c.source);
    EXPECT_GT(f.compile(), 0) << c.source;
    ASSERT_GE(f.compiler.errors.stored(), 1) << c.source;
    const CompileError& e = f.compiler.errors.at(0);
    EXPECT_EQ(e.number, c.number) << c.source;
    EXPECT_EQ(e.line - 1, c.line) << c.source;
    EXPECT_EQ(e.column, c.column) << c.source;
  }
}

TEST(CompileErrors, CodeAfterTheMainProgramWasClosed) {
  // A statement compiler plugged into the table stands in for a procedure
  // definition that closes the main program.
  CompileFixture f("X = 1\nSUB\nY = 2\nDIM");
  f.compiler.set_statement_compiler(TOK_SUB, [](Compiler& c, TokenCode) {
    c.state.phase = CompilePhase::MainClosed;
  });
  f.compiler.set_statement_compiler(TOK_DIM, [](Compiler&, TokenCode) {});
  EXPECT_EQ(f.compile(), 1);
  EXPECT_EQ(f.compiler.errors.at(0).number, 29);
  EXPECT_EQ(f.compiler.errors.at(0).line - 1, 3);
  // Declarations need no main program and get no prologue.
  CompileFixture g("DIM");
  g.compiler.set_statement_compiler(TOK_DIM, [](Compiler&, TokenCode) {});
  EXPECT_EQ(g.compile(), 0);
  EXPECT_FALSE(g.compiler.results.has_main);
}

TEST(CompileErrors, LoopStackLimits) {
  struct {
    const char* open;
    int number;
  } cases[] = {{"FOR I = 1 TO 2", 23}, {"WHILE 1", 21}, {"DO", 28}};
  for (auto& c : cases) {
    std::string src;
    for (int i = 0; i < 21; ++i) src += std::string(c.open) + "\n";
    CompileFixture f(src);
    f.compile();
    ASSERT_GE(f.compiler.errors.stored(), 1);
    EXPECT_EQ(f.compiler.errors.at(0).number, c.number) << c.open;
    EXPECT_EQ(f.compiler.errors.at(0).line - 1, 21) << c.open;
  }
}

TEST(CompileErrors, CheckedAfterTheLastLine) {
  // Unresolved labels first (at their references), then the open loops at
  // the line counter with column 0: FOR, DO, WHILE.
  CompileFixture f("GOTO A\nFOR I = 1 TO 2\nWHILE 1\nDO\nGOSUB 77");
  EXPECT_EQ(f.compile(), 5);
  int want[][3] = {{26, 1, 4}, {26, 5, 5}, {56, 5, 0}, {55, 5, 0}, {54, 5, 0}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(f.compiler.errors.at(i).number, want[i][0]);
    EXPECT_EQ(f.compiler.errors.at(i).line - 1, want[i][1]);
    EXPECT_EQ(f.compiler.errors.at(i).column, want[i][2]);
  }
}

TEST(CompileErrors, FiftiethErrorEndsTheCompile) {
  std::string src;
  for (int i = 0; i < 60; ++i) src += "BREAK\n";
  CompileFixture f(src);
  EXPECT_EQ(f.compile(), 50);
  EXPECT_EQ(f.compiler.errors.at(49).line - 1, 50);
  // Counted errors go on past 50; only 50 are stored.
  std::string labels;
  char line[32];
  for (int i = 0; i < 60; ++i) {
    std::snprintf(line, sizeof line, "GOTO L%d\n", i);
    labels += line;
  }
  CompileFixture g(labels);
  EXPECT_EQ(g.compile(), 60);
  EXPECT_EQ(g.compiler.errors.stored(), 50);
}

TEST(CompileErrors, StrayProcedureEndDoesNotEndTheSource) {
  CompileFixture f("X = 1\nEND SUB\nBREAK");
  EXPECT_EQ(f.compile(), 2);
  EXPECT_EQ(f.compiler.errors.at(1).number, 8);
  EXPECT_EQ(f.compiler.errors.at(1).line - 1, 3);
}

TEST(CompileErrors, OnlyTheFirstFaultOfALineIsReported) {
  CompileFixture f("BREAK : WEND\nX = 1");
  EXPECT_EQ(f.compile(), 1);
  EXPECT_EQ(f.compiler.errors.at(0).number, 8);
}

TEST(CompileErrors, WorkAreaTooSmallIsFatal) {
  std::string src;
  char line[32];
  for (int i = 0; i < 400; ++i) {
    std::snprintf(line, sizeof line, "X%d = %d\n", i, i);
    src += line;
  }
  CompileFixture f(src, {}, 4096);
  EXPECT_GE(f.compile(), 1);
  EXPECT_EQ(f.compiler.errors.at(f.compiler.errors.stored() - 1).number, 4);
  EXPECT_TRUE(f.compiler.fatal());
  // The tables never came within 200 bytes of the code.
  EXPECT_GE(f.compiler.tables.top(), f.compiler.code.linear());
}

TEST(CompileErrors, AnyTextEndsInAResult) {
  // Random bytes, random keyword soup, a very long line and an unterminated
  // string: the compile ends with a count, within its work area.
  const char* words[] = {"IF ", "THEN", "ELSE", "END IF", "FOR ", "NEXT", "WHILE ", "WEND", "DO", "LOOP", "=",
                         "X", "1", ":", "\n", "\"", "(", ")", "GOTO ", "10 ", "ON ", "GOSUB ", "_", "$", "'"};
  uint32_t seed = 12345;
  auto rnd = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int round = 0; round < 60; ++round) {
    std::string src;
    for (int i = 0; i < 3000; ++i) {
      if (round % 2) src += words[rnd() % (sizeof words / sizeof *words)];
      else src += char(rnd() & 0xFF);
    }
    CompileFixture f(src, {}, 0x8000 + uint32_t(round) * 0x1000);
    int n = f.compile();
    EXPECT_EQ(n, f.compiler.errors.count());
    EXPECT_LE(f.compiler.code.linear(), f.compiler.work.end());
  }
  CompileFixture longline(std::string(100000, 'A') + " = 1\nPRINT \"never closed");
  EXPECT_GE(longline.compile(), 1);
}

TEST(CompileErrors, DebuggerAreasThatDoNotFitStayInsideTheWorkArea) {
  // 3000 lines want 3000 flag bytes and two screen save areas: far more
  // than a 4 KB work area holds.
  std::string src;
  for (int i = 0; i < 3000; ++i) src += "END\n";
  CompileOptions dbg;
  dbg.debugger = 1;
  CompileFixture f(src, dbg, 4096);
  const uint32_t end = CompileFixture::kWorkStart + 4096;
  for (uint32_t a = end; a < end + 4096; ++a) f.memory.write8(a, 0x5A);
  EXPECT_EQ(f.compile(), 1);
  EXPECT_EQ(f.compiler.errors.at(0).number, 4);
  for (uint32_t a = end; a < end + 4096; ++a) ASSERT_EQ(f.memory.read8(a), 0x5A) << a;
}

TEST(CompileErrors, IncludeFiles) {
  std::string dir = std::string(KVN_BINARY_DIR) + "/compiler_include_test";
  std::string mk = "mkdir -p " + dir;
  ASSERT_EQ(std::system(mk.c_str()), 0);
  // inc0 includes inc1 ... each file one deeper; the twelfth $INCLUDE is
  // one too many.
  for (int i = 0; i < 12; ++i) {
    std::ofstream(dir + "/inc" + std::to_string(i) + ".bas")
        << "X" << i << " = 1\n$include \"" << dir << "/inc" << i + 1 << ".bas\"\n";
  }
  std::ofstream(dir + "/bad.bas") << "X = 1\nBREAK\n";
  {
    CompileFixture f("$INCLUDE \"" + dir + "/inc0.bas\"\n");
    f.compile();
    ASSERT_GE(f.compiler.errors.stored(), 1);
    EXPECT_EQ(f.compiler.errors.at(0).number, 53);
    EXPECT_EQ(f.compiler.errors.at(0).line - 1, 1);  // the line that holds the $INCLUDE
  }
  {
    CompileFixture f("Y = 1\n  $include \"" + dir + "/bad.bas\"\nZ = 1 Q");
    EXPECT_EQ(f.compile(), 2);
    EXPECT_EQ(f.compiler.errors.at(0).number, 8);
    EXPECT_EQ(f.compiler.errors.at(0).line - 1, 2);
    EXPECT_EQ(f.compiler.errors.at(1).number, 2);
    EXPECT_EQ(f.compiler.errors.at(1).line - 1, 3);
  }
  {
    // A directory cannot be read as an include file.
    CompileFixture f("X = 1\n$INCLUDE \"" + dir + "\"\n");
    EXPECT_EQ(f.compile(), 1);
    EXPECT_EQ(f.compiler.errors.at(0).number, 47);
    EXPECT_EQ(f.compiler.errors.at(0).line - 1, 2);
  }
}

}  // namespace
}  // namespace kvn
