#include "compiler/source_text.h"

#include <cstdio>
#include <cstring>

#include "pc/host_file.h"

namespace kvn {

namespace {

class HostIncludeFile : public IncludeFile {
 public:
  explicit HostIncludeFile(std::FILE* f) : f_(f) {}
  ~HostIncludeFile() override { std::fclose(f_); }
  size_t read_line(char* buf, size_t max) override {
    // A line of more than max bytes continues as the next line, exactly as a
    // bounded text-mode read would split it.
    size_t n = 0;
    while (n < max) {
      int c = std::getc(f_);
      if (c == EOF) break;
      buf[n++] = char(c);
      if (c == '\n') break;
    }
    return n;
  }

 private:
  std::FILE* f_;
};

}  // namespace

IncludeFile* SourceText::open_include(const char* name) {
  // Only a regular file: a directory has no lines, a fifo would block and a
  // device may never end.
  const char* why = nullptr;
  std::FILE* f = open_regular_file(name, why);
  if (!f) return nullptr;
  return new HostIncludeFile(f);
}

void SourceText::close_include(IncludeFile* file) { delete file; }

void MemorySourceText::assign(const char* text, size_t size) {
  text_ = text;
  size_ = size;
  starts_.clear();
  size_t i = 0;
  while (i < size) {
    starts_.push_back(i);
    const void* nl = std::memchr(text + i, '\n', size - i);
    if (!nl) {
      i = size;
      break;
    }
    i = size_t(static_cast<const char*>(nl) - text) + 1;
  }
  starts_count_ = starts_.size();
  starts_.push_back(size);
}

size_t MemorySourceText::fetch_line(int n, char* buf, size_t max) {
  if (n < 1 || size_t(n) > starts_count_) return 0;
  size_t b = starts_[size_t(n) - 1], e = starts_[size_t(n)];
  if (e > b && text_[e - 1] == '\n') --e;
  if (e > b && text_[e - 1] == '\r') --e;
  size_t len = e - b < max ? e - b : max;
  std::memcpy(buf, text_ + b, len);
  return len;
}

}  // namespace kvn
