/*
 * Cuts the tokens of a line into statement ranges and measures what lies inside such a range. The
 * splitter works by recursive descent: list calls statement, an IF there calls branch for its THEN
 * and ELSE parts, and branch goes back to list, so nested IFs still come out as one flat run of
 * ranges in token order. The remaining functions take token indexes, usually from those ranges,
 * and find expression ends, the parts of a FOR, names and numbers.
 */
#include "port/statements.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "compiler/lexer.h"

namespace kvn::port {

namespace {

// Classic words our keyword table does not hold; the program cannot have
// used them as names either.
const std::set<std::string>& classic_words() {
  // Upper case and without a suffix, because is_keyword looks up the base name: LIST$ counts as
  // LIST.
  static const std::set<std::string> words = {"FN", "GO", "USR", "POS", "CLEAR", "CONT", "LIST", "NEW", "NULL", "WAIT", "WIDTH", "LOAD", "SAVE", "TRON", "TROFF", "ERASE", "BEEP"};
  return words;
}

// list, branch and statement each take the index to start at and return the first index they did
// not consume. The ranges in out index into t, so t must not change meanwhile.
struct Splitter {
  const Tokens& t;
  std::vector<Stmt> out;
  size_t skip_breaks(size_t i) const {
    while (i < t.size() && t[i].kind == TokKind::Break) ++i;
    return i;
  }
  bool at_else(size_t i) const { return i < t.size() && t[i].word("ELSE"); }
  // A comment ends the statement before it, colon or not.
  bool at_comment(size_t i) const {
    return i < t.size() && (t[i].punct("'") || (t[i].word("REM") && i + 1 < t.size() && t[i + 1].kind == TokKind::Rest));
  }

  // One statement list up to the end of the line or, inside an IF, an ELSE.
  // A porter's line break is the end of a physical line: it ends an IF.
  size_t list(size_t i, bool in_if) {
    for (;;) {
      if (!in_if) i = skip_breaks(i);
      if (i >= t.size() || t[i].kind == TokKind::Break) return i;
      // The ELSE is left for the caller: the innermost open IF sees it first and takes it.
      if (in_if && at_else(i)) return i;
      i = statement(i, in_if);
      if (at_comment(i)) continue;
      if (i < t.size() && t[i].punct(":")) {
        ++i;
        continue;
      }
      if (!in_if && i < t.size() && t[i].kind == TokKind::Break) continue;
      return i;
    }
  }

  size_t branch(size_t i) {
    if (i < t.size() && t[i].kind == TokKind::Number) {
      // A bare number is a statement of one token. Only a colon behind it lets the branch go on.
      out.push_back({i, i + 1, true, true, false});
      ++i;
      if (i < t.size() && t[i].punct(":")) i = list(i + 1, true);
      return i;
    }
    return list(i, true);
  }

  size_t statement(size_t i, bool in_if) {
    if (t[i].word("IF")) {
      size_t then = i + 1;
      while (then < t.size() && !t[then].word("THEN") && !t[then].word("GOTO")) ++then;
      bool has_then = then < t.size() && t[then].word("THEN");
      // IF A THEN 100 ELSE PRINT B gives the head 0-3, the implied jump 3-4 and PRINT B as 5-7;
      // the ELSE at 4 is in no range. In IF A GOTO 100 the head is 0-2 and the GOTO starts a
      // statement of the branch.
      out.push_back({i, has_then ? then + 1 : then, in_if, false, true});
      size_t j = branch(has_then ? then + 1 : then);
      if (at_else(j)) j = branch(j + 1);
      return j;
    }
    size_t j = i;
    if (at_comment(i)) j = std::min(i + 2, t.size());  // REM or ' and its text
    else
      while (j < t.size() && !t[j].punct(":") && !(in_if && at_else(j)) && t[j].kind != TokKind::Break && !at_comment(j)) ++j;
    // Two colons in a row end up here with begin equal to end; first_word answers "" for such a
    // range.
    out.push_back({i, j, in_if, false, false});
    return j;
  }
};

bool binary_operator(const Token& t) {
  if (t.kind == TokKind::Punct) {
    // Relations count as operators, so A=1 AND B<2 is one expression to expr_end. The reversed
    // spellings are needed as long as fix_relations has not run.
    static const std::set<std::string> ops = {"+", "-", "*", "/", "^", "=", "<", ">", "<=", ">=", "<>", "=<", "=>", "><", "\\"};
    return ops.count(t.text) != 0;
  }
  if (t.kind != TokKind::Word) return false;
  std::string u = t.upper();
  return u == "AND" || u == "OR" || u == "XOR" || u == "MOD" || u == "SHL" || u == "SHR";
}

}  // namespace

// The ranges are plain indexes: inserting or erasing a token in the line shifts everything behind
// it, and the caller must then split again or work from the back.
std::vector<Stmt> split_statements(const Tokens& toks) {
  Splitter s{toks, {}};
  size_t i = 0;
  // A stray ELSE (or what follows an IF's physical line) starts over at the top.
  while ((i = s.list(i, false)) < toks.size()) {
    if (toks[i].kind == TokKind::Break) continue;
    s.out.push_back({i, i + 1, false, false, false});
    ++i;
  }
  // A member is not moved out by a plain return; without std::move the vector would be copied.
  return std::move(s.out);
}

std::string first_word(const Tokens& toks, const Stmt& s) {
  if (s.begin >= s.end) return "";
  return toks[s.begin].upper();
}

size_t next_tok(const Tokens& toks, size_t i) {
  ++i;
  while (i < toks.size() && toks[i].kind == TokKind::Break) ++i;
  return i;
}

// Searching A(1,2),B for a comma from 0 gives 6, since the comma at 3 is at depth 1.
size_t find_top(const Tokens& toks, size_t i, size_t end, const char* p) {
  int depth = 0;
  for (; i < end; ++i) {
    if (toks[i].punct("(")) ++depth;
    else if (toks[i].punct(")")) --depth;
    if (depth <= 0 && toks[i].punct(p)) return i;
    // The bracket around the starting point has closed, so a match further on would belong to an
    // outer expression.
    if (depth < 0) return end;
  }
  return end;
}

// Operands and operators must alternate; the first token that breaks the pattern ends the
// expression. A sign or NOT leaves the operand still wanted, so A*-2 THEN ends at index 4, the
// THEN.
size_t expr_end(const Tokens& toks, size_t i, size_t end) {
  bool want_operand = true;
  while (i < end) {
    const Token& t = toks[i];
    if (t.kind == TokKind::Break) {
      ++i;
      continue;
    }
    if (want_operand) {
      if (t.punct("-") || t.punct("+") || t.word("NOT")) {
        ++i;
        continue;
      }
      if (t.punct("(")) {
        i = find_top(toks, i + 1, end, ")") + 1;
      } else if (t.kind == TokKind::Number || t.kind == TokKind::String) {
        ++i;
      } else if (t.kind == TokKind::Word && !t.word("THEN") && !t.word("ELSE") && !t.word("TO") && !t.word("STEP") &&
                 !t.word("GOTO") && !t.word("GOSUB")) {
        size_t n = next_tok(toks, i);
        if (n < end && toks[n].punct("(")) i = find_top(toks, n + 1, end, ")") + 1;
        else ++i;
      } else {
        return i;
      }
      // Without a closing bracket find_top returns end, and the step past it would leave the
      // range.
      if (i > end) return end;
      want_operand = false;
    } else {
      if (!binary_operator(t)) return i;
      ++i;
      want_operand = true;
    }
  }
  return i;
}

std::string base_name(const std::string& w) {
  if (!w.empty() && (w.back() == '$' || w.back() == '%' || w.back() == '!' || w.back() == '#')) return w.substr(0, w.size() - 1);
  return w;
}

bool is_keyword(const std::string& upper_word) {
  std::string b = base_name(upper_word);
  if (keyword_lookup(b.c_str(), static_cast<int>(b.size())) >= 0) return true;
  return classic_words().count(b) != 0;
}

bool is_function_name(const Token& t) {
  if (t.kind != TokKind::Word) return false;
  std::string u = t.upper();
  // FN alone is no function name; it is in classic_words, so is_variable turns it down too.
  return u.size() > 2 && u.rfind("FN", 0) == 0;
}

bool is_variable(const Token& t) {
  return t.kind == TokKind::Word && !is_keyword(t.upper()) && !is_function_name(t);
}

}  // namespace kvn::port

namespace kvn::port {

// FOR I=1 TO 10 STEP 2 gives var 1, eq 2, to 4 and step 6. The limit is what lies between to and
// step, with or without a STEP. On false, f may be partly filled.
bool for_parts(const Tokens& t, const Stmt& s, ForParts& f) {
  if (first_word(t, s) != "FOR" || s.begin + 3 >= s.end) return false;
  f.var = s.begin + 1;
  f.eq = s.begin + 2;
  if (!is_variable(t[f.var]) || !t[f.eq].punct("=")) return false;
  f.to = f.eq + 1;
  while (f.to < s.end && !t[f.to].word("TO")) ++f.to;
  f.step = f.to;
  while (f.step < s.end && !t[f.step].word("STEP")) ++f.step;
  f.has_step = f.step < s.end;
  // Every part must hold something: start, limit, and the step after STEP.
  return f.to > f.eq + 1 && f.to < s.end && f.step > f.to + 1 && (!f.has_step || f.step + 1 < s.end);
}

}  // namespace kvn::port

namespace kvn::port {

bool constant_value(const Tokens& t, size_t b, size_t e, double& v) {
  while (b < e && t[b].kind == TokKind::Break) ++b;
  bool neg = b < e && t[b].punct("-");
  if (neg) ++b;
  // Exactly one number may remain: 5+1 or a name fails and leaves v untouched.
  if (b + 1 != e || t[b].kind != TokKind::Number) return false;
  v = std::strtod(t[b].text.c_str(), nullptr);
  if (neg) v = -v;
  return true;
}

}  // namespace kvn::port

namespace kvn::port {

long line_number_value(const std::string& digits) {
  // Nine digits at most keep the value below 2147483647, so strtol cannot overflow even where long
  // has 32 bits.
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::strtol(digits.c_str(), nullptr, 10);
}

}  // namespace kvn::port
