// Arrays as our compiler wants them: declared by a DIM with constant bounds
// ahead of their first use, and not sharing a name with a scalar.
#include <algorithm>
#include <map>
#include <set>

#include "port/rules.h"

namespace kvn::port {

namespace {

struct DimItem {
  Line* line;
  size_t name;                                     // token index of the name
  std::vector<std::pair<size_t, size_t>> bounds;  // token ranges
};

struct ArrayUse {
  Line* line;
  size_t at;
  size_t order;  // position of its statement in the program
  int subscripts;
};

struct Usage {
  std::vector<DimItem> dims;
  std::vector<size_t> dim_order;  // statement position of each DIM item
  std::multimap<std::string, ArrayUse> arrays;
  std::set<std::string> scalars;
};

// Cuts one DIM statement into its arrays. DIM A(5,N), B(3) gives A with two bounds and B with one,
// each bound a half-open token range. A name without parentheses gets no bounds, and anything but
// a word where a name is due ends the scan.
std::vector<DimItem> dim_items(Line& line, const Stmt& s) {
  std::vector<DimItem> out;
  auto& t = line.toks;
  size_t i = s.begin + 1;
  while (i < s.end) {
    if (t[i].kind != TokKind::Word) break;
    DimItem item{&line, i, {}};
    size_t j = next_tok(t, i);
    if (j < s.end && t[j].punct("(")) {
      size_t close = find_top(t, j + 1, s.end, ")");
      size_t a = j + 1;
      while (a < close) {
        size_t c = find_top(t, a, close, ",");
        item.bounds.push_back({a, c});
        a = c + 1;
      }
      j = close + 1;
    }
    out.push_back(item);
    while (j < s.end && !t[j].punct(",")) ++j;
    i = j + 1;
  }
  return out;
}

int subscript_count(const Tokens& t, size_t open, size_t end) {
  size_t close = find_top(t, open + 1, end, ")");
  int n = 1;
  // Each comma found adds one to the starting 1, so A(I,J) counts 2; the ++a steps past the comma
  // just found.
  for (size_t a = open + 1; (a = find_top(t, a, close, ",")) < close; ++a) ++n;
  return n;
}

// Records where each name stands before any rule here edits a token. Keys are in upper case, and
// statement positions count from 1. The names a DIM declares go to dims only, so arrays holds
// nothing but uses outside DIM statements.
Usage collect(Program& p) {
  Usage u;
  size_t order = 0;
  for (auto& ref : all_statements(p)) {
    ++order;
    auto& t = ref.line->toks;
    const Stmt& s = ref.stmt;
    if (first_word(t, s) == "DIM") {
      for (auto& d : dim_items(*ref.line, s)) {
        u.dims.push_back(d);
        u.dim_order.push_back(order);
        // Variables in a bound count as scalars, so DIM N(N) makes N a name shared by an array and
        // a scalar.
        for (auto& [a, b] : d.bounds)
          for (size_t i = a; i < b; ++i)
            if (is_variable(t[i])) u.scalars.insert(t[i].upper());
      }
      continue;
    }
    for (size_t i = s.begin; i < s.end; ++i) {
      if (!is_variable(t[i])) continue;
      size_t n = next_tok(t, i);
      if (n < s.end && t[n].punct("(")) u.arrays.insert({t[i].upper(), {ref.line, i, order, subscript_count(t, n, s.end)}});
      else u.scalars.insert(t[i].upper());
    }
  }
  return u;
}

std::string trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a);
}

// The type suffix has to stay last: A$ becomes A_ARR$.
std::string renamed_array(const std::string& name) {
  std::string b = base_name(name);
  return b + "_ARR" + name.substr(b.size());
}

// Gives the array the new name and leaves the scalar its own. Only token texts are replaced, so
// the indexes in u stay valid, but the keys of u.arrays keep the old name. The report names the
// line of the first DIM, or of the first use when there is no DIM.
void rename_shared_names(Program& p, Usage& u) {
  std::set<std::string> names;
  for (auto& d : u.dims) names.insert(d.line->toks[d.name].upper());
  for (auto& [n, use] : u.arrays) names.insert(n);
  for (const auto& n : names) {
    if (!u.scalars.count(n)) continue;
    std::string to = renamed_array(n);
    long first = 0;
    for (auto& d : u.dims)
      if (d.line->toks[d.name].upper() == n) {
        p.set_text(*d.line, d.name, to);
        if (!first) first = d.line->number;
      }
    for (auto [it, end] = u.arrays.equal_range(n); it != end; ++it) {
      p.set_text(*it->second.line, it->second.at, to);
      if (!first) first = it->second.line->number;
    }
    p.report.add(first, rule::kSameName, "array " + n + "() shares its name with a scalar: renamed " + to + "() everywhere");
  }
}

// Each variable's assignments: the constant when there is exactly one and
// it assigns a number.
std::map<std::string, std::string> constant_assignments(Program& p) {
  std::map<std::string, int> count;
  std::map<std::string, std::string> value;
  for (auto& ref : all_statements(p)) {
    auto& t = ref.line->toks;
    const Stmt& s = ref.stmt;
    std::string w = first_word(t, s);
    size_t v = w == "LET" || w == "FOR" ? s.begin + 1 : s.begin;
    // These statements give a variable a value the text does not show. Adding 2 at once means its
    // count can never be 1, so it is not taken for a constant.
    if (w == "INPUT" || w == "READ" || w == "NEXT") {
      for (size_t i = s.begin + 1; i < s.end; ++i)
        if (is_variable(t[i])) count[t[i].upper()] += 2;
      continue;
    }
    if (v >= s.end || !is_variable(t[v]) || v + 1 >= s.end || !t[v + 1].punct("=")) continue;
    std::string name = t[v].upper();
    count[name] += w == "FOR" ? 2 : 1;
    size_t a = v + 2;
    bool negative = a < s.end && t[a].punct("-");
    if (negative) ++a;
    // Only a lone number, with or without a minus, is kept. N=-5 is stored as (-5), so that it can
    // stand behind another operator when it replaces N in a bound. For other right-hand sides the
    // count goes up by 2 more, which rules the name out.
    if (a + 1 == s.end && t[a].kind == TokKind::Number) value[name] = negative ? "(-" + t[a].text + ")" : t[a].text;
    else value.erase(name), count[name] += 2;
  }
  std::map<std::string, std::string> out;
  for (auto& [name, v] : value)
    if (count[name] == 1) out[name] = v;
  return out;
}

// Replaces variables in DIM bounds by numbers. If N=20 is the only assignment to N, DIM A(N+1)
// becomes DIM A(20+1). If even one variable of a bound has no such constant, the whole bound gives
// way to dim_max, which may be too small or too large for the run and is therefore reported as a
// guess.
void fix_bounds(Program& p, Usage& u) {
  auto constants = constant_assignments(p);
  for (auto& d : u.dims) {
    auto& t = d.line->toks;
    for (auto& [a, b] : d.bounds) {
      std::vector<size_t> vars;
      for (size_t i = a; i < b; ++i)
        if (is_variable(t[i])) vars.push_back(i);
      if (vars.empty()) continue;
      std::string before = render(t, a, b);
      bool known = std::all_of(vars.begin(), vars.end(), [&](size_t i) { return constants.count(t[i].upper()) != 0; });
      std::string name = t[d.name].upper();
      if (known) {
        // One token is swapped for one token, so the range a to b still covers the bound for the
        // report below.
        for (size_t i : vars) p.set_text(*d.line, i, constants[t[i].upper()]);
        p.report.add(d.line->number, rule::kDimBound,
                     name + "(" + trimmed(before) + ") becomes " + name + "(" + trimmed(render(t, a, b)) + "), the value of its only assignment");
      } else {
        p.set_text(*d.line, a, std::to_string(p.options.dim_max));
        p.erase(*d.line, a + 1, b);
        size_t shrink = b - (a + 1);
        b -= shrink;
        for (auto& other : d.bounds)
          if (other.first > a) other.first -= shrink, other.second -= shrink;
        p.report.add(d.line->number, rule::kDimBound,
                     name + "(" + trimmed(before) + ") gets the bound " + std::to_string(p.options.dim_max) + " (--dimmax)",
                     Certainty::Guess);
      }
    }
  }
}

bool any_one_line_def(Program& p) {
  for (auto& ref : all_statements(p))
    if (first_word(ref.line->toks, ref.stmt) == "DEF") return true;
  return false;
}

// Declares each array that has no DIM, with 10 for every subscript: A(I,J) gets DIM A(10, 10). One
// DIM must fit all uses of the name, so A(I) beside A(I,J) is refused.
void add_missing_dims(Program& p, Usage& u) {
  std::set<std::string> declared;
  for (auto& d : u.dims) declared.insert(d.line->toks[d.name].upper());
  std::set<std::string> done;
  // The map groups the uses by name, and done lets only the first use of each name through.
  for (auto& [name, use] : u.arrays) {
    // Compare by the name as it stands now: the array may have been renamed.
    if (declared.count(use.line->toks[use.at].upper()) || !done.insert(name).second) continue;
    auto [it, end] = u.arrays.equal_range(name);
    for (auto j = it; j != end; ++j)
      if (j->second.subscripts != use.subscripts) {
        p.report.refuse(j->second.line->number, "array " + name + " is used with " + std::to_string(j->second.subscripts) + " and with " +
                                                    std::to_string(use.subscripts) + " subscripts");
        // fix_arrays sees the refusal and stops before any DIM is moved.
        return;
      }
    std::string bounds = "10";
    for (int i = 1; i < use.subscripts; ++i) bounds += ", 10";
    // The text of the name as the listing has it, renames included.
    std::string text = use.line->toks[use.at].text + "(" + bounds + ")";
    p.dims.push_back({"DIM " + text, -1});
    p.report.add(use.line->number, rule::kNoDim, use.line->toks[use.at].text + " is used without DIM: DIM " + text + " added");
  }
}

// Moves every DIM of the program ahead of the first line as soon as one reason for it is found,
// not just the DIM that caused it.
void hoist_dims(Program& p, Usage& u) {
  // One-line definitions are still in the listing at this point. They will later be moved ahead of
  // the main program, and arrays used in their bodies must be declared before them.
  bool needed = any_one_line_def(p);
  for (size_t k = 0; k < u.dims.size() && !needed; ++k) {
    auto [it, end] = u.arrays.equal_range(u.dims[k].line->toks[u.dims[k].name].upper());
    for (; it != end; ++it) needed = needed || it->second.order < u.dim_order[k];
  }
  if (!needed) return;
  for (auto& line : p.listing.lines) {
    auto stmts = split_statements(line.toks);
    std::vector<Stmt> dims;
    for (const auto& s : stmts) {
      if (first_word(line.toks, s) != "DIM") continue;
      std::string text = stmt_text(line, s);
      p.dims.push_back({text, line.number});
      p.report.add(line.number, rule::kDimFirst, "\"" + text + "\" moved before the first line",
                   s.in_if ? Certainty::Guess : Certainty::Safe);
      dims.push_back(s);
    }
    // Last first, because removing a statement shifts the tokens behind it but not those before
    // it.
    for (auto s = dims.rbegin(); s != dims.rend(); ++s) remove_statement(p, line, *s);
  }
}

}  // namespace

// The order matters. Renaming comes first so that added DIMs and messages use the final names, and
// bounds are settled before hoisting because hoist_dims copies the DIM text as it then stands.
// Hoisting comes last since it takes out tokens that the indexes in u point to.
void fix_arrays(Program& p) {
  Usage u = collect(p);
  rename_shared_names(p, u);
  fix_bounds(p, u);
  add_missing_dims(p, u);
  if (p.report.refused()) return;
  hoist_dims(p, u);
}

}  // namespace kvn::port
