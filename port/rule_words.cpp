// Words the classic interpreters told apart although they ran together,
// and spellings they accepted that our lexer reads differently.
#include <cctype>
#include <regex>

#include "port/rules.h"

namespace kvn::port {

namespace {

bool name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

void fix_rem(Program& p, Line& line) {
  for (size_t i = 0; i + 1 < line.toks.size(); ++i) {
    Token& w = line.toks[i];
    Token& rest = line.toks[i + 1];
    if (!w.word("REM") || rest.kind != TokKind::Rest || rest.text.empty() || !name_char(rest.text[0])) continue;
    std::string u = upper_case(rest.text);
    if (u.rfind("ARK", 0) == 0 && (u.size() == 3 || !name_char(u[3]))) continue;  // REMARK is a keyword
    std::string glued = w.text + rest.text.substr(0, rest.text.find(' '));
    rest.pre = " ";
    line.changed = true;
    p.report.add(line.number, rule::kWords, "\"" + glued + "\" becomes \"REM " + rest.text.substr(0, rest.text.find(' ')) + "\"");
  }
}

// TO3, STEP2, THEN100, GOTO100, GOSUB500, ELSE20: a keyword and a number.
void split_keyword_numbers(Program& p, Line& line) {
  static const std::regex glued("^(TO|STEP|THEN|GOTO|GOSUB|ELSE)([0-9.]+)$");
  for (size_t i = 0; i < line.toks.size(); ++i) {
    std::smatch m;
    std::string u = line.toks[i].upper();
    if (line.toks[i].kind != TokKind::Word || !std::regex_match(u, m, glued)) continue;
    std::string before = line.toks[i].text;
    line.toks[i].text = m[1];
    p.insert(line, i + 1, {make_token(TokKind::Number, m[2])});
    p.report.add(line.number, rule::kWords, "\"" + before + "\" becomes \"" + std::string(m[1]) + " " + std::string(m[2]) + "\"");
  }
}

// FOR I=1TON: the classic tokeniser found TO inside the word; ours reads a
// name. Split a word starting with TO (or STEP) where the FOR lacks one.
void split_for_words(Program& p, Line& line) {
  for (const auto& s : split_statements(line.toks)) {
    if (first_word(line.toks, s) != "FOR") continue;
    for (const char* kw : {"TO", "STEP"}) {
      bool present = false;
      for (size_t i = s.begin; i < s.end; ++i) present = present || line.toks[i].word(kw);
      if (present) continue;
      std::string k = kw;
      for (size_t i = s.begin + 2; i < s.end; ++i) {
        Token& t = line.toks[i];
        std::string u = t.upper();
        if (t.kind != TokKind::Word || u.size() <= k.size() || u.rfind(k, 0) != 0) continue;
        std::string tail = t.text.substr(k.size());
        std::string before = t.text;
        t.text = kw;
        bool digits = std::isdigit(static_cast<unsigned char>(tail[0])) != 0;
        p.insert(line, i + 1, {make_token(digits ? TokKind::Number : TokKind::Word, tail)});
        p.report.add(line.number, rule::kWords, "\"" + before + "\" becomes \"" + k + " " + tail + "\"");
        break;
      }
      break;  // statement ranges moved; STEP is handled on the next pass
    }
  }
}

// "120 E1=E": our lexer reads 120 E1 as the number 120E1.
void insert_let(Program& p, Line& line) {
  if (line.toks.empty()) return;
  const Token& t = line.toks[0];
  std::string u = t.upper();
  if (t.kind != TokKind::Word || u.size() < 2 || u[0] != 'E' || !std::isdigit(static_cast<unsigned char>(u[1]))) return;
  std::string glued = line.number_text + t.pre + t.text;
  p.report.add(line.number, rule::kWords, "\"" + glued + "\" becomes \"" + line.number_text + " LET " + t.text + "\"");
  p.insert(line, 0, {make_token(TokKind::Word, "LET", t.pre.empty() ? " " : t.pre)});
  line.toks[1].pre = " ";
}

void merge_pairs(Program& p, Line& line) {
  for (size_t i = 0; i + 1 < line.toks.size(); ++i) {
    Token& a = line.toks[i];
    Token& b = line.toks[i + 1];
    std::string merged;
    if (a.word("GO") && (b.word("TO") || b.word("SUB"))) merged = "GO" + b.upper();
    else if (a.word("FN") && b.kind == TokKind::Word) merged = "FN" + b.text;
    if (merged.empty()) continue;
    std::string before = a.text + b.pre + b.text;
    a.text = merged;
    p.erase(line, i + 1, i + 2);
    p.report.add(line.number, rule::kTraps, "\"" + before + "\" becomes \"" + merged + "\"");
  }
}

void fix_relations(Program& p, Line& line) {
  for (auto& t : line.toks) {
    std::string to = t.punct("=<") ? "<=" : t.punct("=>") ? ">=" : t.punct("><") ? "<>" : "";
    if (to.empty()) continue;
    p.report.add(line.number, rule::kTraps, "\"" + t.text + "\" becomes \"" + to + "\"");
    t.text = to;
    line.changed = true;
  }
}

// IF X GOTO 100: our IF needs its THEN.
void insert_then(Program& p, Line& line) {
  for (const auto& s : split_statements(line.toks)) {
    if (!s.if_head || line.toks[s.end - 1].word("THEN")) continue;
    if (s.end >= line.toks.size() || !line.toks[s.end].word("GOTO")) continue;
    p.insert(line, s.end, {make_token(TokKind::Word, "THEN")});
    p.report.add(line.number, rule::kTraps, "IF ... GOTO becomes IF ... THEN GOTO");
    return;  // one per line is all the classic form allows before the branch
  }
}

}  // namespace

void fix_words_run_together(Program& p) {
  for (auto& line : p.listing.lines) {
    fix_rem(p, line);
    split_keyword_numbers(p, line);
    split_for_words(p, line);
    split_for_words(p, line);
    insert_let(p, line);
    merge_pairs(p, line);
    fix_relations(p, line);
    insert_then(p, line);
  }
}

}  // namespace kvn::port
