// A classic listing as read from its file: numbered lines in ascending
// order, each split into tokens. Anything else (a binary file, a tokenised
// save of an old interpreter, an overlong line, line numbers out of order)
// is refused with the line it was found on.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "port/classic_token.h"

namespace kvn::port {

struct Line {
  int text_line = 0;        // 1-based line of the input file
  long number = -1;         // the classic line number
  std::string number_text;  // the number as written
  std::string original;     // the whole line as read (without line end)
  Tokens toks;              // the text after the line number
  bool changed = false;     // a rule rewrote it: written from toks
};

struct Listing {
  std::vector<Line> lines;
  const Line* find(long number) const;
};

struct ReadError {
  int text_line = 0;  // 0: the file as a whole
  std::string reason;
};

constexpr size_t kMaxLineLength = 255;

// Parses the bytes of a listing file; on failure the error says where.
std::optional<Listing> parse_listing(const std::string& bytes, ReadError& error);

}  // namespace kvn::port
