// Names that our language reads differently: variables spelled like one of
// its keywords, and the parameters of one-line functions, which our DEF FN
// may not give the name of a variable that already exists.
#include <map>
#include <set>

#include "port/rules.h"

namespace kvn::port {

namespace {

// Keywords of our language that the classic BASICs did not have, so that a
// classic program could use them as names.
const std::set<std::string>& our_own_keywords() {
  static const std::set<std::string> words = {
      "ACCESS", "BIN",   "BREAK", "CDIR",   "CHDIR",  "CONST",  "CONTINUE", "CSRCOL", "CSRLIN", "CVDM",
      "CVL",    "CVSM",  "DEBUG", "DECR",   "DO",     "ELSEIF", "ENV",      "EVENT",  "EXIT",   "EXTERNAL",
      "FPOS",   "INCLUDE", "INCR", "INLINE", "INSTAT", "LBOUND", "LCASE",    "LOCAL",  "LOCK",   "LOOP",
      "LTRIM",  "MKDIR", "MKDM",  "MKL",    "MKSM",   "RANGE",  "RENAME",   "RESET",  "RMDIR",  "RTRIM",
      "SEEK",   "SEG",   "SELECT", "SET",   "SHARED", "SHL",    "SHR",      "STATIC", "SUB",    "TIMES",
      "TRAP",   "UBOUND", "UCASE", "UNLOCK", "UNTIL", "USER",   "VARSEG",   "WINDOW"};
  return words;
}

// Our string functions, which always carry their "$": written without it,
// the word can only be a name the classic program chose (TIME = TIME + 1).
bool string_function_without_dollar(const Token& t, const Token* next) {
  static const std::set<std::string> words = {"STR", "LEFT", "RIGHT", "CHR", "DATE", "SPACE", "STRING", "TIME",
                                              "RTRIM", "LTRIM", "UCASE", "ENV", "LCASE", "INKEY", "MKI", "MKL",
                                              "MKD", "CDIR", "HEX", "OCT", "BIN", "MKDM", "MKSM"};
  std::string u = t.upper();
  return words.count(u) && !(next && next->punct("$"));
}

std::string with_suffix_of(const std::string& word, const std::string& new_base) {
  std::string b = base_name(word);
  return new_base + word.substr(b.size());
}

}  // namespace

void rename_keyword_variables(Program& p) {
  std::set<std::string> reported;
  for (auto& line : p.listing.lines) {
    for (size_t i = 0; i < line.toks.size(); ++i) {
      Token& t = line.toks[i];
      const Token* next = i + 1 < line.toks.size() ? &line.toks[i + 1] : nullptr;
      if (t.kind != TokKind::Word) continue;
      if (!our_own_keywords().count(base_name(t.upper())) && !string_function_without_dollar(t, next)) continue;
      std::string to = with_suffix_of(t.upper(), base_name(t.upper()) + "_");
      if (reported.insert(t.upper()).second)
        p.report.add(line.number, rule::kTraps, "variable " + t.upper() + " is a keyword here: renamed " + to + " everywhere");
      p.set_text(line, i, to);
    }
  }
}

void note_two_letter_names(Program& p) {
  // Many classic interpreters read only the first two characters of a name:
  // SCORE and SC were one variable there. They stay two here; say so.
  std::map<std::string, std::map<std::string, long>> groups;  // key -> name -> first line
  for (auto& line : p.listing.lines)
    for (const auto& t : line.toks) {
      if (!is_variable(t) || t.upper().find('_') != std::string::npos) continue;
      std::string name = t.upper(), b = base_name(name);
      groups[b.substr(0, 2) + name.substr(b.size())].emplace(name, line.number);
    }
  for (const auto& [key, names] : groups) {
    if (names.size() < 2) continue;
    std::string list;
    long first = 0;
    for (const auto& [name, at] : names) {
      list += (list.empty() ? "" : " and ") + name;
      if (!first || at < first) first = at;
    }
    p.report.add(first, rule::kTraps, "names " + list + " are one variable where only two characters count: kept apart",
                 Certainty::Guess);
  }
}

void rename_def_parameters(Program& p) {
  for (auto& line : p.listing.lines) {
    for (const auto& s : split_statements(line.toks)) {
      if (first_word(line.toks, s) != "DEF" || s.end - s.begin < 3) continue;
      auto& t = line.toks;
      size_t name = s.begin + 1;
      if (!is_function_name(t[name]) || !t[name + 1].punct("(")) continue;
      size_t close = find_top(t, name + 2, s.end, ")");
      size_t eq = close + 1;
      if (close >= s.end || eq >= s.end || !t[eq].punct("=")) continue;  // not the one-line form
      std::map<std::string, std::string> renamed;
      std::string fn = base_name(t[name].upper());
      for (size_t i = name + 2; i < close; ++i)
        if (is_variable(t[i])) renamed[t[i].upper()] = with_suffix_of(t[i].upper(), base_name(t[i].upper()) + "_" + fn);
      for (size_t i = name + 2; i < s.end; ++i) {
        bool subscripted = i > close && next_tok(t, i) < s.end && t[next_tok(t, i)].punct("(");
        auto it = t[i].kind == TokKind::Word && !subscripted ? renamed.find(t[i].upper()) : renamed.end();
        if (it != renamed.end()) p.set_text(line, i, it->second);
      }
      for (const auto& [from, to] : renamed)
        p.report.add(line.number, rule::kDefFn, "parameter " + from + " of " + t[name].upper() + " renamed " + to);
    }
  }
}

}  // namespace kvn::port
