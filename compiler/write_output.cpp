/*
 * Turns a finished compile into a program image and hands it to the EXE or chain writer. The
 * compile results give the layout, the code bytes are copied out of the virtual PC's memory, and
 * the writer passes its output in chunks to a callback. For a host file, that callback is a plain
 * fwrite.
 */
#include "compiler/write_output.h"

#include <cstdio>
#include <memory>

#include "compiler/compiler.h"
#include "runtime/runtime_image.h"

namespace kvn {

ProgramLayout program_layout(const CompileResults& r) {
  ProgramLayout l;
  l.code_paragraphs = r.code_end_segment;
  l.entry_paragraph = r.main_segment;
  l.data_block_paragraph = r.data_pool_segment;
  l.data_size = r.data_size;
  l.kept_data_size = r.common_data_end;
  l.string_slots = r.string_slots;
  l.kept_string_slots = r.common_string_slots;
  l.file_slots = rt::kFileSlotCount;
  return l;
}

int write_compiled_program(Compiler& compiler, OutputTarget target, const ChunkWriter& out) {
  ProgramLayout layout = program_layout(compiler.results);
  uint32_t bytes = uint32_t(layout.code_paragraphs) * 16;
  // The code base is a segment, so shifting it by 4 gives the linear address; a paragraph is 16
  // bytes.
  uint32_t base = uint32_t(compiler.code.code_base()) << 4;
  std::vector<uint8_t> code(bytes);
  for (uint32_t i = 0; i < bytes; ++i) code[i] = compiler.memory.read8(base + i);
  if (target == OutputTarget::Chain) return write_chain_file(layout, code, out);
  return write_executable(layout, code, out);
}

bool write_output_file(const std::string& path, Compiler& compiler, OutputTarget target, std::string& message) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!f) {
    message = "  Unable to open the output file [" + path + "]";
    return false;
  }
  std::FILE* fp = f.get();
  int r = write_compiled_program(compiler, target, [fp](const uint8_t* d, uint16_t n) {
    return std::fwrite(d, 1, n, fp) == n;
  });
  // Buffered bytes may reach the disk as late as the close, so its result counts too. Releasing
  // the pointer first prevents a second close.
  bool closed = std::fclose(f.release()) == 0;
  if (r != 0 || !closed) {
    message = "  Disk full writing file [" + path + "]";
    return false;
  }
  return true;
}

}  // namespace kvn
