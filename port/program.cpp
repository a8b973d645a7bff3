/*
 * Edits the token lists of the listing and cuts them into statements for the rules. Each edit
 * marks its line changed, which makes the writer render it from its tokens. A Stmt holds token
 * indexes, so an insert or erase makes the ranges behind it in that line stale: work from last to
 * first, or split again.
 */
#include "port/program.h"

namespace kvn::port {

void Program::set_text(Line& line, size_t i, std::string text) {
  line.toks[i].text = std::move(text);
  line.changed = true;
}

void Program::insert(Line& line, size_t at, const Tokens& toks) {
  line.toks.insert(line.toks.begin() + static_cast<long>(at), toks.begin(), toks.end());
  line.changed = true;
}

void Program::erase(Line& line, size_t begin, size_t end) {
  line.toks.erase(line.toks.begin() + static_cast<long>(begin), line.toks.begin() + static_cast<long>(end));
  line.changed = true;
}

std::vector<StmtRef> all_statements(Program& p) {
  std::vector<StmtRef> out;
  for (auto& line : p.listing.lines)
    for (const auto& s : split_statements(line.toks)) out.push_back({&line, s});
  return out;
}

std::string stmt_text(const Line& line, const Stmt& s) {
  std::string t = render(line.toks, s.begin, s.end);
  size_t a = t.find_first_not_of(' ');
  return a == std::string::npos ? "" : t.substr(a);
}

}  // namespace kvn::port

namespace kvn::port {

void remove_statement(Program& p, Line& line, const Stmt& s) {
  size_t b = s.begin, e = s.end;
  size_t after = e;
  while (after < line.toks.size() && line.toks[after].kind == TokKind::Break) ++after;
  // In A=1:DIM B(5):C=2 the colon behind the DIM goes with it; a last statement takes the colon
  // before it instead.
  if (after < line.toks.size() && line.toks[after].punct(":")) {
    e = after + 1;
  } else {
    size_t before = b;
    while (before > 0 && line.toks[before - 1].kind == TokKind::Break) --before;
    if (before > 0 && line.toks[before - 1].punct(":")) b = before - 1;
  }
  std::string pre = line.toks[b].pre;
  p.erase(line, b, e);
  // The token that moves up takes over the blanks, or gets one if there were none.
  if (b < line.toks.size()) line.toks[b].pre = pre.empty() ? " " : pre;
}

}  // namespace kvn::port
