#include "codegen/code_buffer.h"

namespace kvn {

void CodeBuffer::reset(uint32_t start, uint32_t limit) {
  uint32_t para = (start + 15) >> 4;
  base_ = uint16_t(para);
  pos_ = CodePosition{0, base_};
  limit_ = limit;
  overflowed_ = false;
}

// Writing past the limit would run into the compiler's tables or out of
// the memory block; the byte is dropped instead and the overflow noted, and
// the offset still advances so that code lengths stay what they would be.
void CodeBuffer::put(uint8_t b) {
  uint32_t a = pos_.linear();
  if (a >= limit_ || a < (uint32_t(base_) << 4))
    overflowed_ = true;
  else
    memory_.write8(a, b);
  pos_.offset = uint16_t(pos_.offset + 1);
}

void CodeBuffer::emit_byte(uint8_t b) { put(b); }

void CodeBuffer::emit_word(uint16_t w) {
  put(uint8_t(w));
  put(uint8_t(w >> 8));
}

void CodeBuffer::emit_bytes(const uint8_t* bytes, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) put(bytes[i]);
}

// The bytes skipped are zeroed: the buffer shares memory with saved
// windows, and what they left there would otherwise go into every
// executable written, which would then differ from run to run.
void CodeBuffer::align_code() {
  while ((pos_.linear() & 15) != 0) put(0);
  pos_ = CodePosition{0, uint16_t(pos_.linear() >> 4)};
}

void CodeBuffer::patch_byte(CodePosition site, uint8_t b) {
  CodePosition saved = seek(site);
  put(b);
  restore(saved);
}

bool CodeBuffer::holds(CodePosition site, std::initializer_list<uint8_t> bytes) const {
  if (overflowed_) return true;
  uint32_t a = site.linear();
  for (uint8_t b : bytes)
    if (memory_.read8(a++) != b) return false;
  return true;
}

void CodeBuffer::patch_word(CodePosition site, uint16_t w) {
  CodePosition saved = seek(site);
  emit_word(w);
  restore(saved);
}

}  // namespace kvn
