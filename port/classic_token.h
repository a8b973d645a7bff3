// Tokens of a classic line-numbered listing. Each token keeps the blanks
// written in front of it, so that a line no rule touches is written back
// exactly as it was read.
#pragma once
#include <string>
#include <vector>

namespace kvn::port {

enum class TokKind {
  Word,    // a name or keyword, with its type suffix when one is attached
  Number,  // a numeric literal as written
  String,  // a string literal, quotes included (the closing one may be missing)
  Punct,   // operators and separators; two-character relations are one token
  Rest,    // the text after REM, ' or DATA, up to the end of the statement
  Break,   // the porter's own line break inside one classic line
};

struct Token {
  TokKind kind = TokKind::Punct;
  std::string text;
  std::string pre;  // blanks in front of the token

  bool is(TokKind k, const char* t) const;
  bool punct(const char* t) const { return is(TokKind::Punct, t); }
  bool word(const char* t) const { return is(TokKind::Word, t); }
  std::string upper() const;
};

using Tokens = std::vector<Token>;

// Splits the text of one line (after its line number) into tokens. REM,
// ' and DATA take the rest of their statement as one Rest token; REM also
// when it is run together with the word after it (REMARKABLE).
Tokens tokenize_classic(const std::string& text);

// The tokens written back as text.
std::string render(const Tokens& toks, size_t begin = 0, size_t end = std::string::npos);

Token make_token(TokKind kind, std::string text, std::string pre = " ");

std::string upper_case(std::string s);

}  // namespace kvn::port
