// Where the statements of a classic line begin and end, and how far an
// expression reaches. Statements after THEN or ELSE belong to their IF up
// to the end of the line, as in the classic BASICs and in ours.
#pragma once
#include <string>
#include <vector>

#include "port/classic_token.h"

namespace kvn::port {

struct Stmt {
  size_t begin = 0, end = 0;  // token range, separators excluded
  bool in_if = false;         // part of the THEN or ELSE branch of an IF
  bool implied_goto = false;  // a bare line number after THEN or ELSE
  bool if_head = false;       // IF condition THEN (or IF condition before GOTO)
};

std::vector<Stmt> split_statements(const Tokens& toks);

// The first token of a statement ("" for an empty one), upper case.
std::string first_word(const Tokens& toks, const Stmt& s);

// Index just behind the expression that starts at i (at most end).
size_t expr_end(const Tokens& toks, size_t i, size_t end);

// Index of the next token at bracket depth 0 in [i, end) that is the
// punctuation p, or end.
size_t find_top(const Tokens& toks, size_t i, size_t end, const char* p);

// Is the word (suffix dropped) a keyword of our language or of the classic
// dialects, rather than a name the program chose?
bool is_keyword(const std::string& upper_word);
std::string base_name(const std::string& upper_word);

// A word naming a variable or array of the program (not a keyword, not FN).
bool is_variable(const Token& t);
bool is_function_name(const Token& t);

// The parts of FOR V = start TO limit [STEP step]; false when the statement
// is not of that form (the compiler reports it then).
struct ForParts {
  size_t var = 0, eq = 0, to = 0, step = 0;  // step == end without STEP
  bool has_step = false;
};
bool for_parts(const Tokens& toks, const Stmt& s, ForParts& f);

// The value of a bound written as a number, with or without a minus.
bool constant_value(const Tokens& toks, size_t begin, size_t end, double& v);

// A line number as written; -1 when it is none (too long, or a fraction).
long line_number_value(const std::string& digits);

// The next token after i that is not a porter line break, or toks.size().
size_t next_tok(const Tokens& toks, size_t i);

}  // namespace kvn::port
