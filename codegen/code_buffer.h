// The code buffer: generated code appended byte by byte into the virtual
// PC's memory through a far pointer. Every procedure starts on a paragraph
// and runs with its own code segment, so the offset of the pointer is the
// code offset inside the current procedure. Patches rewrite bytes in place
// at remembered far positions; no code ever moves.
#pragma once
#include <initializer_list>
#include <cstdint>

#include "pc/memory.h"

namespace kvn {

// A far position in the code buffer, kept normalised by the buffer itself
// only at procedure starts (inside a procedure the segment stays fixed and
// the offset counts code bytes).
struct CodePosition {
  uint16_t offset = 0;
  uint16_t segment = 0;

  uint32_t linear() const { return Memory::linear(segment, offset); }
  bool operator==(const CodePosition&) const = default;
};

class CodeBuffer {
 public:
  explicit CodeBuffer(Memory& memory) : memory_(memory) {}

  // Starts an empty buffer at the first paragraph at or above `start`
  // (a linear address); that paragraph becomes the code base. `limit` is the
  // first linear address the buffer may not write (the table top or the end
  // of the block). Clears the overflow flag.
  void reset(uint32_t start, uint32_t limit);
  // The compiler's tables grow down towards the code; it moves the limit.
  void set_limit(uint32_t limit) { limit_ = limit; }
  uint32_t limit() const { return limit_; }

  void emit_byte(uint8_t b);
  void emit_word(uint16_t w);
  void emit_bytes(const uint8_t* bytes, uint32_t n);

  // Rounds the pointer up to the next paragraph (unchanged when aligned)
  // and renormalises it to offset 0 of that paragraph.
  void align_code();

  CodePosition position() const { return pos_; }
  uint16_t offset() const { return pos_.offset; }
  uint32_t linear() const { return pos_.linear(); }
  // Paragraph of the code base, and the current procedure's paragraph
  // offset from it.
  uint16_t code_base() const { return base_; }
  uint16_t segment_offset() const { return uint16_t(pos_.segment - base_); }
  // Bytes written since the code base (the end of code for the guard test).
  uint32_t size() const { return linear() - (uint32_t(base_) << 4); }

  // Temporarily emit somewhere else (patching): the pointer moves to `site`
  // until `restore` puts the saved position back.
  CodePosition seek(CodePosition site) {
    CodePosition saved = pos_;
    pos_ = site;
    return saved;
  }
  void restore(CodePosition saved) { pos_ = saved; }
  // A remembered linear site as a position in the current procedure's
  // segment (patches never leave the procedure they belong to).
  CodePosition at_linear(uint32_t a) const {
    return CodePosition{uint16_t(a - (uint32_t(pos_.segment) << 4)), pos_.segment};
  }

  void patch_byte(CodePosition site, uint8_t b);
  void patch_word(CodePosition site, uint16_t w);
  // Whether the code at `site` is `bytes`, or the buffer overflowed (and
  // dropped them): what a patch checks before it writes over a placeholder.
  bool holds(CodePosition site, std::initializer_list<uint8_t> bytes) const;
  uint8_t byte_at(CodePosition site) const { return memory_.read8(site.linear()); }
  uint16_t word_at(CodePosition site) const {
    return uint16_t(memory_.read8(site.linear()) | memory_.read8(site.linear() + 1) << 8);
  }

  // True once a byte could not be written because the buffer reached its
  // limit; the compiler turns it into error 4 (memory buffer overflow).
  bool overflowed() const { return overflowed_; }
  void clear_overflow() { overflowed_ = false; }

  Memory& memory() { return memory_; }
  const Memory& memory() const { return memory_; }

 private:
  void put(uint8_t b);

  Memory& memory_;
  CodePosition pos_;
  uint16_t base_ = 0;
  uint32_t limit_ = 0;
  bool overflowed_ = false;
};

}  // namespace kvn
