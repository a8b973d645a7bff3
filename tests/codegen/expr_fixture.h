// One line of source compiled through the real lexer, error list and symbol
// table into a code buffer of its own, so tests can compare the emitted
// bytes and the errors (number and column) with what the construct needs.
#pragma once
#include <cstring>
#include <string>

#include "codegen/code_model.h"
#include "codegen/expressions.h"
#include "compiler/errors.h"
#include "compiler/lexer.h"
#include "compiler/source_reader.h"
#include "compiler/source_text.h"
#include "compiler/symbols.h"
#include "compiler/table_area.h"
#include "tests/codegen/code_fixture.h"

namespace kvn::test {

struct CompileOutcome {
  std::string bytes;
  int error = 0;  // 0 when the code compiled
  int column = -1;
};

struct ExprFixture {
  static constexpr uint32_t kCode = 0x20000;
  static constexpr uint32_t kTop = 0x60000;

  Memory memory;
  std::string source;
  MemorySourceText text;
  SourceReader reader{text};
  ErrorList errors;
  CodeBuffer code{memory};
  TableArea tables{errors, code};
  SymbolTable symbols{errors, tables};
  Lexer lexer{reader, errors, symbols};
  Emitter e{code};
  Jumps j{e};
  CompileOptions options;
  CodeModel model{e, j, options};
  ExpressionCompiler x{lexer, errors, symbols, e, j, model, options};

  ExprFixture() {
    errors.attach(lexer);
    start();
  }

  void start() {
    code.reset(kCode, kTop);
    tables.reset(kTop);
    symbols.reset();
    lexer.reset();
    errors.clear();
    model.reset();
  }

  // Makes `line` (one or more source lines) the current input.
  void load(const std::string& line) {
    source = line;
    text.assign(source.data(), source.size());
    reader.reset();
    lexer.read_line();
  }

  // A symbol made the way a declaration would make it.
  SymbolRecord& declare(const char* name, uint16_t type, uint16_t cls = SC_GLOBAL) {
    CurrentIdent id;
    std::strcpy(id.name, name);
    id.length = uint8_t(std::strlen(name));
    id.type = uint8_t(type);
    SymbolRecord* r = symbols.create(id);
    r->type = type;  // flags beyond the byte a CurrentIdent carries
    r->storage_class = cls;
    return *r;
  }
  // An array of the data segment with the given bounds.
  SymbolRecord& declare_array(const char* name, uint16_t type, std::initializer_list<std::pair<int, int>> bounds) {
    SymbolRecord& r = declare(name, type);
    int count = 1, d = 0;
    for (auto [lo, hi] : bounds) {
      r.lower[d] = int16_t(lo);
      r.upper[d] = int16_t(hi);
      count *= hi - lo + 1;
      ++d;
    }
    r.dims = uint16_t(d);
    r.element_count = uint16_t(count);
    symbols.allocate_storage(r);
    return r;
  }

  template <typename Fn>
  CompileOutcome run(const std::string& line, Fn fn) {
    load(line);
    uint32_t from = code.linear();
    CompileOutcome out;
    try {
      fn();
    } catch (const CompileErrorExit&) {
      out.error = errors.at(errors.stored() - 1).number;
      out.column = errors.at(errors.stored() - 1).column;
    }
    std::vector<uint8_t> bytes;
    for (uint32_t a = from; a < code.linear(); ++a) bytes.push_back(memory.read8(a));
    out.bytes = to_hex(bytes);
    return out;
  }

  CompileOutcome assign(const std::string& line, AssignKind kind = AssignKind::Let) {
    return run(line, [&] { x.compile_assignment(kind); });
  }
  CompileOutcome condition(const std::string& line) {
    return run(line, [&] { x.compile_condition(); });
  }
};

// Bytes of a service call, for building expectations.
inline std::string svc(int n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "BB %02X %02X FF 1E 14 00", (2 * n) & 0xFF, (2 * n) >> 8);
  return buf;
}

inline std::string cat(std::initializer_list<std::string> parts) {
  std::string s;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    if (!s.empty()) s += ' ';
    s += p;
  }
  return s;
}

}  // namespace kvn::test
