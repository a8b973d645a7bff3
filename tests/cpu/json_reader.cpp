/*
 * Turns JSON text into a tree of Json nodes, and separately reads a compressed or plain file into
 * a string that can serve as that text. The parser is recursive descent over one shared position:
 * value() looks at the next character and calls itself for array items and object members. A
 * failure returns false through every level and leaves the position where parsing stopped, which
 * becomes the offset in the error message.
 */
#include "tests/cpu/json_reader.h"

#include <zlib.h>

#include <cctype>
#include <cstdlib>

namespace kvn::test {

// Searches in document order, so the first of duplicate keys wins. The pointer refers into this
// object's fields and lasts only while they are unchanged.
const Json* Json::find(std::string_view key) const {
  if (type != Type::kObject) return nullptr;
  for (const auto& [k, v] : fields) {
    if (k == key) return &v;
  }
  return nullptr;
}

namespace {

class Parser {
 public:
  explicit Parser(std::string_view t) : t_(t) {}

  bool parse(Json& out, std::string& error) {
    // Only white space may follow the top-level value: "1 2" fails at offset 2.
    if (!value(out, 0) || (skip(), pos_ != t_.size())) {
      error = "malformed JSON near offset " + std::to_string(pos_);
      return false;
    }
    return true;
  }

 private:
  // Bounds the recursion, and so the stack used by deeply nested input. The root has depth 0.
  static constexpr int kMaxDepth = 64;

  void skip() {
    while (pos_ < t_.size() && (t_[pos_] == ' ' || t_[pos_] == '\n' || t_[pos_] == '\r' || t_[pos_] == '\t')) ++pos_;
  }
  // Skips white space even when the character does not match.
  bool eat(char c) {
    skip();
    if (pos_ < t_.size() && t_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool literal(std::string_view word) {
    if (t_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  bool string(std::string& s) {
    if (!eat('"')) return false;
    while (pos_ < t_.size() && t_[pos_] != '"') {
      char c = t_[pos_++];
      if (c == '\\') {
        if (pos_ >= t_.size()) return false;
        char e = t_[pos_++];
        switch (e) {
          case 'n': c = '\n'; break;
          case 't': c = '\t'; break;
          case 'r': c = '\r'; break;
          case 'b': c = '\b'; break;
          case 'f': c = '\f'; break;
          case 'u': return false;  // not used by the vectors
          // Covers the quote, backslash and slash, which stand for themselves. An escaped quote is
          // consumed here, so the loop condition never takes it for the end.
          default: c = e; break;
        }
      }
      s.push_back(c);
    }
    return eat('"');
  }

  bool value(Json& v, int depth) {
    if (depth > kMaxDepth) return false;
    skip();
    if (pos_ >= t_.size()) return false;
    char c = t_[pos_];
    if (c == '{') {
      ++pos_;
      v.type = Json::Type::kObject;
      // The loop below needs at least one member, so an empty object is handled first. For the
      // same reason a trailing comma is an error.
      if (eat('}')) return true;
      do {
        std::string key;
        Json item;
        if (!string(key) || !eat(':') || !value(item, depth + 1)) return false;
        v.fields.emplace_back(std::move(key), std::move(item));
      } while (eat(','));
      return eat('}');
    }
    if (c == '[') {
      ++pos_;
      v.type = Json::Type::kArray;
      if (eat(']')) return true;
      do {
        // The item is parsed in place. The reference stays valid because deeper calls append only
        // to that item's own containers.
        v.items.emplace_back();
        if (!value(v.items.back(), depth + 1)) return false;
      } while (eat(','));
      return eat(']');
    }
    if (c == '"') {
      v.type = Json::Type::kString;
      return string(v.string);
    }
    if (literal("true") || literal("false")) {
      v.type = Json::Type::kBool;
      // Both words end in e, but only "true" has a u before it.
      v.boolean = t_[pos_ - 1] == 'e' && t_[pos_ - 2] == 'u';
      return true;
    }
    if (literal("null")) return true;
    const char* begin = t_.data() + pos_;
    std::string num;
    // Gathers number characters loosely and leaves the syntax to strtod, which must consume them
    // all: "1-2" is gathered whole but rejected at the minus.
    while (pos_ < t_.size() && (std::isdigit(static_cast<unsigned char>(t_[pos_])) || t_[pos_] == '-' ||
                                t_[pos_] == '+' || t_[pos_] == '.' || t_[pos_] == 'e' || t_[pos_] == 'E')) {
      ++pos_;
    }
    if (t_.data() + pos_ == begin) return false;
    // strtod needs a terminated string, which a string_view does not promise.
    num.assign(begin, t_.data() + pos_);
    char* end = nullptr;
    v.type = Json::Type::kNumber;
    v.number = std::strtod(num.c_str(), &end);
    return end && *end == 0;
  }

  std::string_view t_;
  size_t pos_ = 0;
};

}  // namespace

bool parse_json(std::string_view text, Json& out, std::string& error) {
  // Clears earlier results; the parser appends to containers and leaves the type untouched for
  // null.
  out = Json{};
  return Parser(text).parse(out, error);
}

bool read_gzip_file(const std::string& path, std::string& out) {
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) return false;
  out.clear();
  char buf[1 << 16];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
  // gzread returns 0 at the end and a negative number on error. After an error, out keeps what was
  // read so far.
  bool ok = n == 0;
  gzclose(f);
  return ok;
}

}  // namespace kvn::test
