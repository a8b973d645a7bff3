// Whole sources through the compiler: the procedure shapes, prologues and
// jumps that only appear once statements and procedures are compiled.
#include <gtest/gtest.h>

#include <string>

#include "codegen/services.h"
#include "compiler/compiler.h"
#include "compiler/source_text.h"
#include "tests/codegen/code_fixture.h"

namespace kvn {
namespace {

using test::to_hex;

struct Program {
  static constexpr uint32_t kStart = 0x10000;
  Memory memory;
  std::string source;
  MemorySourceText text;
  Compiler compiler{memory, text};
  int errors = 0;

  explicit Program(const std::string& src, CompileOptions options = {}) : source(src) {
    text.assign(source.data(), source.size());
    compiler.set_work_area(kStart, 0x40000);
    compiler.set_menu_options(options);
    errors = compiler.compile();
  }
  // Bytes at code offsets [from, to) of the paragraph `para` of the code.
  std::string at(uint32_t para, uint32_t from, uint32_t to) const {
    std::vector<uint8_t> out;
    for (uint32_t a = from; a < to; ++a) out.push_back(memory.read8(kStart + para * 16 + a));
    return to_hex(out);
  }
  uint16_t word(uint32_t para, uint32_t off) const { return memory.read16(kStart + para * 16 + off); }
  uint32_t main_para() const { return compiler.results.main_segment; }
};

TEST(Programs, ProcedureEpiloguesByParameters) {
  struct Case {
    const char* source;
    const char* retf;
  };
  const Case cases[] = {
      {"SUB S(A%, B%, C%)\nEND SUB\n", "CA 06 00"},
      {"SUB S(A%(2))\nEND SUB\n", "CA 0C 00"},
      {"SUB S\nEND SUB\n", "CA 00 00"},
  };
  for (const auto& c : cases) {
    Program p(c.source);
    ASSERT_EQ(p.errors, 0) << c.source;
    // No locals: the frame immediate stays 0; the exit jump reaches the
    // epilogue right behind the prologue.
    EXPECT_EQ(p.at(0, 0, 32), std::string("EB 06 90 00 00 EB 10 90 50 FF 36 30 00 55 89 E5 81 C4 00 00 89 66 04 "
                                          "89 EC 5D 83 C4 04 ") + c.retf)
        << c.source;
    EXPECT_FALSE(p.compiler.results.has_main) << c.source;
  }
}

TEST(Programs, DebuggerMarksTheFirstLineWithoutInt18) {
  CompileOptions o;
  o.debugger = 1;
  Program p("X% = 1\nX% = 2\n", o);
  ASSERT_EQ(p.errors, 0);
  EXPECT_EQ(p.at(0, 23, 33), "B8 01 00 BB 5E 00 FF 1E 14 00");
  EXPECT_EQ(p.at(0, 33, 39), "C7 06 D4 00 01 00");
  EXPECT_EQ(p.at(0, 39, 53), "C7 06 26 00 02 00 CD 18 C7 06 D4 00 02 00");
  ASSERT_NE(p.compiler.work.line_flags, 0u);
  EXPECT_EQ(p.memory.read8(p.compiler.work.line_flags), 1);
  EXPECT_EQ(p.memory.read8(p.compiler.work.line_flags + 1), 1);
}

TEST(Programs, LineRecordsOncePerLine) {
  CompileOptions o;
  o.line_numbers = 1;
  Program p("X% = 1 : X% = 2\nX% = 3\n", o);
  ASSERT_EQ(p.errors, 0);
  EXPECT_EQ(p.at(0, 23, 33 + 6 + 18 + 6), std::string("B8 00 00 BB 5E 00 FF 1E 14 00 C7 06 26 00 01 00 ") +
                                               "C7 06 D4 00 01 00 C7 06 D4 00 02 00 C7 06 26 00 02 00 " +
                                               "C7 06 D4 00 03 00");
}

TEST(Programs, ResumeNextChainEndsAtTheClosingEnd) {
  CompileOptions o;
  o.on_error = 1;
  o.resume_next = 1;
  Program p("X% = 1\nX% = 2\n", o);
  ASSERT_EQ(p.errors, 0);
  // After the start call (ending at 33): statement 1 at 33, statement 2
  // at 33 + 12 + 6, the closing sequence 18 bytes later.
  uint16_t s1 = 33, s2 = 51, end = 69;
  EXPECT_EQ(p.word(0, s1 + 4), s1);
  EXPECT_EQ(p.word(0, s1 + 10), s2);
  EXPECT_EQ(p.word(0, s2 + 4), s2);
  EXPECT_EQ(p.word(0, s2 + 10), end);
  EXPECT_EQ(p.word(0, end + 4), end);
  EXPECT_EQ(p.at(0, end + 12, end + 19), "BB 08 00 FF 1E 14 00");
}

// A procedure's last statement resumes where the procedure leaves, in its
// own code segment, not at the next procedure's first statement.
TEST(Programs, ResumeNextChainEndsInsideEachProcedure) {
  CompileOptions o;
  o.on_error = 1;
  o.resume_next = 1;
  struct Case {
    const char* source;
    const char* exit_code;  // at offset 41: the epilogue, or a DEF's result load
  } cases[] = {
      {"SUB P\nX% = 1\nEND SUB\nY% = 2\n", "89 EC"},
      {"DEF FNA%(Z%)\nFNA% = 1\nEND DEF\nY% = FNA%(2)\n", "A1 D6"},
  };
  for (const Case& c : cases) {
    Program p(c.source, o);
    ASSERT_EQ(p.errors, 0) << c.source;
    // The body's only statement starts right after the 23-byte prologue.
    EXPECT_EQ(p.word(0, 23 + 4), 23) << c.source;
    EXPECT_EQ(p.word(0, 23 + 10), 41) << c.source;
    EXPECT_EQ(p.at(0, 41, 43), c.exit_code) << c.source;
  }
}

TEST(Programs, JumpsShortAndNearThroughLabels) {
  // Each X% = 1 is 6 bytes; the label sits at offset 33 after the start.
  auto program = [](int statements, bool backward) {
    std::string s = backward ? "L:\n" : "GOTO L\n";
    for (int i = 0; i < statements; ++i) s += "X% = 1\n";
    s += backward ? "GOTO L\n" : "L:\n";
    return s;
  };
  {
    Program p(program(16, true));  // 96 bytes back: short
    ASSERT_EQ(p.errors, 0);
    EXPECT_EQ(p.at(0, 33 + 96, 33 + 99), "EB 9E 90");
  }
  {
    Program p(program(33, true));  // 198 bytes back: near
    ASSERT_EQ(p.errors, 0);
    EXPECT_EQ(p.at(0, 33 + 198, 33 + 201), "E9 37 FF");
  }
  {
    Program p(program(21, false));  // 126 bytes after the jump: short
    ASSERT_EQ(p.errors, 0);
    EXPECT_EQ(p.at(0, 33, 36), "EB 7F 90");
  }
  {
    Program p(program(22, false));  // 132 bytes: near
    ASSERT_EQ(p.errors, 0);
    EXPECT_EQ(p.at(0, 33, 36), "E9 84 00");
  }
}

TEST(Programs, LabelsAreLocalToTheirProcedure) {
  Program p("SUB S\nL:\nEND SUB\nGOTO L\n");
  EXPECT_EQ(p.errors, 1);
  EXPECT_EQ(p.compiler.errors.at(0).number, 26);
}

TEST(Programs, CallOfACompiledSub) {
  Program p("SUB S(A%, B#)\nEND SUB\nX% = 2\nS X%, 1\n");
  ASSERT_EQ(p.errors, 0);
  // S takes paragraphs 0-1 (32 bytes); the main program starts at 2.
  ASSERT_EQ(p.main_para(), 2u);
  SymbolRecord* s = p.compiler.symbols.find_exact("S", 1, 0);
  SymbolRecord* x = p.compiler.symbols.find_exact("X", 1, TYPE_INTEGER);
  ASSERT_TRUE(s && x && s->param_count == 2);
  char buf[64];
  std::snprintf(buf, sizeof buf, "B8 %02X %02X 50", x->offset & 0xFF, x->offset >> 8);
  std::string by_reference = buf;
  uint16_t temp = uint16_t(s->params[1]->offset);  // kept once S was compiled
  std::snprintf(buf, sizeof buf, "B8 %02X %02X 50 50", temp & 0xFF, temp >> 8);
  std::string through_temp = buf;
  std::string expected = "FF 36 0E 00 " + by_reference + " BB 0A 00 FF 1E 14 00 08 00 00 00 00 00 00 F0 3F " +
                         through_temp + " BB 2A 00 FF 1E 14 00 " +
                         "A1 1A 00 A3 1E 00 C7 06 1C 00 00 00 FF 1E 1C 00 8F 06 0E 00";
  EXPECT_EQ(p.at(2, 39, 39 + uint32_t(test::hex(expected).size())), expected);
}

}  // namespace
}  // namespace kvn
