// Lines the rewrites made longer than our text buffer's 255 characters are
// split: behind a colon between statements where one is free, else inside
// the statement with our line continuation " _".
#include "port/rules.h"

namespace kvn::port {

namespace {

constexpr size_t kRoom = kMaxLineLength - 5;  // room for " _" and slack

// Length of the physical line that ends at token i (exclusive).
size_t segment_length(const Line& line, size_t from, size_t i) {
  size_t n = from == 0 ? line.number_text.size() : 0;
  for (size_t k = from; k < i; ++k) n += line.toks[k].pre.size() + line.toks[k].text.size();
  return n;
}

bool split_once(Program& p, Line& line) {
  auto& t = line.toks;
  size_t from = 0;
  for (size_t i = 0; i <= t.size(); ++i) {
    if (i < t.size() && t[i].kind != TokKind::Break) continue;
    if (segment_length(line, from, i) > kMaxLineLength) {
      std::vector<Stmt> stmts = split_statements(t);
      size_t colon = 0, gap = 0, good_gap = 0;
      for (size_t k = from + 1; k < i && segment_length(line, from, k) <= kRoom; ++k) {
        bool top = true;
        for (const auto& s : stmts)
          if (s.in_if && s.begin <= k && k <= s.end) top = false;
        if (t[k].punct(":") && top) colon = k;
        if (t[k].kind != TokKind::Rest && t[k - 1].kind != TokKind::Rest) gap = k;
        // Behind a closing parenthesis, a comma or an operator reads best.
        if (gap == k && t[k - 1].kind == TokKind::Punct && !t[k - 1].punct("(")) good_gap = k;
      }
      if (good_gap) gap = good_gap;
      if (colon) {
        // The colon stays: a label before it needs it, and a colon ending a
        // line is no statement.
        p.insert(line, colon + 1, {make_token(TokKind::Break, "", "")});
        if (colon + 2 < t.size()) t[colon + 2].pre = t[colon + 2].pre.empty() ? "" : t[colon + 2].pre.substr(1);
      } else if (gap) {
        p.insert(line, gap, {make_token(TokKind::Punct, "_"), make_token(TokKind::Break, "", "")});
      } else {
        return false;
      }
      line.changed = true;
      return true;
    }
    from = i + 1;
  }
  return false;
}

}  // namespace

void split_long_lines(Program& p) {
  for (auto& line : p.listing.lines) {
    if (!line.changed) continue;
    int splits = 0;
    while (split_once(p, line)) ++splits;
    if (splits) p.report.add(line.number, rule::kTraps, "line longer than 255 characters after the rewrites: split in " + std::to_string(splits + 1) + " lines");
    size_t from = 0;
    for (size_t i = 0; i <= line.toks.size(); ++i) {
      if (i < line.toks.size() && line.toks[i].kind != TokKind::Break) continue;
      if (segment_length(line, from, i) > kMaxLineLength) {
        p.report.refuse(line.number, "longer than 255 characters after the rewrites and no place to split it");
        return;
      }
      from = i + 1;
    }
  }
}

}  // namespace kvn::port
