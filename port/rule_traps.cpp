// Small things that stop a classic listing in our compiler: a jump to a
// line that does not exist (the classic interpreter only failed when the
// jump was taken) and a comment after a colon inside THEN.
#include <cstdlib>
#include <set>

#include "port/rules.h"

namespace kvn::port {

namespace {

void collect_targets(Line& line, std::vector<std::pair<std::string, long>>& out) {
  auto& t = line.toks;
  for (const auto& s : split_statements(t)) {
    if (s.implied_goto) out.push_back({t[s.begin].text, line.number});
    for (size_t i = s.begin; i < s.end; ++i) {
      if (!t[i].word("GOTO") && !t[i].word("GOSUB") && !t[i].word("RESTORE")) continue;
      for (size_t j = i + 1; j < s.end && t[j].kind == TokKind::Number; j += 2) {
        out.push_back({t[j].text, line.number});
        if (j + 1 >= s.end || !t[j + 1].punct(",")) break;
      }
    }
  }
}

void stub_missing_lines(Program& p) {
  std::vector<std::pair<std::string, long>> targets;
  for (auto& line : p.listing.lines) collect_targets(line, targets);
  std::set<std::string> done;
  for (const auto& [target, from] : targets) {
    if (p.listing.find(line_number_value(target)) || !done.insert(target).second) continue;
    if (p.trailer.empty()) p.trailer.push_back({"END", -1});
    p.trailer.push_back({target + " PRINT \"Undefined line " + target + " in line " + std::to_string(from) + "\" : END", -1});
    p.report.add(from, rule::kTraps, "line " + target + " does not exist: it is added at the end and stops the program with \"Undefined line " + target + "\"");
  }
}

// IF X THEN PRINT "A": REM NOTE -> IF X THEN PRINT "A" REM NOTE: our IF
// wants a statement after each colon of its THEN part.
void drop_colon_before_rem(Program& p, Line& line) {
  auto stmts = split_statements(line.toks);
  for (auto s = stmts.rbegin(); s != stmts.rend(); ++s) {
    if (!s->in_if || s->begin == 0) continue;
    const Token& first = line.toks[s->begin];
    if (!first.word("REM") && !first.punct("'")) continue;
    size_t colon = s->begin - 1;
    if (!line.toks[colon].punct(":")) continue;
    if (s + 1 != stmts.rend() && first_word(line.toks, *(s + 1)) == "DATA") continue;  // DATA's own colon, split below
    p.erase(line, colon, colon + 1);
    p.report.add(line.number, rule::kTraps, "colon before the REM inside THEN removed");
  }
}

// DATA 1,2: REM X -> DATA 1,2 and REM X on a line of its own: our DATA
// reads its items to the end of the line, colons included.
bool end_data_at_colon(Program& p, Line& line) {
  for (const auto& s : split_statements(line.toks)) {
    if (first_word(line.toks, s) != "DATA" || s.end >= line.toks.size() || !line.toks[s.end].punct(":")) continue;
    if (s.in_if) {
      p.report.refuse(line.number, "DATA inside THEN followed by more statements: they cannot be kept in the IF");
      return false;
    }
    line.toks[s.end] = make_token(TokKind::Break, "", "");
    if (s.end + 1 < line.toks.size()) line.toks[s.end + 1].pre = "";
    line.changed = true;
    p.report.add(line.number, rule::kTraps, "what follows DATA on its line moved to a line of its own");
    return true;  // the rest of the line is looked at again
  }
  return false;
}

// RANDOMIZE alone asked the classic interpreters for a new sequence;
// ours needs a seed, taken from the clock.
void seed_randomize(Program& p, Line& line) {
  for (const auto& s : split_statements(line.toks)) {
    if (first_word(line.toks, s) != "RANDOMIZE" || s.end != s.begin + 1) continue;
    p.insert(line, s.end, tokenize_classic(" TIMER / 3"));
    p.report.add(line.number, rule::kTraps, "RANDOMIZE becomes RANDOMIZE TIMER / 3: a seed from the clock");
  }
}

// TAB(0) was the first column to the classic interpreters; ours stops with
// error 20 there. Only --classic-print changes TAB, so say it.
void note_tab_zero(Program& p, const Line& line) {
  const auto& t = line.toks;
  for (size_t i = 0; i + 3 < t.size(); ++i)
    if (t[i].word("TAB") && t[i + 1].punct("(") && t[i + 2].kind == TokKind::Number && std::strtod(t[i + 2].text.c_str(), nullptr) < 1 && t[i + 3].punct(")")) {
      p.report.add(line.number, rule::kTraps, "TAB(" + t[i + 2].text + ") stops the program with error 20 unless --classic-print is given",
                   Certainty::Guess);
      return;
    }
}

}  // namespace

void fix_small_traps(Program& p) {
  stub_missing_lines(p);
  for (auto& line : p.listing.lines) {
    drop_colon_before_rem(p, line);
    while (end_data_at_colon(p, line)) {
    }
    seed_randomize(p, line);
    if (!p.options.classic_print) note_tab_zero(p, line);
  }
}

}  // namespace kvn::port
