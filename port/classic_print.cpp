// --classic-print: PRINT items through small functions that give the
// classic layout (a blank or minus before a number and a blank after it,
// seven significant digits, 14-column zones, TAB counted from column 0
// that never fails and never starts a new line), the classic "? " of INPUT,
// and FOR loops that skip their body when the bounds say so.
#include <algorithm>
#include <cstdlib>

#include "port/rules.h"

namespace kvn::port {

namespace {

// The helpers, each a DEF FN of its own; their variables carry an
// underscore, so they cannot meet a classic name.
// Seven significant digits: M_NUM# holds them as a whole number and
// E_NUM% the decimal exponent of the first; beyond 1E+07 and below .01
// the classic form is the exponent one (1.234568E+08, 1E-03).
const char* const kNumHelper[] = {
    "DEF FN_NUM$(N_NUM#)",
    "IF N_NUM# = 0 THEN FN_NUM$ = \" 0 \" : EXIT DEF",
    "A_NUM# = ABS(N_NUM#) : E_NUM% = INT(LOG(A_NUM#) / LOG(10))",
    "M_NUM# = INT(A_NUM# / 10 ^ (E_NUM% - 6) + .5)",
    "IF M_NUM# < 1000000 THEN E_NUM% = E_NUM% - 1 : M_NUM# = INT(A_NUM# / 10 ^ (E_NUM% - 6) + .5)",
    "IF M_NUM# >= 10000000 THEN E_NUM% = E_NUM% + 1 : M_NUM# = INT(M_NUM# / 10 + .5)",
    "IF E_NUM% >= 7 OR E_NUM% < -2 THEN S_NUM$ = STR$(M_NUM# / 1000000) + \"E\" + MID$(\"+-\", 1 - (E_NUM% < 0), 1) + RIGHT$(\"0\" + STR$(ABS(E_NUM%)), 2) ELSE S_NUM$ = STR$(M_NUM# * 10 ^ (E_NUM% - 6))",
    "IF LEFT$(S_NUM$, 2) = \"0.\" THEN S_NUM$ = MID$(S_NUM$, 2)",
    "IF N_NUM# < 0 THEN FN_NUM$ = \"-\" + S_NUM$ + \" \" ELSE FN_NUM$ = \" \" + S_NUM$ + \" \"",
    "END DEF"};
const char* const kZoneHelper[] = {
    "DEF FN_ZONE$(W_ZONE%)",
    "C_ZONE% = CSRCOL - 1",
    "N_ZONE% = (C_ZONE% \\ W_ZONE% + 1) * W_ZONE%",
    "IF N_ZONE% > 80 THEN N_ZONE% = 80",
    "FN_ZONE$ = SPACE$(N_ZONE% - C_ZONE%)",
    "END DEF"};
const char* const kTabHelper[] = {
    "DEF FN_TAB$(T_TAB%)",
    "C_TAB% = CSRCOL - 1",
    "IF T_TAB% > C_TAB% THEN FN_TAB$ = SPACE$(T_TAB% - C_TAB%) ELSE FN_TAB$ = \"\"",
    "END DEF"};

struct Used {
  bool num = false, zone = false, tab = false;
};

bool string_item(const Tokens& t, size_t b, size_t e) {
  for (size_t i = b; i < e; ++i)
    if (t[i].punct("=") || t[i].punct("<") || t[i].punct(">") || t[i].punct("<=") || t[i].punct(">=") || t[i].punct("<>"))
      return false;
  const Token& f = t[b];
  return f.kind == TokKind::String || (f.kind == TokKind::Word && !f.text.empty() && f.text.back() == '$');
}

struct Edit {
  size_t begin, end;
  Tokens with;
};

bool print_line(Program& p, Line& line, Used& used) {
  auto& t = line.toks;
  std::vector<Edit> edits;
  for (const auto& s : split_statements(t)) {
    if (first_word(t, s) != "PRINT") continue;
    size_t i = s.begin + 1;
    if (i < s.end && (t[i].punct("#") || t[i].word("USING"))) continue;
    while (i < s.end) {
      if (t[i].punct(";") || t[i].kind == TokKind::Break) {
        ++i;
      } else if (t[i].punct(",")) {
        Tokens z = tokenize_classic("; FN_ZONE$(14);");
        z[0].pre = t[i].pre;
        edits.push_back({i, i + 1, z});
        used.zone = true;
        ++i;
      } else if (t[i].word("TAB") || t[i].word("SPC")) {
        size_t open = next_tok(t, i);
        if (t[i].word("TAB")) {
          edits.push_back({i, i + 1, {make_token(TokKind::Word, "FN_TAB$", t[i].pre)}});
          used.tab = true;
        }
        i = open < s.end && t[open].punct("(") ? find_top(t, open + 1, s.end, ")") + 1 : open;
      } else {
        size_t e = expr_end(t, i, s.end);
        if (e == i) {
          ++i;
          continue;
        }
        if (!string_item(t, i, e)) {
          edits.push_back({i, i, {make_token(TokKind::Word, "FN_NUM$", t[i].pre), make_token(TokKind::Punct, "(", "")}});
          edits.push_back({e, e, {make_token(TokKind::Punct, ")", "")}});
          used.num = true;
        }
        i = e;
      }
    }
  }
  for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
    if (it->begin == it->end && it->with.size() == 2) t[it->begin].pre = "";
    p.erase(line, it->begin, it->end);
    p.insert(line, it->begin, it->with);
  }
  return !edits.empty();
}

// INPUT "NAME";N$ -> INPUT "NAME? ",N$ and INPUT A -> INPUT "? ",A.
bool input_line(Program& p, Line& line) {
  auto& t = line.toks;
  bool changed = false;
  auto stmts = split_statements(t);
  for (auto s = stmts.rbegin(); s != stmts.rend(); ++s) {
    if (first_word(t, *s) != "INPUT" || s->begin + 1 >= s->end) continue;
    size_t i = s->begin + 1;
    if (t[i].punct("#") || t[i].punct(";")) continue;
    if (t[i].kind == TokKind::String) {
      if (i + 1 >= s->end || !t[i + 1].punct(";")) continue;
      std::string& lit = t[i].text;
      if (lit.size() >= 2 && lit.back() == '"') lit.insert(lit.size() - 1, "? ");
      else lit += "? ";
      // Single characters assigned as such: a literal here trips a false
      // overlap warning of GCC 12.
      t[i + 1].text.assign(1, ',');
      line.changed = true;
    } else {
      p.insert(line, i, {make_token(TokKind::String, "\"? \"", t[i].pre), make_token(TokKind::Punct, ",", "")});
      t[i + 2].pre.assign(1, ' ');
    }
    changed = true;
  }
  return changed;
}

// Bounds that may be evaluated twice: no function, only names and numbers.
bool plain(const Tokens& t, size_t b, size_t e) {
  for (size_t i = b; i < e; ++i) {
    if (t[i].kind != TokKind::Word) continue;
    if (is_function_name(t[i]) || (is_keyword(t[i].upper()) && !t[i].word("AND") && !t[i].word("OR") && !t[i].word("NOT") && !t[i].word("MOD")))
      return false;
  }
  return true;
}

struct Pair {
  Line* for_line;
  Stmt for_stmt;
  Line* next_line;
  Stmt next_stmt;
  bool last_name;  // the loop's variable is the last (or only) one of its NEXT
};

std::vector<Pair> lexical_pairs(Program& p) {
  std::vector<Pair> out;
  std::vector<std::pair<Line*, Stmt>> stack;
  for (auto& ref : all_statements(p)) {
    std::string w = first_word(ref.line->toks, ref.stmt);
    if (ForParts f; for_parts(ref.line->toks, ref.stmt, f)) stack.push_back({ref.line, ref.stmt});
    if (w != "NEXT") continue;
    int names = 0;
    for (size_t i = ref.stmt.begin + 1; i < ref.stmt.end; ++i) names += ref.line->toks[i].kind == TokKind::Word;
    for (int k = 0; k < std::max(names, 1) && !stack.empty(); ++k) {
      out.push_back({stack.back().first, stack.back().second, ref.line, ref.stmt, k == std::max(names, 1) - 1});
      stack.pop_back();
    }
  }
  return out;
}

void zero_trip(Program& p) {
  for (size_t k = 0;; ++k) {
    auto pairs = lexical_pairs(p);
    if (k >= pairs.size()) return;
    Pair& q = pairs[k];
    auto& t = q.for_line->toks;
    const Stmt& s = q.for_stmt;
    ForParts f;
    for_parts(t, s, f);  // only well-formed loops are paired
    size_t eq = f.eq, to = f.to, step = f.step;
    double a = 0, b = 0, c = 1;
    bool ca = constant_value(t, eq + 1, to, a), cb = constant_value(t, to + 1, step, b);
    bool cc = step >= s.end || constant_value(t, step + 1, s.end, c);
    if (!cc) continue;  // the direction is only known at run time
    if (ca && cb && (c >= 0 ? a <= b : a >= b)) continue;  // runs at least once
    std::string var = t[f.var].text;
    if (s.in_if || q.next_stmt.in_if || !q.last_name || !plain(t, eq + 1, to) || !plain(t, to + 1, step)) {
      p.report.add(q.for_line->number, rule::kZeroTrip, "FOR " + var + " left as it is: it may run its body once where the classic loop would not",
                   Certainty::Guess);
      continue;
    }
    std::string label = "FOR_SKIP" + std::to_string(p.next_label++);
    std::string start = render(t, eq + 1, to), limit = render(t, to + 1, step);
    start = start.substr(std::min(start.size(), start.find_first_not_of(' ')));
    limit = limit.substr(std::min(limit.size(), limit.find_first_not_of(' ')));
    std::string guard = "IF (" + start + ") " + (c >= 0 ? ">" : "<") + " (" + limit + ") THEN " + var + " = " + start + " : GOTO " + label;
    // The label behind the NEXT first: it may stand later in the same line.
    auto& nt = q.next_line->toks;
    size_t at = q.next_stmt.end;
    bool colon = at < nt.size() && nt[at].punct(":");
    Tokens lab = {make_token(TokKind::Punct, ":"), make_token(TokKind::Word, label)};
    if (!colon) lab.push_back(make_token(TokKind::Punct, ":", ""));
    p.insert(*q.next_line, at, lab);
    Tokens g = tokenize_classic(guard);
    g[0].pre = t[s.begin].pre.empty() ? " " : t[s.begin].pre;
    g.push_back(make_token(TokKind::Break, "", ""));
    t[s.begin].pre = "";
    p.insert(*q.for_line, s.begin, g);
    p.report.add(q.for_line->number, rule::kZeroTrip, "FOR " + var + " skips its body when " + start + " is " + (c >= 0 ? "above " : "below ") + limit);
  }
}

void add_helper(Program& p, const char* const* lines, size_t n) {
  for (size_t i = 0; i < n; ++i) p.helpers.push_back({lines[i], i == 0 ? -1 : -2});
}

}  // namespace

void apply_classic_print(Program& p) {
  Used used;
  for (auto& line : p.listing.lines) {
    bool printed = print_line(p, line, used);
    bool input = input_line(p, line);
    if (printed) p.report.add(line.number, rule::kClassicPrint, "PRINT items go through the classic layout helpers");
    if (input) p.report.add(line.number, rule::kClassicPrint, "INPUT shows \"? \" as the classic prompt");
  }
  zero_trip(p);
  if (used.num) add_helper(p, kNumHelper, std::size(kNumHelper));
  if (used.zone) add_helper(p, kZoneHelper, std::size(kZoneHelper));
  if (used.tab) add_helper(p, kTabHelper, std::size(kTabHelper));
}

}  // namespace kvn::port
