// The listing being ported, with what the porter adds around it: lines
// before the first numbered line (declarations and functions, which our
// language wants ahead of the main program) and lines after the last.
#pragma once
#include <string>
#include <vector>

#include "port/listing.h"
#include "port/port_report.h"
#include "port/statements.h"

namespace kvn::port {

struct PortOptions {
  bool classic_print = false;
  int dim_max = 100;  // bound of an array whose DIM names a variable
};

// Markers at the end of lines the porter writes before the first numbered
// line, read back by the line map.
inline constexpr const char* kFromMarker = "' from ";
inline constexpr const char* kAddedMarker = "' added";

struct ExtraLine {
  std::string text;  // without the marker
  long origin = -1;  // classic line it comes from; -1 when the porter added it
};

struct Program {
  Listing listing;
  PortOptions options;
  PortReport report;
  std::vector<ExtraLine> dims;     // DIM statements, first of all
  std::vector<ExtraLine> helpers;  // the classic print functions
  std::vector<ExtraLine> defs;     // multi-line DEF FN definitions
  std::vector<ExtraLine> trailer;  // after the last numbered line
  int next_label = 1;              // numbering of the porter's own names

  // Replaces toks[i] (keeping its blanks) and marks the line changed.
  void set_text(Line& line, size_t i, std::string text);
  void insert(Line& line, size_t at, const Tokens& toks);
  void erase(Line& line, size_t begin, size_t end);
};

// Every statement of the program in order, with its line.
struct StmtRef {
  Line* line;
  Stmt stmt;
};
std::vector<StmtRef> all_statements(Program& p);

// The statement's tokens as text.
std::string stmt_text(const Line& line, const Stmt& s);

}  // namespace kvn::port

namespace kvn::port {

// Takes the statement out of its line together with one colon beside it;
// a line left empty keeps its number, which jumps may still name.
void remove_statement(Program& p, Line& line, const Stmt& s);

}  // namespace kvn::port
