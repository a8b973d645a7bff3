// The source reader: one normalised line at a time from the text buffer or
// from an $INCLUDE file. Normalising (upper case outside strings, white space
// to blanks, strings closed at a control character) happens here once, so the
// lexer only ever looks at clean text.
#pragma once
#include <cstdint>

#include "compiler/source_text.h"

namespace kvn {

class SourceReader {
 public:
  static constexpr int kMaxLine = 600;
  static constexpr int kMaxIncludeDepth = 10;
  static constexpr int kIncludeNameMax = 69;

  explicit SourceReader(SourceText& text) : text_(&text) {}
  ~SourceReader() { close_all(); }
  SourceReader(const SourceReader&) = delete;
  SourceReader& operator=(const SourceReader&) = delete;

  void reset();            // line counter 1, no include open, empty line
  void close_all();

  // Reads and normalises the next line; false at the end of the source.
  bool read_line();

  // The normalised statement text, zero-terminated.
  const char* text() const { return norm_; }
  char* mutable_text() { return norm_; }
  int length() const { return norm_len_; }
  void truncate(int at) {
    if (at < norm_len_) { norm_len_ = at < 0 ? 0 : at; norm_[norm_len_] = 0; }
  }
  // Puts a text of the caller's own (the debugger's typed name) in place of
  // the line.
  void set_text(const char* s);

  // Number of the next text-buffer line to read (1-based).
  int line_counter() const { return line_counter_; }
  int total_lines() const { return total_lines_; }
  // True while the current line came from an include file.
  bool from_include() const { return line_from_include_; }
  int include_depth() const { return depth_; }
  // Returns false when the file cannot be opened.
  bool push_include(const char* name);

 private:
  void normalise(const char* raw, int n);

  SourceText* text_;
  int line_counter_ = 1;
  int total_lines_ = 0;
  int depth_ = 0;
  bool line_from_include_ = false;
  IncludeFile* includes_[kMaxIncludeDepth] = {};
  char raw_[kMaxLine + 2] = {};
  char norm_[kMaxLine + 4] = {};
  int norm_len_ = 0;
};

}  // namespace kvn
