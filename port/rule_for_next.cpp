// Loops our compiler cannot pair: it matches NEXT with FOR as they stand in
// the text, while the classic interpreters pair them at run time (a loop may
// have two NEXTs, or a NEXT on a path the text puts after another loop's).
// Such a loop becomes assignments, a label and an IF ... GOTO at each NEXT.
#include <algorithm>
#include <map>
#include <set>

#include "port/rules.h"

namespace kvn::port {

namespace {

struct Failure {
  bool ok = true;
  std::string var;  // the loop variable to rewrite; "" when nothing pairs
  long line = 0;
};

std::vector<std::string> next_names(const Tokens& t, const Stmt& s) {
  std::vector<std::string> names;
  for (size_t i = s.begin + 1; i < s.end; ++i)
    if (t[i].kind == TokKind::Word) names.push_back(t[i].upper());
  return names;
}

// Pairs FOR and NEXT as our compiler does, leaving out the loops already
// rewritten.
Failure pair_lexically(Program& p, const std::set<std::string>& rewritten) {
  std::vector<std::pair<std::string, long>> stack;
  for (auto& ref : all_statements(p)) {
    auto& t = ref.line->toks;
    std::string w = first_word(t, ref.stmt);
    ForParts f;
    if (for_parts(t, ref.stmt, f)) {
      std::string v = t[f.var].upper();
      if (!rewritten.count(v)) stack.push_back({v, ref.line->number});
    } else if (w == "NEXT") {
      auto names = next_names(t, ref.stmt);
      if (names.empty()) {
        if (stack.empty()) return {false, "", ref.line->number};
        stack.pop_back();
      }
      for (const auto& n : names) {
        if (rewritten.count(n)) continue;
        if (stack.empty() || stack.back().first != n) return {false, n, ref.line->number};
        stack.pop_back();
      }
    }
  }
  if (!stack.empty()) return {false, stack.back().first, stack.back().second};
  return {};
}

struct LoopNames {
  std::string var, limit, step, body;
  std::string skip;  // label behind the first NEXT, for --classic-print's zero-trip test
  bool has_step = false;
  int step_sign = 1;  // 0: not known before the run
};

std::string suffix_for(const std::string& var) {
  std::string b = base_name(var);
  return b.size() < var.size() ? var.substr(b.size()) : "#";
}

void replace_stmt(Program& p, Line& line, const Stmt& s, Tokens repl, bool drop_separator) {
  std::string pre = line.toks[s.begin].pre;
  size_t end = s.end;
  if (drop_separator && end < line.toks.size() && line.toks[end].punct(":")) ++end;
  p.erase(line, s.begin, end);
  if (!repl.empty()) repl[0].pre = pre.empty() ? " " : pre;
  p.insert(line, s.begin, repl);
}

// FOR V = a TO b [STEP c] -> V = a : limit = b [: step = c] : body:
std::string rewrite_for(const Tokens& t, const Stmt& s, const ForParts& f, LoopNames& n) {
  size_t eq = f.eq, to = f.to, step = f.step;
  std::string text = n.var + " =" + render(t, eq + 1, to) + " : " + n.limit + " =" + render(t, to + 1, step);
  if (step < s.end) {
    n.has_step = true;
    size_t a = step + 1;
    bool negative = a < s.end && t[a].punct("-");
    if (negative) ++a;
    n.step_sign = a + 1 == s.end && t[a].kind == TokKind::Number ? (negative ? -1 : 1) : 0;
    text += " : " + n.step + " =" + render(t, step + 1, s.end);
  }
  return text;
}

// Could the classic loop skip its body? Not when constant bounds say it runs.
bool may_be_empty(const Tokens& t, const Stmt& s, const ForParts& f) {
  double a = 0, b = 0, c = 1;
  if (!constant_value(t, f.eq + 1, f.to, a) || !constant_value(t, f.to + 1, f.step, b)) return true;
  if (f.has_step && !constant_value(t, f.step + 1, s.end, c)) return true;
  return c >= 0 ? a > b : a < b;
}

// The classic interpreter skipping a loop goes on behind the first NEXT of
// its variable; a label can stand there when that NEXT is a statement of
// its own line that names the variable last.
bool skip_target_free(Program& p, const Line& from, size_t after, const std::string& v) {
  bool started = false;
  for (auto& line : p.listing.lines) {
    started = started || &line == &from;
    if (!started) continue;
    for (const auto& s : split_statements(line.toks)) {
      if (&line == &from && s.begin <= after) continue;
      ForParts f;
      if (for_parts(line.toks, s, f) && line.toks[f.var].upper() == v) return false;  // another loop of v comes first
      if (first_word(line.toks, s) != "NEXT") continue;
      auto names = next_names(line.toks, s);
      if (std::find(names.begin(), names.end(), v) == names.end()) continue;
      return !s.in_if && names.back() == v;
    }
  }
  return false;
}

std::string loop_test(const LoopNames& n) {
  std::string up = n.var + " <= " + n.limit, down = n.var + " >= " + n.limit;
  if (!n.has_step || n.step_sign > 0) return up;
  if (n.step_sign < 0) return down;
  return "(" + n.step + " >= 0 AND " + up + ") OR (" + n.step + " < 0 AND " + down + ")";
}

bool any_loop(Program& p) {
  for (auto& ref : all_statements(p))
    if (ForParts parts; for_parts(ref.line->toks, ref.stmt, parts)) return true;
  return false;
}

// Rewrites the loops of the chosen variables, line by line.
class LoopRewriter {
 public:
  LoopRewriter(Program& p, std::set<std::string> rewritten) : p_(p), rewritten_(std::move(rewritten)) {
    for (auto& ref : all_statements(p))
      if (ForParts parts; for_parts(ref.line->toks, ref.stmt, parts)) ++for_count_[ref.line->toks[parts.var].upper()];
  }

  void run() {
    for (auto& line : p_.listing.lines) {
      // Each rewrite moves the token ranges: split the line again after it.
      // The new text names no rewritten loop, so it is never rewritten twice.
      for (int round = 0; rewrite_one(line); ++round)
        if (round > static_cast<int>(kMaxLineLength) || p_.report.refused()) return;
      if (p_.report.refused()) return;
    }
  }

 private:
  Certainty certainty(const std::string& v) { return for_count_[v] > 1 ? Certainty::Guess : Certainty::Safe; }

  bool rewrite_one(Line& line) {
    for (const auto& s : split_statements(line.toks)) {
      ForParts f;
      if (for_parts(line.toks, s, f) && rewritten_.count(line.toks[f.var].upper())) return rewrite_for_stmt(line, s, f);
      if (first_word(line.toks, s) == "NEXT" && rewrite_next_stmt(line, s)) return true;
    }
    return false;
  }

  bool rewrite_for_stmt(Line& line, const Stmt& s, const ForParts& f) {
    std::string v = line.toks[f.var].upper();
    if (s.in_if) {
      p_.report.refuse(line.number, "FOR " + v + " inside an IF cannot be rewritten as a loop of jumps");
      return false;
    }
    std::string k = std::to_string(p_.next_label++);
    LoopNames n{v, "FOR_LIM" + k + suffix_for(v), "FOR_STEP" + k + suffix_for(v), "FOR_BODY" + k, ""};
    Tokens text = tokenize_classic(rewrite_for(line.toks, s, f, n));
    if (p_.options.classic_print && may_be_empty(line.toks, s, f)) {
      if (skip_target_free(p_, line, s.begin, v)) {
        n.skip = "FOR_SKIP" + k;
        Tokens guard = tokenize_classic(" : IF NOT (" + loop_test(n) + ") THEN GOTO " + n.skip);
        text.insert(text.end(), guard.begin(), guard.end());
        text.push_back(make_token(TokKind::Break, "", ""));
        p_.report.add(line.number, rule::kZeroTrip, "FOR " + v + " skips its body when the bounds say so");
      } else {
        p_.report.add(line.number, rule::kZeroTrip, "FOR " + v + " left running its body once: its first NEXT has no place for a label",
                      Certainty::Guess);
      }
    }
    Tokens body = tokenize_classic((text.back().kind == TokKind::Break ? "" : " : ") + n.body + ":");
    if (text.back().kind == TokKind::Break) body[0].pre = "";
    text.insert(text.end(), body.begin(), body.end());
    open_[v] = n;
    replace_stmt(p_, line, s, text, true);
    p_.report.add(line.number, rule::kForNext, "FOR " + v + " becomes assignments and the label " + n.body, certainty(v));
    return true;
  }

  static std::string plain_next(std::vector<std::string>& plain) {
    std::string text = "NEXT ";
    for (size_t j = 0; j < plain.size(); ++j) text += (j ? ", " : "") + plain[j];
    plain.clear();
    return text;
  }

  // NEXT J, I with I rewritten -> NEXT J : I = I + 1 : IF I <= limit THEN
  // GOTO body ELSE <the rest of the line>: the rest runs once the loop ends.
  bool rewrite_next_stmt(Line& line, const Stmt& s) {
    auto names = next_names(line.toks, s);
    const auto& t = line.toks;
    bool colon = s.end < t.size() && t[s.end].punct(":");
    // A comment after the colon is no statement for an ELSE: drop the colon.
    bool comment = colon && s.end + 1 < t.size() && (t[s.end + 1].punct("'") || t[s.end + 1].word("REM"));
    bool more = colon && !comment;
    std::string text, skip;
    std::vector<std::string> plain;
    bool handled = false;
    for (size_t k = 0; k < names.size(); ++k) {
      const std::string& nm = names[k];
      if (!rewritten_.count(nm) || (!open_.count(nm) && !for_count_[nm])) {
        plain.push_back(nm);  // not rewritten, or no loop of that name at all: the compiler says so
        continue;
      }
      if (!open_.count(nm)) {
        p_.report.refuse(line.number, "NEXT " + nm + " comes before any FOR " + nm);
        return false;
      }
      LoopNames& n = open_[nm];
      handled = true;
      if (!n.skip.empty()) skip = n.skip, more = false;  // the rest goes behind the label instead
      n.skip.clear();
      if (!plain.empty()) text += plain_next(plain) + " : ";
      text += nm + " = " + nm + " + " + (n.has_step ? n.step : "1") + " : IF " + loop_test(n) + " THEN GOTO " + n.body;
      if (k + 1 < names.size() || more) text += " ELSE ";
      p_.report.add(line.number, rule::kForNext, "NEXT " + nm + " becomes an IF ... GOTO " + n.body, certainty(nm));
    }
    if (!handled) return false;
    if (!plain.empty()) text += plain_next(plain);
    bool ends_in_else = text.size() >= 6 && text.compare(text.size() - 6, 6, " ELSE ") == 0;
    if (ends_in_else) text.resize(text.size() - 1);
    Tokens repl = tokenize_classic(text);
    if (!skip.empty()) {
      repl.push_back(make_token(TokKind::Break, "", ""));
      repl.push_back(make_token(TokKind::Word, skip, ""));
      repl.push_back(make_token(TokKind::Punct, ":", ""));
    }
    replace_stmt(p_, line, s, repl, ends_in_else || comment || (!skip.empty() && colon));
    return true;
  }

  Program& p_;
  std::set<std::string> rewritten_;
  std::map<std::string, int> for_count_;
  std::map<std::string, LoopNames> open_;  // the latest rewritten FOR of each variable
};

// The variables whose loops our compiler cannot pair, found by pairing
// again without them until everything left pairs.
bool loops_to_rewrite(Program& p, std::set<std::string>& rewritten) {
  Failure failed;
  for (int round = 0; round < 100 && !(failed = pair_lexically(p, rewritten)).ok; ++round) {
    if (failed.var.empty()) {
      if (!any_loop(p)) return false;  // no FOR at all: the compiler reports the NEXT
      p.report.refuse(failed.line, "a NEXT without a variable that no FOR can be paired with");
      return false;
    }
    rewritten.insert(failed.var);
  }
  return !rewritten.empty();
}

}  // namespace

void fix_for_next(Program& p) {
  std::set<std::string> rewritten;
  if (loops_to_rewrite(p, rewritten)) LoopRewriter(p, std::move(rewritten)).run();
}

}  // namespace kvn::port
