// SUB and DEF FN definitions: parameter frames, epilogues, the function
// result, external modules and INLINE code.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "statement_fixture.h"

namespace kvn::test {
namespace {

SymbolRecord* find_bare(CompileFixture& f, const char* name) {
  return f.compiler.symbols.find_bare(name, int(std::strlen(name)));
}

// The bytes of the procedure at paragraph `segment` of the code.
Bytes procedure_bytes(CompileFixture& f, uint16_t segment, uint32_t n) {
  Bytes out;
  uint32_t base = (uint32_t(f.compiler.code.code_base()) + segment) << 4;
  for (uint32_t i = 0; i < n; ++i) out.push_back(f.memory.read8(base + i));
  return out;
}

const Bytes kEpilogue = {0x89, 0xEC, 0x5D, 0x83, 0xC4, 0x04, 0xCA};

TEST(Procedures, ParameterSlotsAndReturnSize) {
  struct Case {
    const char* source;
    Bytes body;  // code of the body; INCR of a parameter goes through its slot
    uint16_t param_bytes;
  };
  auto incr = [](uint8_t slot) { return Bytes{0x8B, 0x5E, slot, 0xFF, 0x07}; };
  const Case cases[] = {
      // The last parameter lies at BP+10, each earlier one above it.
      {"SUB P (A%, B%, C%)\nINCR A%: INCR B%: INCR C%\nEND SUB", cat({incr(14), incr(12), incr(10)}), 6},
      {"SUB P A%, B$\nINCR A%\nEND SUB", incr(12), 4},
      // An array parameter takes 4 + 4 x dimensions bytes.
      {"SUB P (M(2))\nEND SUB", {}, 12},
      {"SUB P (X%, M(1), Y AS STRING)\nINCR X%\nEND SUB", incr(20), 12},
      {"SUB P\nEND SUB", {}, 0},
  };
  for (const Case& c : cases) {
    CompileFixture f(c.source);
    ASSERT_EQ(f.compile(), 0) << c.source << describe(errors_of(c.source));
    SymbolRecord* p = find_bare(f, "P");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->is_sub());
    // Head (23 bytes), the body, then the epilogue's RETF with the
    // parameters' bytes.
    Bytes want = cat({c.body, kEpilogue, {uint8_t(c.param_bytes), 0}});
    EXPECT_EQ(procedure_bytes(f, 0, 23 + uint32_t(want.size())), cat({procedure_bytes(f, 0, 23), want})) << c.source;
  }
}

TEST(Procedures, ParametersAreHiddenAfterTheBody) {
  EXPECT_EQ(errors_of("SUB P (X, Y)\nEND SUB\nSUB Q (X)\nEND SUB\nP 1, 2: Q 3"), std::vector<FoundError>{});
  // An array parameter is given with its element type and dimensions.
  CompileFixture f("SUB P (A%(2))\nEND SUB");
  ASSERT_EQ(f.compile(), 0);
  SymbolRecord* a = find_bare(f, "P")->params[0];
  EXPECT_TRUE(a->type & SYM_ARRAY_PARAM);
  EXPECT_EQ(a->dims, 2);
  EXPECT_EQ(a->base_type(), TYPE_INTEGER);
}

TEST(Procedures, FunctionResultAndExit) {
  CompileFixture f("DEF FNTWICE%(X%)\nFNTWICE% = X% * 2\nEXIT DEF\nEND DEF\nPRINT FNTWICE%(3)");
  ASSERT_EQ(f.compile(), 0) << describe(errors_of(f.source_text));
  SymbolRecord* fn = f.compiler.symbols.find_exact("FNTWICE", 7, TYPE_INTEGER);
  ASSERT_NE(fn, nullptr);
  EXPECT_TRUE(fn->is_function());
  EXPECT_EQ(fn->param_count, 1);
  Bytes code = procedure_bytes(f, 0, 96);
  // EXIT DEF jumps back to the exit jump at offset 5; the exit jump leads
  // to the result load MOV AX,[result] and the epilogue.
  Bytes result = cat({{0xA1, uint8_t(fn->offset), uint8_t(fn->offset >> 8)}, kEpilogue, {2, 0}});
  auto at = std::search(code.begin(), code.end(), result.begin(), result.end());
  ASSERT_NE(at, code.end());
  uint16_t load = uint16_t(at - code.begin());
  EXPECT_EQ(code[5], 0xEB);
  EXPECT_EQ(uint16_t(7 + int8_t(code[6])), load);
  EXPECT_EQ(Bytes(at - 3, at), (Bytes{0xEB, uint8_t(int8_t(6 - load)), 0x90}));
}

TEST(Procedures, FunctionResultLoadsByType) {
  struct Case {
    const char* source;
    uint16_t type;
    int service;  // 0: MOV AX,[result]
  };
  const Case cases[] = {
      {"DEF FNS!\nEND DEF", TYPE_SINGLE, 72},
      {"DEF FNS#\nEND DEF", TYPE_DOUBLE, 20},
      {"DEF FNS$\nEND DEF", TYPE_STRING, 1},
      {"DEF FNS AS DOUBLE\nEND DEF", TYPE_DOUBLE, 20},
  };
  for (const Case& c : cases) {
    CompileFixture f(c.source);
    ASSERT_EQ(f.compile(), 0) << c.source;
    SymbolRecord* fn = f.compiler.symbols.find_exact("FNS", 3, c.type);
    ASSERT_NE(fn, nullptr) << c.source;
    Bytes want = cat({ax(uint16_t(fn->offset)), svc(c.service), kEpilogue});
    EXPECT_EQ(procedure_bytes(f, 0, 23 + uint32_t(want.size())),
              cat({procedure_bytes(f, 0, 23), want}))
        << c.source;
  }
}

TEST(Procedures, DefinitionsCloseTheMainProgram) {
  // A SUB after the main program's first statement closes the main
  // program and is rejected; code after it is outside any program.
  CompileFixture f("PRINT\nSUB P\nEND SUB");
  EXPECT_EQ(f.compile(), 2);  // 12, and 32 for the END SUB left outside a body
  EXPECT_EQ(f.compiler.state.phase, CompilePhase::MainClosed);
  // Definitions before it are fine, and the main program follows them.
  CompileFixture g("SUB P\nEND SUB\nDEF FNA\nEND DEF\nP\nPRINT FNA()");
  ASSERT_EQ(g.compile(), 0) << describe(errors_of(g.source_text));
  EXPECT_EQ(g.compiler.results.main_segment, 5);  // 32 bytes of SUB, 42 of DEF with its result load
}

// A file of machine code in a fresh temporary place.
struct ModuleFile {
  explicit ModuleFile(const std::string& name, const std::string& bytes) {
    path = std::string(::testing::TempDir()) + name;
    std::ofstream(path, std::ios::binary) << bytes;
  }
  ~ModuleFile() { std::remove(path.c_str()); }
  std::string path;
};

TEST(Procedures, ExternalModules) {
  ModuleFile m("kvn_stmt_module.bin", std::string("\x55\x8B\xEC\x00\x0A\xCB", 6));
  std::string src = "SUB A EXTERNAL \"" + m.path + "\" 3\nSUB B EXTERNAL \"\" 5\nSUB C\nEND SUB\nA: B: C";
  CompileFixture f(src);
  ASSERT_EQ(f.compile(), 0) << describe(errors_of(src));
  SymbolRecord* a = find_bare(f, "A");
  SymbolRecord* b = find_bare(f, "B");
  SymbolRecord* c = find_bare(f, "C");
  EXPECT_TRUE(a->is_sub());
  EXPECT_EQ(a->proc_segment, 0);
  EXPECT_EQ(a->proc_entry, 3);
  // B shares A's module with its own entry.
  EXPECT_EQ(b->proc_segment, 0);
  EXPECT_EQ(b->proc_entry, 5);
  // The bytes are copied as they are, and the next procedure starts on the
  // following paragraph.
  EXPECT_EQ(procedure_bytes(f, 0, 6), (Bytes{0x55, 0x8B, 0xEC, 0x00, 0x0A, 0xCB}));
  EXPECT_EQ(c->proc_segment, 1);
}

TEST(Procedures, EmptyAndOversizedModules) {
  ModuleFile empty("kvn_stmt_empty.bin", "");
  CompileFixture f("SUB E EXTERNAL \"" + empty.path + "\"\nSUB N\nEND SUB");
  ASSERT_EQ(f.compile(), 0);
  // The empty module keeps a paragraph of its own, holding a RETF.
  EXPECT_EQ(find_bare(f, "E")->proc_segment, 0);
  EXPECT_EQ(find_bare(f, "N")->proc_segment, 1);
  EXPECT_EQ(procedure_bytes(f, 0, 1), (Bytes{0xCB}));

  ModuleFile big("kvn_stmt_big.bin", std::string(70000, '\x90'));
  std::string src = "SUB E EXTERNAL \"" + big.path + "\"";
  EXPECT_EQ(errors_of(src), (std::vector<FoundError>{{49, 1, 6}}));
  std::string twice = "INLINE \"" + big.path + "\"";
  EXPECT_EQ(errors_of(twice), (std::vector<FoundError>{{49, 1, 6}}));
  EXPECT_EQ(errors_of("SUB E EXTERNAL \"" + empty.path + "\" X"), (std::vector<FoundError>{{48, 1, 17 + int(empty.path.size())}}));
}

TEST(Procedures, OverlongModuleNameIsNotOpenedCutShort) {
  // A file whose name is the first 80 characters of the name written.
  std::string dir = ::testing::TempDir();
  ASSERT_LT(dir.size(), 70u);
  std::string cut = std::string(80 - dir.size(), 'm');
  ModuleFile m(cut, "\x90");
  std::string written = m.path + "mmmm";
  EXPECT_EQ(errors_of("INLINE \"" + written + "\""), (std::vector<FoundError>{{47, 1, 6}}));
  EXPECT_EQ(errors_of("SUB E EXTERNAL \"" + written + "\""), (std::vector<FoundError>{{47, 1, 6}}));
  EXPECT_EQ(errors_of("INLINE \"" + m.path + "\""), std::vector<FoundError>{});
}

TEST(Procedures, InlineBytesAndWords) {
  ModuleFile m("kvn_stmt_inline.bin", "\xF4\xF5");
  std::string src = "DIM T%(3)\nINLINE 1, 300, <2, >3, &HFFFF, X%, T%(), \"" + m.path + "\", 2.9, 65537.5, -1.5, 1E30";
  CompileFixture f(src);
  ASSERT_EQ(f.compile(), 0) << describe(errors_of(src));
  Bytes want = {0x01, 0x2C, 0x01, 0x02, 0x03, 0x00, 0xFF, 0xFF, 0xDC, 0x00, 0xD4, 0x00, 0xF4, 0xF5, 0x02,
               // Real constants keep their low word, truncated.
               0x01, 0xFF, 0xFF, 0x00};
  EXPECT_EQ(f.main_bytes(kMainBody, uint32_t(want.size())), want);
}

}  // namespace
}  // namespace kvn::test
