/*
 * Cuts the text of a classic line into tokens and joins tokens back into text. tokenize_classic
 * runs a Tokenizer once: run() takes the blanks before a token, scan() chooses its kind from the
 * first character, and the token is stored with those blanks in `pre`. render() writes `pre` and
 * `text` in order, so untouched tokens give back what was read, except blanks at the very end,
 * which belong to no token. Whether REM or DATA opens a statement depends on the tokens already
 * stored, so scanning goes strictly left to right.
 */
#include "port/classic_token.h"

#include <cctype>

namespace kvn::port {

namespace {

// The underscore belongs to the porter's own names; classic names never hold one.
bool name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// Words after which a new statement starts (so REM and DATA keep their text).
bool starts_statement(const Tokens& toks) {
  // Only the last token that is not a Break decides; with none at all the line itself is starting.
  for (auto it = toks.rbegin(); it != toks.rend(); ++it) {
    if (it->kind == TokKind::Break) continue;
    return it->punct(":") || it->word("THEN") || it->word("ELSE");
  }
  return true;
}

// The rest of a DATA statement: up to a colon outside quotes.
size_t data_end(const std::string& s, size_t i) {
  // Quotes hide colons: in `"A:B",C:PRINT` the second colon ends the data. An unclosed quote
  // carries it to the end of the line.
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
  // Starting at a point works too: for .5 the first digits() call moves nothing and this one takes
  // the 5.
  if (i < s.size() && s[i] == '.') i = digits(i + 1);
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
    // The E joins the number only when a digit follows, with or without a sign: 1E+3 is one
    // number, while 1ELSE gives 1 and leaves ELSE to be read as a word.
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) i = digits(j);
  }
  return i;
}

bool is_suffix(char c) { return c == '$' || c == '%' || c == '!' || c == '#'; }

}  // namespace

// Only the token's side is raised to upper case, so `t` must be passed in capitals or a word never
// matches.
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

namespace {

// One pass over the text; each scan_ method takes one token at pos_ and
// returns false when the rest of the line belongs to it (REM, ').
class Tokenizer {
 public:
  explicit Tokenizer(const std::string& s) : s_(s) {}

  Tokens run() {
    while (pos_ < s_.size()) {
      size_t b = pos_;
      while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
      if (pos_ >= s_.size()) break;
      pre_ = s_.substr(b, pos_ - b);
      if (!scan()) break;
    }
    // Hands the tokens over and leaves the member moved from, so a Tokenizer is good for one run.
    return std::move(toks_);
  }

 private:
  bool digit(size_t i) const { return i < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i])); }

  void push(TokKind kind, size_t start) { toks_.push_back(make_token(kind, s_.substr(start, pos_ - start), pre_)); }

  bool scan() {
    char c = s_[pos_];
    size_t start = pos_;
    if (c == '"') {
      // There is no escape for a quote: the next one closes the string, and without one the string
      // takes the rest of the line.
      size_t q = s_.find('"', pos_ + 1);
      pos_ = q == std::string::npos ? s_.size() : q + 1;
      push(TokKind::String, start);
    } else if (c == '\'') {
      toks_.push_back(make_token(TokKind::Punct, "'", pre_));
      toks_.push_back(make_token(TokKind::Rest, s_.substr(pos_ + 1), ""));
      return false;
    } else if (digit(pos_) || (c == '.' && digit(pos_ + 1))) {
      pos_ = number_end(s_, pos_);
      push(TokKind::Number, start);
    } else if (std::isalpha(static_cast<unsigned char>(c))) {
      return scan_word();
    } else {
      // On the last character substr gives just that one, so no relation matches and pos_ moves by
      // 1, not past the end.
      std::string two = s_.substr(pos_, 2);
      bool relation = two == "<=" || two == ">=" || two == "<>" || two == "=<" || two == "=>" || two == "><";
      pos_ += relation ? 2 : 1;
      push(TokKind::Punct, start);
    }
    return true;
  }

  bool scan_word() {
    size_t start = pos_;
    bool at_start = starts_statement(toks_);
    // Tested on three letters before the whole word is read, so REMARK becomes REM and the rest
    // ARK. DATA below must match the whole run of name characters.
    if (at_start && upper_case(s_.substr(pos_, 3)) == "REM") {
      toks_.push_back(make_token(TokKind::Word, s_.substr(pos_, 3), pre_));
      toks_.push_back(make_token(TokKind::Rest, s_.substr(pos_ + 3), ""));
      return false;
    }
    while (pos_ < s_.size() && name_char(s_[pos_])) ++pos_;
    std::string w = s_.substr(start, pos_ - start);
    if (at_start && upper_case(w) == "DATA") {
      toks_.push_back(make_token(TokKind::Word, w, pre_));
      size_t e = data_end(s_, pos_);
      toks_.push_back(make_token(TokKind::Rest, s_.substr(pos_, e - pos_), ""));
      // Stops on the colon, which the next scan() stores as a Punct, so statements after DATA are
      // still split.
      pos_ = e;
      return true;
    }
    if (pos_ < s_.size() && is_suffix(s_[pos_])) {
      std::string u = upper_case(w);
      // A '#' after a statement word is a file number (PRINT#1), not a suffix.
      bool statement_word = u == "PRINT" || u == "INPUT" || u == "WRITE" || u == "GET" || u == "PUT";
      if (!(s_[pos_] == '#' && statement_word)) ++pos_;
    }
    push(TokKind::Word, start);
    return true;
  }

  const std::string& s_;
  size_t pos_ = 0;
  std::string pre_;
  Tokens toks_;
};

}  // namespace

Tokens tokenize_classic(const std::string& s) { return Tokenizer(s).run(); }

std::string render(const Tokens& toks, size_t begin, size_t end) {
  std::string out;
  // Lets the default end, npos, mean all tokens.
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
