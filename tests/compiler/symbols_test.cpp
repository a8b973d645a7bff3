/*
 * Checks where the compiler's symbol table puts variables and labels, and how the driver treats
 * nesting, progress, metacommands and output names. The table tests call a SymbolTable in a
 * TableFixture with no source text. The later tests compile small programs through CompileFixture,
 * except the one for file names, which calls a plain function. Expected offsets are running
 * totals: they depend on the order of first references and on the storage class set before each.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "compile_fixture.h"
#include "editor/text_buffer_source.h"

namespace kvn {
namespace {

// Keep names under 31 characters: strncpy writes no terminator once it has filled all 31 bytes,
// and strlen needs one.
CurrentIdent ident(const char* name, uint8_t type, uint8_t bare = 0) {
  CurrentIdent id;
  std::strncpy(id.name, name, 31);
  id.length = uint8_t(std::strlen(id.name));
  id.type = type;
  id.bare = bare;
  return id;
}

struct TableFixture {
  TableFixture() : code(memory), tables(errors, code), symbols(errors, tables) {
    code.reset(0x10000, 0x20000);
    tables.reset(0x20000);
    symbols.reset();
  }
  // Members are built in this order, and the constructor hands earlier ones to later ones: tables
  // needs errors and code, symbols needs errors and tables.
  Memory memory;
  ErrorList errors;
  CodeBuffer code;
  TableArea tables;
  SymbolTable symbols;
};

TEST(SymbolTable, StorageByClassAndType) {
  TableFixture t;
  struct Case {
    const char* name;
    uint8_t type;
    uint16_t cls;
    int16_t offset;
  } cases[] = {
      {"A", TYPE_INTEGER, SC_GLOBAL, 212},  {"B", TYPE_DOUBLE, SC_GLOBAL, 214}, {"C", TYPE_SINGLE, SC_STATIC, 222},
      {"D", TYPE_STRING, SC_GLOBAL, 32},    {"E", TYPE_STRING, SC_STATIC, 33},  {"F", TYPE_INTEGER, SC_LOCAL, -2},
      {"G", TYPE_DOUBLE, SC_LOCAL, -10},    {"H", TYPE_STRING, SC_LOCAL, -12},  {"P", TYPE_SINGLE, SC_PARAM, -14},
  };
  // In the data area A takes 212, B 214 and C 222, while D and E take 32 and 33 from a count of
  // their own. Frame offsets go down: F takes 2 bytes, G 8 and H 2, so H is at -12. P, a 4-byte
  // single, takes just 2 there and has its 4 bytes at 226.
  for (const Case& c : cases) {
    t.symbols.set_storage_class(c.cls);
    SymbolRecord* r = t.symbols.reference_or_create(ident(c.name, c.type));
    EXPECT_EQ(r->offset, c.offset) << c.name;
    EXPECT_EQ(r->storage_class, c.cls) << c.name;
  }
  // A parameter that is not a dynamic string also gets a data-area block.
  EXPECT_EQ(t.symbols.find_exact(ident("P", TYPE_SINGLE))->second_offset, 226);
  EXPECT_EQ(t.symbols.data_offset(), 230);
  // An unknown class is refused.
  t.symbols.set_storage_class(SC_HIDDEN);
  EXPECT_THROW(t.symbols.reference_or_create(ident("Z", TYPE_INTEGER)), CompileErrorExit);
  EXPECT_EQ(t.errors.at(0).number, 8);
}

TEST(SymbolTable, SuffixesMakeDistinctVariablesAndOldestWins) {
  TableFixture t;
  SymbolRecord* xi = t.symbols.reference_or_create(ident("X", TYPE_INTEGER));
  SymbolRecord* xs = t.symbols.reference_or_create(ident("X", TYPE_SINGLE, 1));
  SymbolRecord* xd = t.symbols.reference_or_create(ident("X", TYPE_DOUBLE));
  SymbolRecord* xt = t.symbols.reference_or_create(ident("X", TYPE_STRING));
  EXPECT_NE(xi, xs);
  EXPECT_NE(xd, xt);
  EXPECT_EQ(t.symbols.find_exact(ident("X", TYPE_INTEGER)), xi);
  // xi is older and has the same name, but was made with bare 0, so the bare lookup passes over
  // it.
  EXPECT_EQ(t.symbols.find_bare("X", 1), xs);
  // A single and a double of one name are two variables, each of its own size.
  EXPECT_EQ(t.symbols.find_exact(ident("X", TYPE_DOUBLE)), xd);
  EXPECT_EQ(t.symbols.find_exact(ident("X", TYPE_SINGLE)), xs);
  EXPECT_NE(xs, xd);
  EXPECT_EQ(xd->offset - xs->offset, 4);
  EXPECT_EQ(t.symbols.bucket_of("@A"), 26);
}

TEST(SymbolTable, TableAreaChargesAndGuard) {
  TableFixture t;
  uint32_t top = t.tables.top();
  t.symbols.reference_or_create(ident("ABC", TYPE_INTEGER));
  EXPECT_EQ(top - t.tables.top(), kSymbolListItemSize + 3 + kNameItemOverhead);
  // Labels share saved names.
  uint32_t before = t.tables.top();
  t.symbols.new_label("L1", 2, LBL_PENDING);
  uint32_t one = before - t.tables.top();
  t.symbols.new_label("L1", 2, LBL_DEFINED);
  // The first label paid for its record and for the name L1. The second pays for a record alone,
  // so new_label shares the name but does not merge the labels.
  EXPECT_EQ(before - t.tables.top(), one + kLabelRecordSize);
  // Down to the guard: error 4 and the compile ends.
  t.tables.set_top(t.code.linear() + TableArea::kGuard + 10);
  try {
    t.symbols.reference_or_create(ident("Q", TYPE_INTEGER));
    FAIL();
  } catch (const CompileErrorExit& e) {
    EXPECT_EQ(e.value, 2);
  }
}

TEST(SymbolTable, ProcedureEndHidesItsVariablesAndLabels) {
  TableFixture t;
  t.symbols.reference_or_create(ident("G", TYPE_INTEGER));
  t.symbols.set_storage_class(SC_STATIC);
  SymbolRecord* s = t.symbols.reference_or_create(ident("S", TYPE_INTEGER));
  LabelRecord* l = t.symbols.new_label("IN", 2, LBL_DEFINED);
  // Records are marked, not removed: s and l stay valid pointers and show the new class and kind,
  // while lookups pass over them.
  t.symbols.forget_procedure_labels();
  t.symbols.hide_procedure_symbols();
  EXPECT_EQ(l->kind, LBL_DONE);
  EXPECT_EQ(t.symbols.find_defined_label("IN", 2), nullptr);
  EXPECT_EQ(s->storage_class, SC_HIDDEN);
  EXPECT_EQ(t.symbols.find_exact(ident("S", TYPE_INTEGER)), nullptr);
  EXPECT_NE(t.symbols.find_exact(ident("G", TYPE_INTEGER)), nullptr);
}

TEST(Symbols, LongNamesAndLabels) {
  // Names agree on 31 characters: one variable. Labels on 30: one label.
  std::string v31(31, 'V');
  CompileFixture f(v31 + "AAAA% = 1\n" + v31 + "BBBB% = 2\n" + std::string(30, 'L') + "X: END\nGOTO " +
                   std::string(30, 'L') + "Y");
  EXPECT_EQ(f.compile(), 0);
  // One integer from 212 ends at 214; two variables would give 216.
  EXPECT_EQ(f.compiler.symbols.data_offset(), 214);
  // 100 and 0100 are different labels.
  CompileFixture g("GOTO 0100\n100 END");
  EXPECT_EQ(g.compile(), 1);
  EXPECT_EQ(g.compiler.errors.at(0).number, 26);
}

TEST(Symbols, DebuggerFindsVariablesByName) {
  CompileOptions dbg;
  dbg.debugger = 1;
  CompileFixture f("A% = 1\nB$ = \"X\"\nC# = 2", dbg);
  ASSERT_EQ(f.compile(), 0);
  const SymbolRecord* a = f.compiler.debugger_lookup("A%");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->offset, 212);
  const SymbolRecord* b = f.compiler.debugger_lookup("B$");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->offset, 32);
  EXPECT_EQ(f.compiler.debugger_lookup("C#")->offset, 214);
  EXPECT_EQ(f.compiler.debugger_lookup("Q%"), nullptr);
  EXPECT_EQ(f.compiler.debugger_lookup("PRINT"), nullptr);
  EXPECT_EQ(f.compiler.debugger_lookup(""), nullptr);
  // The kept table's copy is charged from the top of the table area.
  EXPECT_EQ(f.compiler.results.symbols_end,
            f.compiler.work.table_limit - 3 * kSymbolListItemSize - 3);
}

TEST(Driver, DeepNestingEndsInAnErrorNotACrash) {
  std::string src;
  for (int i = 0; i < 2000; ++i) src += "IF X THEN\n";
  CompileFixture f(src);
  EXPECT_GE(f.compile(), 1);
  EXPECT_EQ(f.compiler.errors.at(0).number, 4);
  // Unterminated blocks: error 15 at the end, then the open WHILE.
  CompileFixture g("IF X THEN\nIF Y THEN\nWHILE 1\n");
  // Three blocks are open but two errors come: one 15 for both IFs, one 54 for the WHILE.
  EXPECT_EQ(g.compile(), 2);
  EXPECT_EQ(g.compiler.errors.at(0).number, 15);
  EXPECT_EQ(g.compiler.errors.at(1).number, 54);
}

TEST(Driver, ProgressEveryTenthLine) {
  struct Record : CompileProgress {
    std::vector<int> shown;
    void show_line(int n) override { shown.push_back(n); }
  } progress;
  std::string src;
  for (int i = 0; i < 25; ++i) src += "END\n";
  CompileFixture f(src);
  f.compiler.set_progress(&progress);
  ASSERT_EQ(f.compile(), 0);
  EXPECT_EQ(progress.shown, (std::vector<int>{10, 20}));
}

TEST(Driver, MetacommandsChangeOnlyWhatTheMenuAllows) {
  CompileOptions events;
  events.events = 1;
  // $EVENT OFF stops the INT 48h; $RANGE ON is ignored with the menu off.
  CompileFixture f("END\n$event off\n$RANGE ON\nEND", events);
  ASSERT_EQ(f.compile(), 0);
  EXPECT_EQ(f.main_bytes(kMainBody, 2), (std::vector<uint8_t>{0xCD, 0x48}));
  // The first END takes 9 bytes with its INT 48h (CD 48) in front. The second starts at once with
  // MOV BX, 8, so no interrupt call stands before it.
  EXPECT_EQ(f.main_bytes(kMainBody + 9, 3), (std::vector<uint8_t>{0xBB, 0x08, 0x00}));
  EXPECT_EQ(f.compiler.options.range_check, 0);
  EXPECT_EQ(f.compiler.menu_options.events, 1);
}

TEST(Driver, OutputFileNames) {
  struct {
    const char* source;
    const char* ext;
    const char* out;
  } cases[] = {
      {"PROG.BAS", "chn", "PROG.chn"},
      {"DIR.X\\PROG", "exe", "DIR.X\\PROG.exe"},
      {"dir.x/prog", "exe", "dir.x/prog.exe"},
      {"A.B.C", "exe", "A.B.exe"},
  };
  // Only a dot in the last path part starts an extension, and only the last such dot: A.B.C loses
  // C, while DIR.X\PROG keeps its directory whole and gains .exe.
  for (auto& c : cases) EXPECT_EQ(output_file_name(c.source, c.ext), c.out) << c.source;
}

}  // namespace
}  // namespace kvn
