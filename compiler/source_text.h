// Where the compiler's source lines come from. The environment's text
// buffer and kvnc's file loader both sit behind SourceText, so the compiler
// never depends on the editor. Include files are opened through the same
// object because only the caller knows what "the current directory" means
// (drive C: of the virtual PC, or a host directory for kvnc).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvn {

class IncludeFile {
 public:
  virtual ~IncludeFile() = default;
  // Reads the next line into buf (at most max bytes, the line end included
  // when it fits, as a text-mode read of max bytes would). Returns the number
  // of bytes read; 0 means the file has ended.
  virtual size_t read_line(char* buf, size_t max) = 0;
};

class SourceText {
 public:
  virtual ~SourceText() = default;
  virtual int line_count() = 0;
  // Copies line n (1-based) into buf, at most max bytes; returns its length.
  virtual size_t fetch_line(int n, char* buf, size_t max) = 0;
  // Opens an include file by the name written in the source (case and blanks
  // kept). Returns nullptr when it cannot be opened. The default opens host
  // files relative to the process's working directory.
  virtual IncludeFile* open_include(const char* name);
  virtual void close_include(IncludeFile* file);
};

// A SourceText over a block of text held by the caller (lines end in LF,
// CR LF or the end of the block). Used by kvnc, tests, the fuzzer and the
// benchmark; it indexes the lines once and copies nothing.
class MemorySourceText : public SourceText {
 public:
  MemorySourceText() = default;
  MemorySourceText(const char* text, size_t size) { assign(text, size); }
  void assign(const char* text, size_t size);
  int line_count() override { return int(starts_count_); }
  size_t fetch_line(int n, char* buf, size_t max) override;

 private:
  const char* text_ = nullptr;
  size_t size_ = 0;
  // Offsets of line starts (one extra for the end); built once per text.
  std::vector<size_t> starts_;
  size_t starts_count_ = 0;
};

}  // namespace kvn
