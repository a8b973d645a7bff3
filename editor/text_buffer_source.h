// The editor's program text as the compiler's source.
#pragma once
#include "compiler/source_text.h"
#include "editor/text_buffer.h"

namespace kvn {

class TextBufferSource : public SourceText {
 public:
  explicit TextBufferSource(TextBuffer& text) : text_(text) {}
  int line_count() override { return text_.text_line_count(); }
  size_t fetch_line(int n, char* buf, size_t max) override;

 private:
  TextBuffer& text_;
};

// Loads a host file into the text buffer the way the editor reads a file:
// CR LF, LF or CR end a line, Ctrl-Z ends the file, a 0 byte reads as a
// blank and a line is cut at the buffer's line limit (`cut_lines` counts
// them, `first_cut` is the first such line). Returns false with `why` set
// when the file cannot be read or does not fit.
bool load_text_file(TextBuffer& text, const char* path, const char*& why, int* cut_lines = nullptr,
                    int* first_cut = nullptr);

// The output file name of a written target: the extension (the part after
// the last dot that follows the last slash or backslash) replaced by ext.
std::string output_file_name(const std::string& source, const char* ext);

}  // namespace kvn
