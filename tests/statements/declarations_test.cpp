// Declarations: bounds, element counts and storage, default types,
// constants, the COMMON layout and the scope statements.
#include <gtest/gtest.h>

#include "statement_fixture.h"

namespace kvn::test {
namespace {

SymbolRecord* find(CompileFixture& f, const char* name, uint16_t type) {
  return f.compiler.symbols.find_exact(name, int(std::strlen(name)), type);
}

TEST(Declarations, DimBoundsCountsAndStorage) {
  struct Case {
    const char* source;
    uint16_t type;
    int dims, lower0, upper0;
    uint16_t count;
  };
  const Case cases[] = {
      {"DIM A(10)", TYPE_SINGLE, 1, 0, 10, 11},
      {"OPTION BASE 1\nDIM A(10)", TYPE_SINGLE, 1, 1, 10, 10},
      {"DIM A(-5 TO -1, 3)", TYPE_SINGLE, 2, -5, -1, 20},
      {"DIM A(2 TO 4) AS INTEGER", TYPE_INTEGER, 1, 2, 4, 3},
      {"DIM A AS DOUBLE", TYPE_DOUBLE, 0, 0, 0, 0},
      {"DIM A(1,1,1,1,1,1,1,1)", TYPE_SINGLE, 8, 0, 1, 256},
  };
  for (const Case& c : cases) {
    CompileFixture f(c.source);
    ASSERT_EQ(f.compile(), 0) << c.source;
    SymbolRecord* a = find(f, "A", c.type);
    ASSERT_NE(a, nullptr) << c.source;
    EXPECT_EQ(a->dims, c.dims) << c.source;
    EXPECT_EQ(a->element_count, c.count) << c.source;
    if (c.dims) {
      EXPECT_EQ(a->lower[0], c.lower0) << c.source;
      EXPECT_EQ(a->upper[0], c.upper0) << c.source;
    }
    EXPECT_EQ(a->offset, 212) << c.source;
  }
  // Storage follows from type and count: the next variable lies behind.
  CompileFixture f("DIM A#(9), S AS STRING * 5, T$(3), B%");
  ASSERT_EQ(f.compile(), 0);
  EXPECT_EQ(find(f, "S", TYPE_STRING)->offset, 212 + 80);
  EXPECT_EQ(find(f, "S", TYPE_STRING)->fixed_length, 5);
  EXPECT_EQ(find(f, "T", TYPE_STRING)->offset, 32);  // four descriptor slots
  EXPECT_EQ(find(f, "B", TYPE_INTEGER)->offset, 212 + 85);
  EXPECT_EQ(f.compiler.symbols.string_slot(), 36);
}

TEST(Declarations, AsTypeKeepsTheBareName) {
  // The bare name then finds the declared type.
  CompileFixture f("DIM N AS INTEGER\nN = 3");
  ASSERT_EQ(f.compile(), 0);
  EXPECT_EQ(f.main_bytes(kMainBody, 6), (Bytes{0xC7, 0x06, 0xD4, 0x00, 0x03, 0x00}));
}

TEST(Declarations, DefTypeAffectsLaterNamesOnly) {
  CompileFixture f("A = 1\nDEFINT A-C\nB = 2: A = 3: D = 4");
  ASSERT_EQ(f.compile(), 0);
  EXPECT_NE(find(f, "B", TYPE_INTEGER), nullptr);
  EXPECT_NE(find(f, "D", TYPE_SINGLE), nullptr);
  // A was scanned as a single before, and the bare name stays bound to it.
  EXPECT_NE(find(f, "A", TYPE_SINGLE), nullptr);
  EXPECT_EQ(find(f, "A", TYPE_INTEGER), nullptr);

  CompileFixture s("DEFSTR S, T-U: DEFDBL D\nS = \"\": U = \"\": D = 1");
  ASSERT_EQ(s.compile(), 0);
  EXPECT_NE(find(s, "S", TYPE_STRING), nullptr);
  EXPECT_NE(find(s, "U", TYPE_STRING), nullptr);
  EXPECT_NE(find(s, "D", TYPE_DOUBLE), nullptr);
}

TEST(Declarations, ConstantsKeepTheirOwnKindAndMayBeRedefined) {
  CompileFixture f("CONST N = 5\nCONST N = 6\nCONST R% = 2.5\nPRINT N; R%");
  ASSERT_EQ(f.compile(), 0);
  // N is 6 (an integer), R% the real 2.5 whatever its suffix.
  Bytes want = cat({screen(), ax(6), svc(16), real_const(2.5), svc(15)});
  EXPECT_EQ(f.main_bytes(kMainBody, uint32_t(want.size())), want);
  EXPECT_EQ(f.compiler.symbols.data_offset(), 212);  // constants take no storage
}

TEST(Declarations, CommonVariablesLeadTheirAreas) {
  CompileFixture f("DIM X%, Y$\nCOMMON B#, N$, C%(), Y$\nDIM Z%");
  // C%() names an array not yet dimensioned: it is a scalar COMMON.
  ASSERT_EQ(f.compile(), 0) << describe(errors_of(f.source_text));
  EXPECT_EQ(find(f, "B", TYPE_DOUBLE)->offset, 212);
  EXPECT_EQ(find(f, "C", TYPE_INTEGER)->offset, 220);
  EXPECT_EQ(find(f, "N", TYPE_STRING)->offset, 32);
  EXPECT_EQ(find(f, "Y", TYPE_STRING)->offset, 33);
  // The earlier variables moved up behind them; later ones follow.
  EXPECT_EQ(find(f, "X", TYPE_INTEGER)->offset, 222);
  EXPECT_EQ(find(f, "Z", TYPE_INTEGER)->offset, 224);
  EXPECT_EQ(f.compiler.results.common_data_end, 222);
  EXPECT_EQ(f.compiler.results.common_string_slots, 34);
  EXPECT_TRUE(find(f, "B", TYPE_DOUBLE)->type & SYM_COMMON);

  CompileFixture a("DIM A%(9)\nCOMMON A%()");
  ASSERT_EQ(a.compile(), 0);
  EXPECT_EQ(a.compiler.results.common_data_end, 232);
}

TEST(Declarations, CommonAfterCompiledProcedureWouldMoveItsVariables) {
  // The SUB's code already holds X's offset; moving X is refused.
  EXPECT_EQ(errors_of("SUB P\nX = 1\nEND SUB\nCOMMON A"), (std::vector<FoundError>{{12, 4, 6}}));
  // Without anything to move a COMMON after a procedure is fine.
  EXPECT_EQ(errors_of("SUB P\nEND SUB\nCOMMON A"), (std::vector<FoundError>{}));
  // A retired procedure variable holds the start of the area.
  EXPECT_EQ(errors_of("SUB P\nSTATIC S%\nEND SUB\nCOMMON A%"), (std::vector<FoundError>{{12, 4, 6}}));
}

TEST(Declarations, LocalSlotsAndTheirInitialisation) {
  CompileFixture f("SUB P\nLOCAL A%, B#, S$\nEND SUB");
  ASSERT_EQ(f.compile(), 0);
  Bytes code = f.code();
  // The frame holds -2, -10 and -12: ADD SP,-12 in the prologue.
  EXPECT_EQ(Bytes(code.begin() + 18, code.begin() + 20), (Bytes{0xF4, 0xFF}));
  Bytes init = {0xC7, 0x86, 0xFE, 0xFF, 0x00, 0x00,  // A% = 0
                0xC7, 0x86, 0xF6, 0xFF, 0x00, 0x00, 0xC7, 0x86, 0xF8, 0xFF, 0x00, 0x00,
                0xC7, 0x86, 0xFA, 0xFF, 0x00, 0x00, 0xC7, 0x86, 0xFC, 0xFF, 0x00, 0x00};  // B# = 0.0
  EXPECT_EQ(Bytes(code.begin() + 23, code.begin() + 23 + long(init.size())), init);
  Bytes descriptor = cat({svc(41), {0x89, 0x86, 0xF4, 0xFF}});
  EXPECT_EQ(Bytes(code.begin() + 23 + long(init.size()), code.begin() + 23 + long(init.size() + descriptor.size())),
            descriptor);
}

TEST(Declarations, ScopeStatements) {
  // SHARED binds a name to the global; STATIC and LOCAL names are hidden at
  // the end of the body, the SHARED one is not.
  CompileFixture f("SUB P\nSHARED G\nSTATIC S\nLOCAL L\nG = 1: S = 2: L = 3\nEND SUB");
  ASSERT_EQ(f.compile(), 0) << describe(errors_of(f.source_text));
  SymbolRecord* g = find(f, "G", TYPE_SINGLE);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->storage_class, SC_GLOBAL);
  EXPECT_EQ(find(f, "S", TYPE_SINGLE), nullptr);
  EXPECT_EQ(find(f, "L", TYPE_SINGLE), nullptr);
  // A LOCAL of an existing global keeps the global and emits nothing.
  CompileFixture k("DIM G%\nSUB P\nLOCAL G%\nEND SUB");
  ASSERT_EQ(k.compile(), 0);
  EXPECT_EQ(find(k, "G", TYPE_INTEGER)->storage_class, SC_GLOBAL);
  Bytes code = k.code();
  EXPECT_EQ(Bytes(code.begin() + 23, code.begin() + 25), (Bytes{0x89, 0xEC}));  // the epilogue at once
}

}  // namespace
}  // namespace kvn::test
