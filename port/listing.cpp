/*
 * Turns the bytes of a listing file into numbered, tokenised lines, or refuses the file at the
 * first fault. parse_listing rejects tokenised saves, cuts the text at the end-of-file mark,
 * splits it, and then checks each line before tokenising it. On failure `error` is filled and no
 * partial listing comes back; on success `error` is left untouched.
 */
#include "port/listing.h"

#include <algorithm>
#include <cctype>

namespace kvn::port {

namespace {

bool tokenised_save(const std::string& bytes) {
  // Old interpreters mark their compressed saves with a first byte of FF
  // (tokenised) or FE (protected).
  return !bytes.empty() && (static_cast<unsigned char>(bytes[0]) == 0xFF || static_cast<unsigned char>(bytes[0]) == 0xFE);
}

// A byte that has no place in a text listing.
bool binary_byte(unsigned char c) { return c < 32 && c != '\t' && c != '\r' && c != '\n' && c != '\f'; }

std::vector<std::string> split_lines(const std::string& bytes) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : bytes) {
    if (c == '\n') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  for (auto& l : out)
    if (!l.empty() && l.back() == '\r') l.pop_back();
  return out;
}

}  // namespace

// The pointer leads into `lines` and holds only until that vector is changed.
const Line* Listing::find(long number) const {
  for (const auto& l : lines)
    if (l.number == number) return &l;
  return nullptr;
}

std::optional<Listing> parse_listing(const std::string& raw, ReadError& error) {
  if (tokenised_save(raw)) {
    error = {1, "a tokenised save of an old interpreter, not a text listing (save it as text there first)"};
    return std::nullopt;
  }
  // The cut has to come before the loop, since binary_byte would refuse the 1A mark itself.
  std::string bytes = raw;
  // A DOS end-of-file mark ends the text.
  if (size_t z = bytes.find('\x1a'); z != std::string::npos) bytes.resize(z);
  Listing listing;
  auto text = split_lines(bytes);
  for (size_t n = 0; n < text.size(); ++n) {
    const std::string& s = text[n];
    int at = static_cast<int>(n + 1);
    if (std::any_of(s.begin(), s.end(), [](char c) { return binary_byte(static_cast<unsigned char>(c)); })) {
      error = {at, "not a text listing (control or binary bytes)"};
      return std::nullopt;
    }
    if (s.size() > kMaxLineLength) {
      error = {at, "longer than 255 characters"};
      return std::nullopt;
    }
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    // Skipped lines still count in n, so text_line keeps matching the input file.
    if (i == s.size()) continue;  // blank lines carry nothing
    size_t d = i;
    while (d < s.size() && std::isdigit(static_cast<unsigned char>(s[d]))) ++d;
    if (d == i) {
      error = {at, "no line number: not a classic line-numbered listing"};
      return std::nullopt;
    }
    // Nine digits at most, 999999999, fit even a 32-bit long, so std::stol below cannot throw for
    // range.
    if (d - i > 9) {
      error = {at, "line number too long"};
      return std::nullopt;
    }
    Line line;
    line.text_line = at;
    line.number_text = s.substr(i, d - i);
    line.number = std::stol(line.number_text);
    line.original = s;
    // The blanks after the number go into the first token's `pre`; those before the number survive
    // only in `original`.
    line.toks = tokenize_classic(s.substr(d));
    if (!listing.lines.empty()) {
      // Comparing with the last stored line is enough: the stored numbers already ascend, so a
      // repeat further back shows up as out of order.
      long prev = listing.lines.back().number;
      if (line.number == prev) {
        error = {at, "line number " + line.number_text + " appears twice"};
        return std::nullopt;
      }
      if (line.number < prev) {
        error = {at, "line number " + line.number_text + " comes after " + std::to_string(prev) + " (lines out of order)"};
        return std::nullopt;
      }
    }
    listing.lines.push_back(std::move(line));
  }
  // Reached for an empty file or one of blank lines only; no single line is at fault, hence 0.
  if (listing.lines.empty()) {
    error = {0, "no numbered lines"};
    return std::nullopt;
  }
  return listing;
}

}  // namespace kvn::port
