// One-line functions (DEF FNA(X) = expression) become DEF ... END DEF
// blocks ahead of the main program, where our compiler wants them. A free
// variable of the expression is named in SHARED: without it the body would
// get a static variable of its own instead of the program's.
#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "port/rules.h"

namespace kvn::port {

namespace {

// What is needed to write one definition as a block; line and stmt are kept so that the original
// can be taken out at the end.
struct OneLineDef {
  Line* line;
  Stmt stmt;
  std::string name;  // FNA, FNB$ ...
  std::string params;
  std::string expr;
  std::vector<std::string> shared;
  std::set<std::string> calls;
};

// Takes DEF FNA(X) = X*K+FNB(X) apart into the parameters (X), the expression, K as shared and FNB
// as a call. Returns false for a DEF that does not have this shape, and the caller then leaves the
// statement where it is.
bool parse_def(const Tokens& t, const Stmt& s, OneLineDef& d) {
  size_t name = s.begin + 1;
  if (name >= s.end || !is_function_name(t[name])) return false;
  size_t open = next_tok(t, name);
  if (open >= s.end) return false;
  // Without a parameter list the token after the name must itself be the equals sign; params then
  // stays empty, which the caller refuses.
  size_t eq = open, close = open;
  std::set<std::string> params;
  if (t[open].punct("(")) {
    close = find_top(t, open + 1, s.end, ")");
    for (size_t i = open + 1; i < close; ++i)
      if (t[i].kind == TokKind::Word) params.insert(t[i].upper());
    eq = next_tok(t, close);
    d.params = render(t, open, close + 1);
  }
  if (eq >= s.end || !t[eq].punct("=")) return false;
  d.name = t[name].upper();
  std::string e = render(t, eq + 1, s.end);
  // For a blank expression the search returns npos, and the min turns that into an empty string
  // where substr would throw.
  d.expr = e.substr(std::min(e.size(), e.find_first_not_of(' ')));
  for (size_t i = eq + 1; i < s.end; ++i) {
    if (is_function_name(t[i])) d.calls.insert(t[i].upper());
    if (!is_variable(t[i]) || params.count(t[i].upper())) continue;
    size_t n = next_tok(t, i);
    bool array = n < s.end && t[n].punct("(");
    // Arrays are left out of SHARED; each scalar is listed once, in order of first appearance.
    if (!array && std::find(d.shared.begin(), d.shared.end(), t[i].upper()) == d.shared.end()) d.shared.push_back(t[i].upper());
  }
  return true;
}

std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += (s.empty() ? "" : ", ") + x;
  return s;
}

}  // namespace

// Collects and checks all definitions before it changes anything, so a refusal leaves the lines as
// they were. The blocks are then written in calling order, and only after that are the old
// statements removed.
void hoist_def_fn(Program& p) {
  std::vector<OneLineDef> defs;
  std::map<std::string, size_t> by_name;
  for (auto& ref : all_statements(p)) {
    if (first_word(ref.line->toks, ref.stmt) != "DEF") continue;
    OneLineDef d{ref.line, ref.stmt, "", "", "", {}, {}};
    if (!parse_def(ref.line->toks, ref.stmt, d)) continue;
    if (d.params.empty()) {
      p.report.refuse(ref.line->number, d.name + " has no parameter; our functions are always called with one");
      return;
    }
    // A moved definition would hold whether or not the condition was met.
    if (ref.stmt.in_if) {
      p.report.refuse(ref.line->number, d.name + " is defined inside an IF: which definition holds depends on the run");
      return;
    }
    if (by_name.count(d.name)) {
      p.report.refuse(ref.line->number, d.name + " is defined twice: which definition holds depends on the run");
      return;
    }
    by_name[d.name] = defs.size();
    defs.push_back(d);
  }
  // A function must be defined before one that calls it.
  std::vector<int> state(defs.size(), 0);
  std::vector<size_t> order;
  bool cycle = false;
  // Depth-first walk with state 0 for new, 1 for in progress and 2 for done. A function joins the
  // order after those it calls: if FNA calls FNB, the order is FNB, FNA. Meeting a function still
  // in progress means the calls form a ring.
  std::function<void(size_t)> visit = [&](size_t k) {
    if (state[k] == 2) return;
    if (state[k] == 1) {
      cycle = true;
      return;
    }
    state[k] = 1;
    // Calls to functions with no collected definition are passed over.
    for (const auto& c : defs[k].calls)
      if (by_name.count(c) && c != defs[k].name) visit(by_name[c]);
      else if (c == defs[k].name) cycle = true;
    state[k] = 2;
    order.push_back(k);
  };
  for (size_t k = 0; k < defs.size(); ++k) visit(k);
  if (cycle) {
    p.report.refuse(defs[0].line->number, "functions that call themselves, directly or in a ring, never end");
    return;
  }
  for (size_t k : order) {
    const auto& d = defs[k];
    p.defs.push_back({"DEF " + d.name + d.params, d.line->number});
    // Origin -2 keeps the marker off the inner lines, so only the DEF line points back to the
    // listing.
    if (!d.shared.empty()) p.defs.push_back({"SHARED " + joined(d.shared), -2});
    p.defs.push_back({d.name + " = " + d.expr, -2});
    p.defs.push_back({"END DEF", -2});
    p.report.add(d.line->number, rule::kDefFn,
                 "DEF " + d.name + " moved before the main program as DEF ... END DEF" +
                     (d.shared.empty() ? "" : " with SHARED " + joined(d.shared)));
  }
  // Take the definitions out of their lines, last first within a line.
  for (auto it = defs.rbegin(); it != defs.rend(); ++it) remove_statement(p, *it->line, it->stmt);
}

}  // namespace kvn::port
