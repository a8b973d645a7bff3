// Runs hand-written "generated code" (NASM with tests/asm/gen.inc) as an
// executable made by the writer: on the virtual PC in this process, and
// under DOSBox when it is installed, so both screens can be compared.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "compiler/write_output.h"
#include "pc/console/headless_front_end.h"
#include "pc/console/key_script.h"
#include "pc/console/screen_dump.h"
#include "pc/machine.h"
#include "runtime/writer.h"
#include "tests/support/harness.h"

namespace kvn::test {

// Assembles a program written with gen.inc; empty (and the message printed)
// when NASM refuses it.
inline std::vector<uint8_t> assemble_program(const std::string& source) {
  TempDir dir;
  // Built piece by piece: one long chain of + trips a false warning of GCC.
  std::string text = "%include \"gen.inc\"\n";
  text += source;
  text += "\nCODE_END\n";
  write_file(dir.path / "p.asm", text);
  std::string cmd = "nasm -f bin -I '" KVN_SOURCE_DIR "/tests/asm/' -o '";
  cmd += (dir.path / "p.bin").string();
  cmd += "' '";
  cmd += (dir.path / "p.asm").string();
  cmd += "' 2>'";
  cmd += (dir.path / "err").string();
  cmd += "'";
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "nasm: %s\n", read_file(dir.path / "err").c_str());
    return {};
  }
  std::string bin = read_file(dir.path / "p.bin");
  return {bin.begin(), bin.end()};
}

// The layout of such a program: main at paragraph 0, the DATA block in the
// last paragraph, `statics` string descriptors from 32 on, `data_bytes` of
// static variables behind the header.
inline ProgramLayout layout_for(const std::vector<uint8_t>& code, uint16_t statics = 16, uint16_t data_bytes = 64) {
  ProgramLayout l;
  l.code_paragraphs = uint16_t(code.size() / 16);
  l.entry_paragraph = 0;
  l.data_block_paragraph = uint16_t(l.code_paragraphs - 1);
  l.data_size = uint16_t(212 + data_bytes);
  l.kept_data_size = 212;
  l.string_slots = uint16_t(32 + statics);
  l.kept_string_slots = 32;
  return l;
}

// Writes the program as PROG.EXE in `dir`.
inline std::filesystem::path write_program(const TempDir& dir, const std::vector<uint8_t>& code,
                                           const ProgramLayout& layout) {
  std::filesystem::path exe = dir.path / "PROG.EXE";
  write_file(exe, executable_bytes(layout, code));
  return exe;
}

}  // namespace kvn::test
