// One compile, one object: the Compiler owns the source reader, lexer, error
// list, symbol table, options and the code generator's objects, and runs the
// compile entry of the driver. Nothing is global, so tests and tools make as
// many compilers as they like.
#pragma once
#include <cstdint>
#include <vector>

#include "codegen/code_buffer.h"
#include "codegen/code_model.h"
#include "codegen/emit.h"
#include "codegen/expressions.h"
#include "codegen/jumps.h"
#include "compiler/compile_options.h"
#include "compiler/compile_state.h"
#include "compiler/control_flow.h"
#include "compiler/errors.h"
#include "compiler/lexer.h"
#include "compiler/source_reader.h"
#include "compiler/symbols.h"
#include "compiler/table_area.h"
#include "pc/memory.h"

namespace kvn {

class Compiler;

// A statement compiler gets the statement's first token, already taken.
using StatementCompiler = void (*)(Compiler&, TokenCode first);

// Progress display of the compile (the status line in the environment;
// nothing in kvnc).
class CompileProgress {
 public:
  virtual ~CompileProgress() = default;
  virtual void show_line(int line_counter) = 0;
};

class Compiler {
 public:
  static constexpr int kStatementTableSize = 201;

  Compiler(Memory& memory, SourceText& source);
  Compiler(const Compiler&) = delete;
  Compiler& operator=(const Compiler&) = delete;

  // Set before compile(): the work area (linear start and size), the menu's
  // option bytes, the output target and the text screen size (for the
  // debugger's save areas).
  void set_work_area(uint32_t start, uint32_t size) {
    work.start = start;
    work.size = size;
  }
  void set_menu_options(const CompileOptions& o) { menu_options = o; }
  void set_target(OutputTarget t) { target = t; }
  void set_screen_size(int columns, int rows) {
    screen_columns_ = columns;
    screen_rows_ = rows;
  }
  void set_progress(CompileProgress* p) { progress_ = p; }

  // The compile entry: compiles the whole source; returns the error count.
  int compile();

  // Replaces the statement compiler for a first token (0..200), so that
  // declarations and I/O statements plug into the dispatcher.
  void set_statement_compiler(TokenCode token, StatementCompiler fn) {
    if (token >= 0 && token < kStatementTableSize) statements_[token] = fn;
  }

  // Line loop of the driver; also run for every procedure body.
  void line_loop();
  // Statements of the current line / one statement.
  void compile_line();
  void compile_statement(TokenCode first);
  // Executable statements get the prologue (or start the main program).
  void begin_executable_statement();
  void start_main_program();

  // Reads the next source line inside a statement that spans lines (block
  // IF); false at the end of the source.
  bool next_source_line();

  // Labels. define_label takes the token just read (TOK_IDENT or
  // TOK_NUMBER) as the name; reference_label reads the name itself.
  void define_label(TokenCode name_token);
  void reference_label(LabelRefKind mode);

  // Metacommand lines ("$" first).
  void compile_metacommand();
  void compile_include();

  // DATA pool (length byte and characters per item).
  void add_data_item(const char* text, int length);
  std::vector<uint8_t> data_pool;

  // True once the compile has been ended by error 4 or the 50th error.
  bool fatal() const { return fatal_; }

  // Open-loop check at the end of the source (and when a procedure closes
  // the main program).
  void check_open_loops();
  // Closes the main program: ON ERROR part, END call, frame size, epilogue.
  void close_main_program();

  // The debugger's lookup of a variable typed by the user (upper-cased):
  // the name is scanned by the lexer and found in the kept symbol table in
  // creation order. Null when it is no variable name or not known.
  const SymbolRecord* debugger_lookup(const char* text);

  // Raises error n at the current token.
  [[noreturn]] void error(int n) { errors.raise(n); }
  // Takes the next token and raises `n` unless it is `want`.
  void expect(TokenCode want, int n) {
    if (lexer.next_token() != want) errors.raise(n);
  }

  // Components, in construction order.
  Memory& memory;
  SourceText& source;
  SourceReader reader;
  ErrorList errors;
  CodeBuffer code;
  TableArea tables;
  SymbolTable symbols;
  Lexer lexer;
  Emitter emitter;
  Jumps jumps;
  CompileOptions options;
  CodeModel model;
  ExpressionCompiler expr;

  CompileOptions menu_options;
  OutputTarget target = OutputTarget::Memory;
  WorkArea work;
  CompileState state;
  CompileResults results;
  LoopStacks loops;

  // ON ERROR GOTO / ON END DO (declared elsewhere); error 8 while unset.
  StatementCompiler on_error_statement = nullptr;
  StatementCompiler on_end_statement = nullptr;
  // Deepest nesting of block IFs and statements inside statements; deeper
  // source is refused with error 4 rather than exhausting the host stack.
  static constexpr int kMaxStatementNesting = 256;
  int statement_nesting = 0;
  // Jumps from the branches of block IFs to the end of their chain, taken
  // as a stack: each block IF patches and drops the ones it pushed.
  std::vector<CodePosition> if_chain_exits;

  // Line of the statement being compiled, counted from 1.
  int current_line() const { return reader.line_counter() - 1; }

 private:
  void reset_for_compile();
  void lay_out_work_area();
  void append_data_pool();
  void run_statement(TokenCode slot, TokenCode first);
  void label_name(TokenCode t, const char*& name, int& length);
  static void install_default_statements(StatementCompiler* table);

  StatementCompiler statements_[kStatementTableSize] = {};
  CompileProgress* progress_ = nullptr;
  int screen_columns_ = 80;
  int screen_rows_ = 25;
  bool fatal_ = false;
};

// Statement compilers of the control-flow statements (statements_flow.cpp),
// exposed for the dispatcher's table and for tests.
void compile_assignment_statement(Compiler& c, TokenCode first);
void compile_end_statement(Compiler& c, TokenCode first);
void compile_goto_statement(Compiler& c, TokenCode first);
void compile_gosub_statement(Compiler& c, TokenCode first);
void compile_return_statement(Compiler& c, TokenCode first);
void compile_if_statement(Compiler& c, TokenCode first);
void compile_for_statement(Compiler& c, TokenCode first);
void compile_next_statement(Compiler& c, TokenCode first);
void compile_exit_for_statement(Compiler& c, TokenCode first);
void compile_while_statement(Compiler& c, TokenCode first);
void compile_wend_statement(Compiler& c, TokenCode first);
void compile_exit_while_statement(Compiler& c, TokenCode first);
void compile_do_statement(Compiler& c, TokenCode first);
void compile_loop_statement(Compiler& c, TokenCode first);
void compile_exit_do_statement(Compiler& c, TokenCode first);
void compile_continue_statement(Compiler& c, TokenCode first);
void compile_on_statement(Compiler& c, TokenCode first);
void compile_number_statement(Compiler& c, TokenCode first);

}  // namespace kvn
