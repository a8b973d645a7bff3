// A code buffer in a Memory of its own, and helpers to compare what was
// emitted with the bytes a construct must produce.
#pragma once
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "codegen/code_buffer.h"
#include "pc/memory.h"

namespace kvn::test {

// "B8 01 00" -> bytes.
inline std::vector<uint8_t> hex(const std::string& text) {
  std::vector<uint8_t> out;
  std::istringstream in(text);
  std::string b;
  while (in >> b) out.push_back(uint8_t(std::stoul(b, nullptr, 16)));
  return out;
}

inline std::string to_hex(const std::vector<uint8_t>& bytes) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  for (uint8_t b : bytes) {
    if (!s.empty()) s += ' ';
    s += d[b >> 4];
    s += d[b & 15];
  }
  return s;
}

struct CodeFixture {
  static constexpr uint32_t kStart = 0x20000;
  Memory memory;
  CodeBuffer code{memory};

  CodeFixture() { code.reset(kStart, kStart + 0x30000); }

  // Bytes from `from` (linear) to the current position.
  std::vector<uint8_t> bytes_from(uint32_t from) const {
    std::vector<uint8_t> out;
    for (uint32_t a = from; a < code.linear(); ++a) out.push_back(memory.read8(a));
    return out;
  }
  std::string emitted_from(uint32_t from) const { return to_hex(bytes_from(from)); }
  std::string emitted() const { return emitted_from(kStart); }
};

}  // namespace kvn::test
