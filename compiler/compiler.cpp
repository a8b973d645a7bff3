/*
 * Runs one compile from source text to finished code and results. compile() resets the shared
 * state, lays out memory and enters line_loop, which reads lines, has compile_line split them at
 * colons and lets compile_statement dispatch through a table of statement compilers. Errors travel
 * as CompileErrorExit and normally cost only the rest of their line; fatal_ stops reading
 * altogether. Afterwards the main program is closed if still open and the collected DATA bytes are
 * placed behind the code. Label and metacommand handling live here too, since they work on the
 * same state.
 */
#include "compiler/compiler.h"

#include <cstring>

#include "codegen/services.h"
#include "compiler/statements.h"

namespace kvn {

Compiler::Compiler(Memory& mem, SourceText& src)
    : memory(mem),
      source(src),
      reader(src),
      code(mem),
      tables(errors, code),
      symbols(errors, tables),
      lexer(reader, errors, symbols),
      emitter(code),
      jumps(emitter),
      model(emitter, jumps, options),
      expr(lexer, errors, symbols, emitter, jumps, model, options) {
  // The lexer is built with a reference to the error list, so the link back can be made only once
  // both exist.
  errors.attach(lexer);
  install_default_statements(statements_);
  install_statement_compilers(*this);
}

void Compiler::reset_for_compile() {
  lexer.reset();
  symbols.reset();
  reader.reset();
  errors.clear();
  state = CompileState{};
  results = CompileResults{};
  // Assigned into the existing object because the expression compiler holds a reference to it. The
  // copy also undoes whatever metacommands changed in the previous compile.
  options = menu_options;
  // Only an in-memory run can have the debugger; a written program never
  // carries its hooks.
  if (target != OutputTarget::Memory) options.debugger = 0;
  loops.clear();
  model.reset();
  data_pool.clear();
  statement_nesting = 0;
  if_chain_exits.clear();
  fatal_ = false;
}

// Needs the options and the reader already reset. With screen_columns_ 79, screen_rows_ 24 and 100
// lines, one save area is 80 * 25 * 2 = 4000 bytes and the reserve 8100; the flags take the lowest
// 100 bytes and the save areas follow.
void Compiler::lay_out_work_area() {
  uint32_t top = work.end();
  work.screen_save = 0;
  work.line_flags = 0;
  if (options.debugger) {
    uint32_t save = uint32_t(screen_columns_ + 1) * uint32_t(screen_rows_ + 1) * 2;
    uint32_t reserve = 2 * save + uint32_t(reader.total_lines());
    if (reserve < work.size) {
      top -= reserve;
      work.screen_save = top + uint32_t(reader.total_lines());
      work.line_flags = top;
      for (int i = 0; i < reader.total_lines(); ++i) memory.write8(work.line_flags + uint32_t(i), 0);
    } else {
      // No room for the debugger's areas: nothing is reserved and the guard
      // test at the start of the compile reports the overflow.
      top = work.start;
    }
  }
  work.table_limit = top;
  code.reset(work.start, top);
  tables.reset(top);
  model.set_line_flags(work.line_flags, work.line_flags ? uint32_t(reader.total_lines()) : 0);
}

// A fatal error skips closing the main program and appending the pool, but the results are still
// filled in. The two later steps have their own handlers, so a failure in closing the main program
// does not keep the pool from being written.
int Compiler::compile() {
  reset_for_compile();
  lay_out_work_area();
  try {
    tables.check_guard();
    line_loop();
  } catch (const CompileErrorExit&) {
    // Only a work area too small for even the guard gets here.
    fatal_ = true;
  }
  symbols.report_pending_labels();
  // A main program closed early by a procedure definition has had its end
  // and its loop check already; only one still open is closed here.
  if (state.phase == CompilePhase::MainOpen) {
    if (!fatal_) {
      try {
        close_main_program();
      } catch (const CompileErrorExit&) {
      }
    }
    check_open_loops();
  }
  if (!fatal_) {
    try {
      append_data_pool();
    } catch (const CompileErrorExit&) {
    }
  }
  if (options.debugger) results.symbols_end = symbols.keep_for_debugger();
  results.data_size = symbols.data_offset();
  results.common_data_end = symbols.common_data_end;
  results.string_slots = symbols.string_slot();
  results.common_string_slots = symbols.common_string_end;
  results.error_count = errors.count();
  reader.close_all();
  return errors.count();
}

// The outer loop exists to re-enter the try block, so after an ordinary error reading goes on with
// the next line. It returns at the end of the source, on a fatal error, or after END SUB or END
// DEF.
void Compiler::line_loop() {
  for (;;) {
    try {
      for (;;) {
        if (!next_source_line()) return;
        uint16_t before = code.offset();
        compile_line();
        tables.check_guard();
        if (state.last_statement == TOK_END_DEF || state.last_statement == TOK_END_SUB) return;
        // The offset has 16 bits, so a smaller value after the line means it wrapped: 0xFFF0 plus
        // 0x20 bytes gives 0x0010.
        if (code.offset() < before) error(ERR_MEMORY_OVERFLOW);
      }
    } catch (const CompileErrorExit& e) {
      // The abandoned statement may have left another storage class in force.
      symbols.set_storage_class(state.phase == CompilePhase::MainClosed ? SC_STATIC : SC_GLOBAL);
      if (e.value == 2) {
        // Makes next_source_line return false as well, so any enclosing line loop also stops.
        fatal_ = true;
        return;
      }
      // An error on the END SUB or END DEF line itself does not keep the
      // body open.
      if (state.body_ended) return;
    }
  }
}

void Compiler::compile_line() {
  TokenCode t = lexer.next_token();
  if (t == TOK_EOS) return;
  if (t == TOK_DOLLAR) {
    compile_metacommand();
    return;
  }
  for (;;) {
    // Set before the statement is compiled, because line_loop looks at it to see whether the body
    // has ended.
    state.last_statement = t;
    if (t == TOK_END_DEF || t == TOK_END_SUB) {
      // Outside a procedure body these would end the line loop of the main
      // program and drop the rest of the source without a word.
      if (!state.in_procedure) error(ERR_NOT_IN_PROCEDURE);
      // Statements behind END SUB or END DEF would never be compiled; they
      // are refused, and the body still ends here (see line_loop).
      state.body_ended = true;
      while (lexer.peek_token() == TOK_COLON) lexer.next_token();  // empty statements
      if (lexer.peek_token() != TOK_EOS) {
        lexer.next_token();
        int column = lexer.token_column();
        lexer.truncate_line();
        errors.raise_at(ERR_EXTRA_CHARACTERS, column);
      }
      return;
    }
    if (t == TOK_EOS) return;
    compile_statement(t);
    t = lexer.next_token();
    if (t == TOK_EOS) return;
    if (t != TOK_COLON) error(ERR_COLON_EXPECTED);
    t = lexer.next_token();
  }
}

namespace {

// These statements bypass begin_executable_statement, so they neither start the main program nor
// are refused after it has closed.
bool is_declaration(TokenCode t) {
  switch (t) {
    case TOK_COMMON:
    case TOK_CONST:
    case TOK_DEFDBL:
    case TOK_DEFINT:
    case TOK_DEFSNG:
    case TOK_DEFSTR:
    case TOK_DIM:
    case TOK_OPTION:
      return true;
    default:
      return false;
  }
}

}  // namespace

void Compiler::compile_statement(TokenCode first) {
  if (first == TOK_EOS) return;
  if (is_declaration(first) || first == TOK_SUB) {
    run_statement(first, first);
    return;
  }
  if (first == TOK_DEF) {
    // One token of lookahead separates DEF SEG, which is executable, from the other DEF forms; for
    // those the token goes back so that their compiler reads it itself.
    TokenCode n = lexer.next_token();
    if (n != TOK_SEG) {
      lexer.push_back_token(n);
      run_statement(TOK_DEF, first);
      return;
    }
    begin_executable_statement();
    run_statement(TOK_SEG, TOK_SEG);
    return;
  }
  begin_executable_statement();
  if (first == TOK_IDENT) {
    lexer.push_back_token(first);
    compile_assignment_statement(*this, TOK_IDENT);
    return;
  }
  if (first == TOK_NUMBER) {
    compile_number_statement(*this, first);
    return;
  }
  run_statement(first, first);
}

// The slot picks the table entry, while first is what the statement compiler is told it was called
// for. Tokens outside the table and empty entries are both syntax errors.
void Compiler::run_statement(TokenCode slot, TokenCode first) {
  StatementCompiler fn = slot >= 0 && slot < kStatementTableSize ? statements_[slot] : nullptr;
  if (!fn) error(ERR_SYNTAX);
  fn(*this, first);
}

// The first executable statement outside a procedure opens the main program; later ones get a
// prologue. Inside a procedure the phase does not matter, so a procedure ahead of the main program
// does not start it.
void Compiler::begin_executable_statement() {
  state.statement_seen = true;
  if (!state.in_procedure && state.phase == CompilePhase::MainClosed) error(ERR_OUTSIDE_MAIN);
  if (state.in_procedure || state.phase != CompilePhase::NotStarted)
    model.emit_statement_prologue(true, uint16_t(current_line()), !reader.from_include());
  else
    start_main_program();
}

void Compiler::start_main_program() {
  state.phase = CompilePhase::MainOpen;
  // Aligned first, because main_segment is counted in whole paragraphs.
  code.align_code();
  results.has_main = true;
  results.main_segment = code.segment_offset();
  symbols.set_frame_offset(0);
  model.begin_main_program(uint16_t(current_line()), !reader.from_include());
  results.program_entry = model.program_entry().offset;
}

void Compiler::close_main_program() {
  if (options.on_error) model.emit_on_error_part();
  emitter.emit_service_call(SVC_END);
  // Frame slots are taken from both counters; the deeper one sizes the frame.
  if (symbols.frame_offset() < model.local_slots()) model.set_local_slots(symbols.frame_offset());
  model.end_procedure(0);
}

bool Compiler::next_source_line() {
  state.body_ended = false;
  if (fatal_ || !lexer.read_line()) return false;
  if (progress_ && reader.line_counter() % 10 == 0) progress_->show_line(reader.line_counter());
  tables.check_guard();
  return true;
}

// Recorded rather than raised, so one open block does not hide another. The line given is the last
// one read, not the one that opened the block.
void Compiler::check_open_loops() {
  int line = reader.line_counter();
  if (loops.fors.depth != 0) errors.record(ERR_MISSING_ENDIF, line, 0);
  if (loops.dos.depth != 0) errors.record(ERR_UNCLOSED_DO, line, 0);
  if (loops.whiles.depth != 0) errors.record(ERR_UNCLOSED_WHILE, line, 0);
}

// Each item is a length byte and its text, cut to 255 characters: ABC is stored as 03 41 42 43.
// The bytes wait in data_pool until append_data_pool copies them.
void Compiler::add_data_item(const char* text, int length) {
  if (length > 255) length = 255;
  tables.allocate(uint32_t(length) + 1);
  data_pool.push_back(uint8_t(length));
  data_pool.insert(data_pool.end(), text, text + length);
  state.data_pool_size = uint16_t(data_pool.size());
}

void Compiler::append_data_pool() {
  code.align_code();
  results.data_pool_segment = code.segment_offset();
  code.emit_bytes(data_pool.data(), uint32_t(data_pool.size()));
  code.emit_byte(0xFF);
  code.align_code();
  results.code_end_segment = code.segment_offset();
  tables.check_guard();
}

// Replaces the reader's current text, so it must not be called in the middle of a compile. Only
// the first token counts; anything but an identifier gives null.
const SymbolRecord* Compiler::debugger_lookup(const char* text) {
  reader.set_text(text);
  lexer.restart_line();
  try {
    if (lexer.next_token() != TOK_IDENT) return nullptr;
  } catch (const CompileErrorExit&) {
    return nullptr;
  }
  return symbols.find_variable(lexer.ident());
}

// Labels ------------------------------------------------------------------

void Compiler::label_name(TokenCode t, const char*& name, int& length) {
  // The name points at the lexer's own text, so it must be used before another token is read.
  // Labels that differ only beyond kMaxLabelLength count as the same.
  if (t == TOK_NUMBER) {
    name = lexer.number_text();
    length = lexer.number_text_length();
  } else {
    name = lexer.ident().name;
    length = lexer.ident().length;
  }
  if (length > kMaxLabelLength) length = kMaxLabelLength;
}

void Compiler::define_label(TokenCode t) {
  const char* name;
  int length;
  label_name(t, name, length);
  if (symbols.find_defined_label(name, length)) error(ERR_LABEL_TWICE);
  LabelRecord* l = symbols.new_label(name, length, LBL_DEFINED);
  l->code_offset = model.statement_start();
  l->line = int16_t(reader.line_counter());
  l->column = int16_t(lexer.token_column());
  // Position of the next DATA item. If only ABC has been stored, this is 4, and a REF_DATA
  // reference to the label becomes MOV AX,4.
  l->data_position = state.data_pool_size;
  // Earlier forward references left pending records under this name. Each is patched now and
  // marked done, so it is not completed twice.
  for (LabelRecord* p = symbols.first_with_name(l->name, length); p; p = p->hash_next) {
    if (p->kind == LBL_PENDING && SymbolTable::same_label(*p, l->name, length)) {
      jumps.complete_reference(p->mode, p->site, l->code_offset, state.data_pool_size);
      p->kind = LBL_DONE;
    }
  }
  if (model.statement_mid_line()) model.emit_line_record(uint16_t(current_line()));
  // compile_line insists on a colon between statements; this one lets the rest of the line compile
  // as the next statement.
  lexer.push_back_token(TOK_COLON);
}

// A label already defined gets its final code at once. Otherwise every reference adds a pending
// record of its own, with the site for define_label to patch and the line and column of the
// reference.
void Compiler::reference_label(LabelRefKind mode) {
  TokenCode t = lexer.next_token();
  if (t != TOK_IDENT && t != TOK_NUMBER) error(ERR_RESERVED_WORD);
  if (t == TOK_IDENT && (lexer.ident().type & 7) == TYPE_STRING) error(ERR_TYPE_MISMATCH);
  const char* name;
  int length;
  label_name(t, name, length);
  if (LabelRecord* d = symbols.find_defined_label(name, length)) {
    jumps.emit_reference(mode, d->code_offset, d->data_position);
    return;
  }
  LabelRecord* l = symbols.new_label(name, length, LBL_PENDING);
  l->line = int16_t(reader.line_counter());
  l->column = int16_t(lexer.token_column());
  l->mode = mode;
  l->code_offset = model.statement_start();
  l->site = jumps.emit_reference_placeholder(mode);
}

// Metacommands --------------------------------------------------------------

void Compiler::compile_metacommand() {
  TokenCode t = lexer.next_token();
  if (t == TOK_EOS || t == TOK_COLON) return;
  if (t == TOK_INCLUDE) {
    compile_include();
    return;
  }
  // A pointer to member lets one test read the menu's byte and change the same byte in the copy.
  // With the menu's range check on, $RANGE OFF gives 0 and a later ON gives 1; with it off, both
  // leave 0.
  uint8_t CompileOptions::*field = nullptr;
  switch (t) {
    case TOK_DEBUG: field = &CompileOptions::debugger; break;
    case TOK_ERROR: field = &CompileOptions::on_error; break;
    case TOK_EVENT: field = &CompileOptions::events; break;
    case TOK_RANGE: field = &CompileOptions::range_check; break;
    default: error(ERR_SYNTAX);
  }
  TokenCode v = lexer.next_token();
  if (v != TOK_ON && v != TOK_OFF) error(ERR_ON_OR_OFF_EXPECTED);
  // A metacommand can only narrow what the menu allows; $DEBUG never turns
  // the debugger on for a written program.
  if (menu_options.*field && !(field == &CompileOptions::debugger && target != OutputTarget::Memory))
    options.*field = v == TOK_ON ? 1 : 0;
  lexer.truncate_line();
}

void Compiler::compile_include() {
  // Taken before more tokens are read, so that each error below points at the same place.
  int column = lexer.token_column();
  if (reader.include_depth() >= SourceReader::kMaxIncludeDepth) errors.raise_at(ERR_INCLUDE_TOO_DEEP, column);
  if (lexer.next_token() != TOK_QUOTE) errors.raise_at(ERR_FILE_NAME_EXPECTED, column);
  // The name is taken as written: the reader has kept case and blanks
  // inside the quotes.
  const char* text = reader.text();
  int p = lexer.read_position();
  // The name is copied out of the reader's line before push_include changes the source; the extra
  // byte holds the closing zero when the name has full length.
  char name[SourceReader::kIncludeNameMax + 1];
  int n = 0;
  while (p < reader.length() && text[p] != '"') {
    if (n >= SourceReader::kIncludeNameMax) errors.raise_at(ERR_FILE_NAME_EXPECTED, column);
    name[n++] = text[p++];
  }
  name[n] = 0;
  if (n == 0) errors.raise_at(ERR_FILE_NAME_EXPECTED, column);
  if (!reader.push_include(name)) errors.raise_at(ERR_FILE_NOT_AVAILABLE, column);
  lexer.truncate_line();
}

}  // namespace kvn
