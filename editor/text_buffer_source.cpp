#include "editor/text_buffer_source.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "pc/host_file.h"

namespace kvn {

size_t TextBufferSource::fetch_line(int n, char* buf, size_t max) {
  if (text_.text_goto_line(n) < 0 || text_.text_at_end()) return 0;
  // text_read_line always writes a terminator, so read into a scratch line
  // one byte longer than any text-buffer line and copy what fits.
  char line[TextBuffer::kMaxLine + 1];
  int len = text_.text_read_line(line, TextBuffer::kMaxLine);
  if (len > TextBuffer::kMaxLine) len = TextBuffer::kMaxLine;
  size_t n_copy = size_t(len) < max ? size_t(len) : max;
  std::memcpy(buf, line, n_copy);
  return n_copy;
}

bool load_text_file(TextBuffer& text, const char* path, const char*& why, int* cut_lines, int* first_cut) {
  std::FILE* f = open_regular_file(path, why);
  if (!f) return false;
  text.text_clear();
  char ln[TextBuffer::kMaxLine + 1];
  int len = 0, full = 0, line = 0, cuts = 0;
  bool any = false, last_cr = false, ok = true;
  auto finish = [&]() {
    ++line;
    if (full > TextBuffer::kMaxLine) {
      if (cuts++ == 0 && first_cut) *first_cut = line;
    }
    if (!text.text_room(len + 1)) return false;
    text.text_insert_line(ln, len);
    text.text_next_line();
    len = full = 0;
    any = false;
    return true;
  };
  int c;
  while (ok && (c = std::getc(f)) != EOF) {
    if (c == 26) break;
    if (c == 10 && last_cr) {
      last_cr = false;
      continue;
    }
    last_cr = c == 13;
    if (c == 13 || c == 10) {
      ok = finish();
      continue;
    }
    if (c == 0) c = ' ';
    any = true;
    if (len < TextBuffer::kMaxLine) ln[len++] = char(c);
    ++full;
  }
  if (ok && any) ok = finish();
  // A directory opens on some systems and then reads as nothing; an empty
  // source compiled from it would be reported as a success.
  bool read_failed = std::ferror(f) != 0;
  std::fclose(f);
  if (cut_lines) *cut_lines = cuts;
  if (read_failed) {
    why = "cannot read the file";
    return false;
  }
  if (!ok) {
    why = "the text does not fit in the text buffer (65,520 bytes)";
    return false;
  }
  text.text_goto_line(1);
  return true;
}

std::string output_file_name(const std::string& source, const char* ext) {
  std::string name = source;
  size_t slash = name.find_last_of("/\\");
  size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
  return name + "." + ext;
}

}  // namespace kvn
