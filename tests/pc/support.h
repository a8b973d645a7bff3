// Shared pieces of the machine's tests: temporary folders, NASM snippets,
// and code placed straight into a machine without DOS's loader.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "tests/support/harness.h"

namespace kvn::test {

// Assembles 8086 code (org 100h unless the text says otherwise) with NASM.
inline std::vector<uint8_t> assemble(const std::string& source) {
  TempDir dir;
  write_file(dir.path / "t.asm", "cpu 8086\norg 100h\n" + source + "\n");
  std::string cmd = "nasm -f bin -o '" + (dir.path / "t.bin").string() + "' '" +
                    (dir.path / "t.asm").string() + "' 2>'" + (dir.path / "err").string() + "'";
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "nasm: %s\n", read_file(dir.path / "err").c_str());
    return {};
  }
  std::string bin = read_file(dir.path / "t.bin");
  return {bin.begin(), bin.end()};
}

// Code at 2000:0100 with a stack below 2000:FFFE, as a .COM would have it
// but without a PSP or DOS: for the machine's own mechanisms.
constexpr uint16_t kCodeSeg = 0x2000;

inline void place(Machine& m, const std::vector<uint8_t>& code) {
  m.memory().write_block(Memory::linear(kCodeSeg, 0x100), code.data(), uint32_t(code.size()));
  Cpu& c = m.cpu();
  for (SegReg s : {ES, CS, SS, DS}) c.set_sreg(s, kCodeSeg);
  c.set_ip(0x100);
  c.set_reg(SP, 0xFFFE);
  c.set_flags(0x0202);
}

inline uint16_t word_at(Machine& m, uint16_t off) { return m.memory().read16(kCodeSeg, off); }

}  // namespace kvn::test
