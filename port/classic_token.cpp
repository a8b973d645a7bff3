#include "port/classic_token.h"

#include <cctype>

namespace kvn::port {

namespace {

// The underscore belongs to the porter's own names; classic names never hold one.
bool name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// Words after which a new statement starts (so REM and DATA keep their text).
bool starts_statement(const Tokens& toks) {
  for (auto it = toks.rbegin(); it != toks.rend(); ++it) {
    if (it->kind == TokKind::Break) continue;
    return it->punct(":") || it->word("THEN") || it->word("ELSE");
  }
  return true;
}

// The rest of a DATA statement: up to a colon outside quotes.
size_t data_end(const std::string& s, size_t i) {
  bool quoted = false;
  for (; i < s.size(); ++i) {
    if (s[i] == '"') quoted = !quoted;
    else if (s[i] == ':' && !quoted) break;
  }
  return i;
}

size_t number_end(const std::string& s, size_t i) {
  auto digits = [&](size_t j) {
    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
    return j;
  };
  i = digits(i);
  if (i < s.size() && s[i] == '.') i = digits(i + 1);
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) i = digits(j);
  }
  return i;
}

bool is_suffix(char c) { return c == '$' || c == '%' || c == '!' || c == '#'; }

}  // namespace

bool Token::is(TokKind k, const char* t) const { return kind == k && upper() == t; }

std::string upper_case(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Token::upper() const { return upper_case(text); }

Token make_token(TokKind kind, std::string text, std::string pre) {
  Token t;
  t.kind = kind;
  t.text = std::move(text);
  t.pre = std::move(pre);
  return t;
}

Tokens tokenize_classic(const std::string& s) {
  Tokens toks;
  size_t i = 0;
  while (i < s.size()) {
    size_t b = i;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i >= s.size()) break;
    std::string pre = s.substr(b, i - b);
    char c = s[i];
    size_t start = i;
    if (c == '"') {
      size_t q = s.find('"', i + 1);
      i = q == std::string::npos ? s.size() : q + 1;
      toks.push_back(make_token(TokKind::String, s.substr(start, i - start), pre));
    } else if (c == '\'') {
      toks.push_back(make_token(TokKind::Punct, "'", pre));
      toks.push_back(make_token(TokKind::Rest, s.substr(i + 1), ""));
      break;
    } else if (std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
      i = number_end(s, i);
      toks.push_back(make_token(TokKind::Number, s.substr(start, i - start), pre));
    } else if (std::isalpha(static_cast<unsigned char>(c))) {
      bool at_start = starts_statement(toks);
      std::string head = upper_case(s.substr(i, 4));
      if (at_start && head.rfind("REM", 0) == 0) {
        toks.push_back(make_token(TokKind::Word, s.substr(i, 3), pre));
        toks.push_back(make_token(TokKind::Rest, s.substr(i + 3), ""));
        break;
      }
      while (i < s.size() && name_char(s[i])) ++i;
      std::string w = s.substr(start, i - start);
      if (at_start && upper_case(w) == "DATA") {
        toks.push_back(make_token(TokKind::Word, w, pre));
        size_t e = data_end(s, i);
        toks.push_back(make_token(TokKind::Rest, s.substr(i, e - i), ""));
        i = e;
        continue;
      }
      if (i < s.size() && is_suffix(s[i])) {
        std::string u = upper_case(w);
        // A '#' after a statement word is a file number (PRINT#1), not a suffix.
        bool statement_word = u == "PRINT" || u == "INPUT" || u == "WRITE" || u == "GET" || u == "PUT";
        if (!(s[i] == '#' && statement_word)) w += s[i++];
      }
      toks.push_back(make_token(TokKind::Word, w, pre));
    } else {
      std::string two = s.substr(i, 2);
      if (two == "<=" || two == ">=" || two == "<>" || two == "=<" || two == "=>" || two == "><") {
        i += 2;
      } else {
        ++i;
      }
      toks.push_back(make_token(TokKind::Punct, s.substr(start, i - start), pre));
    }
  }
  return toks;
}

std::string render(const Tokens& toks, size_t begin, size_t end) {
  std::string out;
  if (end > toks.size()) end = toks.size();
  for (size_t i = begin; i < end; ++i) {
    if (toks[i].kind == TokKind::Break) {
      out += '\n';
      continue;
    }
    out += toks[i].pre;
    out += toks[i].text;
  }
  return out;
}

}  // namespace kvn::port
