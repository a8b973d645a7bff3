// A compiler over a text held in the test, with a work area of its own in
// a fresh virtual PC memory.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "compiler/compiler.h"

namespace kvn {

struct CompileFixture {
  static constexpr uint32_t kWorkStart = 0x20000;

  explicit CompileFixture(const std::string& text, CompileOptions o = {}, uint32_t work_size = 0x40000)
      : source_text(text), src(source_text.data(), source_text.size()), compiler(memory, src) {
    compiler.set_menu_options(o);
    compiler.set_work_area(kWorkStart, work_size);
  }

  int compile() { return compiler.compile(); }

  // Every byte from the code base to the current code position.
  std::vector<uint8_t> code() const {
    std::vector<uint8_t> out;
    uint32_t base = uint32_t(compiler.code.code_base()) << 4;
    for (uint32_t a = base; a < compiler.code.linear(); ++a) out.push_back(memory.read8(a));
    return out;
  }
  // The main program's bytes from `from` (an offset into it) for n bytes.
  std::vector<uint8_t> main_bytes(uint32_t from, uint32_t n) const {
    std::vector<uint8_t> out;
    uint32_t base = (uint32_t(compiler.code.code_base()) + compiler.results.main_segment) << 4;
    for (uint32_t i = 0; i < n; ++i) out.push_back(memory.read8(base + from + i));
    return out;
  }

  std::string source_text;
  Memory memory;
  MemorySourceText src;
  Compiler compiler;
};

// Offset of the first statement's code in a main program without options:
// the head and prologue (23 bytes), B8 00 00 and the service-47 call.
constexpr uint32_t kMainBody = 23 + 3 + 7;

}  // namespace kvn
