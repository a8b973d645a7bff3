/*
 * Delivers the source one cleaned line at a time, from the innermost open include file or, when
 * none is open, from the text buffer by line number. reset() must come first, as it fetches the
 * line count that ends the reading. An include pushed between two reads supplies the next line,
 * and the buffer's line counter stands still until the include is used up.
 */
#include "compiler/source_reader.h"

#include <cstring>

namespace kvn {

void SourceReader::reset() {
  close_all();
  line_counter_ = 1;
  total_lines_ = text_->line_count();
  line_from_include_ = false;
  norm_len_ = 0;
  norm_[0] = 0;
}

void SourceReader::close_all() {
  while (depth_ > 0) {
    --depth_;
    text_->close_include(includes_[depth_]);
    includes_[depth_] = nullptr;
  }
}

bool SourceReader::push_include(const char* name) {
  // A full stack gives the same false as a file that cannot be opened.
  if (depth_ >= kMaxIncludeDepth) return false;
  IncludeFile* f = text_->open_include(name);
  if (!f) return false;
  includes_[depth_++] = f;
  return true;
}

bool SourceReader::read_line() {
  if (depth_ > 0) {
    size_t n = includes_[depth_ - 1]->read_line(raw_, kMaxLine);
    line_from_include_ = true;
    // A blank line in the file still delivers its newline, so 0 means the end.
    if (n == 0) {
      // The end of an include file is itself a line, an empty one, so the
      // including file resumes on a fresh statement.
      --depth_;
      text_->close_include(includes_[depth_]);
      includes_[depth_] = nullptr;
      norm_len_ = 0;
      norm_[0] = 0;
      return true;
    }
    normalise(raw_, int(n));
    return true;
  }
  if (line_counter_ > total_lines_) return false;
  size_t n = text_->fetch_line(line_counter_, raw_, kMaxLine);
  ++line_counter_;
  line_from_include_ = false;
  normalise(raw_, int(n));
  return true;
}

void SourceReader::set_text(const char* s) {
  size_t n = std::strlen(s);
  if (n > size_t(kMaxLine)) n = kMaxLine;
  std::memcpy(norm_, s, n);
  norm_len_ = int(n);
  norm_[n] = 0;
}

// Output grows by at most one closing quote, so 600 bytes need 602 with the zero, within the 604
// of norm_.
void SourceReader::normalise(const char* raw, int n) {
  int o = 0;
  int i = 0;
  while (i < n) {
    unsigned char c = uint8_t(raw[i++]);
    if (c == '"') {
      norm_[o++] = '"';
      for (;;) {
        // For example, print "a becomes PRINT "a".
        if (i >= n || uint8_t(raw[i]) < 32) {
          // An unterminated string is closed here and the line ends with it.
          norm_[o++] = '"';
          norm_len_ = o;
          norm_[o] = 0;
          return;
        }
        char d = raw[i++];
        norm_[o++] = d;
        if (d == '"') break;
      }
      continue;
    }
    if (c == '\n') break;
    if (c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r') {
      norm_[o++] = ' ';
    } else if (c >= 'a' && c <= 'z') {
      norm_[o++] = char(c - 32);
    } else if (c > ' ' && c < 127) {
      norm_[o++] = char(c);
    }
  }
  norm_len_ = o;
  norm_[o] = 0;
}

}  // namespace kvn
