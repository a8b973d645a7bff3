/*
 * Builds the two output forms of a compiled program: a stand-alone DOS executable and a chain
 * file. The executable is header, emulator code, emulator data, run-time and program code, in that
 * order; a chain file is a short parameter header and the code. executable_geometry computes the
 * places of the parts from the image sizes, and both the header fields and the padding of each
 * part come from it. Everything leaves through a ChunkWriter, so the same code serves any
 * destination, including the byte vectors at the end.
 */
#include "runtime/writer.h"

#include <cassert>

#include "runtime/runtime_image.h"

namespace kvn {

namespace {

// Low byte first, as the 8086 reads a word. The vector is not grown: at + 1 must already lie
// inside it.
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

// Rounds up to a multiple of 16: 33 gives 48, while 32 stays 32.
uint32_t paragraph_round(uint32_t n) { return (n + 15) & ~uint32_t(15); }

// Writes `size` bytes in pieces the DOS write call can take.
bool write_all(const ChunkWriter& out, const uint8_t* data, uint32_t size) {
  while (size > 0) {
    uint16_t n = size > kLargestChunk ? kLargestChunk : uint16_t(size);
    // The first refused piece ends the writing; what went out before it stays written.
    if (!out(data, n)) return false;
    data += n;
    size -= n;
  }
  return true;
}

bool write_code(const ProgramLayout& layout, std::span<const uint8_t> code, const ChunkWriter& out) {
  uint32_t bytes = uint32_t(layout.code_paragraphs) * 16;
  // The layout decides the length: code beyond it is not written, and code shorter than it fails
  // before any of it is read.
  if (code.size() < bytes) return false;
  return write_all(out, code.data(), bytes);
}

// What a compile gives always holds: the header and the reserved
// descriptors are counted in, the kept part lies inside the whole, and the
// entry and the DATA block lie inside the code.
[[maybe_unused]] bool layout_fits(const ProgramLayout& l) {
  bool data = l.kept_data_size >= data_header::kSize && l.kept_data_size <= l.data_size;
  bool strings = l.kept_string_slots >= 32 && l.kept_string_slots <= l.string_slots;
  bool code = l.code_paragraphs == 0 || (l.entry_paragraph < l.code_paragraphs && l.data_block_paragraph < l.code_paragraphs);
  return data && strings && code;
}

}  // namespace

// Offsets count from the start of the file, paragraphs from the start of the loaded image, which
// lacks the 32 header bytes. With 100 bytes of emulator code and 16 of data, emu is 112,
// runtime_offset 160 and runtime_paragraph 128 / 16 = 8.
ExecutableGeometry executable_geometry() {
  ExecutableGeometry g{};
  uint32_t emu = paragraph_round(uint32_t(emulator_code_image().size()));
  uint32_t data = paragraph_round(uint32_t(emulator_data_image().size()));
  uint32_t rt = paragraph_round(uint32_t(runtime_image().size()));
  g.emulator_code_offset = 32;
  g.emulator_data_offset = 32 + emu;
  g.runtime_offset = 32 + emu + data;
  g.code_offset = g.runtime_offset + rt;
  g.runtime_paragraph = uint16_t((emu + data) / 16);
  g.emulator_data_paragraph = uint16_t(emu / 16);
  g.runtime_paragraphs = uint16_t(rt / 16);
  return g;
}

std::vector<uint8_t> executable_header(uint32_t file_size) {
  ExecutableGeometry g = executable_geometry();
  std::vector<uint8_t> h(32, 0);
  h[0] = 'M';
  h[1] = 'Z';
  // Bytes used in the last 512-byte page, then the number of pages with a partial one counted:
  // 1200 bytes give 176 and 3. A size of 1024 gives 0 and 2, where 0 stands for a full last page.
  put16(h, 0x02, uint16_t(file_size % 512));
  put16(h, 0x04, uint16_t((file_size + 511) / 512));
  put16(h, 0x06, 0);
  // The header's size in paragraphs; it must agree with the 32 bytes allocated above and with the
  // 32 in executable_geometry.
  put16(h, 0x08, 2);
  put16(h, 0x0A, 0);
  put16(h, 0x0C, 0xFFFF);
  // Stack and code segment are both the run-time's, and execution begins at its offset 0.
  put16(h, 0x0E, g.runtime_paragraph);
  put16(h, 0x10, rt::kStartupStackPointer);
  put16(h, 0x12, 0);
  put16(h, 0x14, 0);
  put16(h, 0x16, g.runtime_paragraph);
  put16(h, 0x18, 0x001C);
  put16(h, 0x1A, 0);
  return h;
}

// Works on a copy of the image, fills it up to whole paragraphs and then sets the parameter block.
// The values shared with chain_header must be kept the same in both.
std::vector<uint8_t> filled_runtime(const ProgramLayout& l) {
  ExecutableGeometry g = executable_geometry();
  std::span<const uint8_t> image = runtime_image();
  std::vector<uint8_t> rt(image.begin(), image.end());
  rt.resize(size_t(g.runtime_paragraphs) * 16, 0);
  put16(rt, rt::kRuntimeParagraphs, g.runtime_paragraphs);
  put16(rt, rt::kSignature, rt::kSignatureValue);
  // Four bytes per descriptor, stored in 16 bits: 16383 slots, or 65532 bytes, are the most this
  // field can hold.
  put16(rt, rt::kStaticDescriptorBytes, uint16_t(l.string_slots * 4));
  put16(rt, rt::kDataSize, l.data_size);
  put16(rt, rt::kKeptDescriptorBytes, uint16_t(l.kept_string_slots * 4));
  put16(rt, rt::kKeptDataSize, l.kept_data_size);
  put16(rt, rt::kCodeParagraphs, l.code_paragraphs);
  put16(rt, rt::kEntryParagraph, l.entry_paragraph);
  put16(rt, rt::kDataBlockParagraph, l.data_block_paragraph);
  put16(rt, rt::kFileSlots, l.file_slots);
  for (uint16_t at = rt::kPsp; at < rt::kEmulatorEntry; ++at) rt[at] = 0;
  // The emulator's segments relative to the run-time's: the start-up adds
  // its own segment to them.
  put16(rt, rt::kEmulatorEntry, rt::kEmulatorEntryOffset);
  // Negative distances wrap in 16 bits. With the run-time at paragraph 8 this is 0xFFF8, and
  // adding the run-time's segment gives the start of the image, where the emulator's code lies.
  put16(rt, rt::kEmulatorEntry + 2, uint16_t(-int(g.runtime_paragraph)));
  put16(rt, rt::kEmulatorData, 0);
  put16(rt, rt::kEmulatorData + 2, uint16_t(g.emulator_data_paragraph - g.runtime_paragraph));
  rt[rt::kStandAlone] = 1;
  rt[rt::kChained] = 0;
  return rt;
}

std::vector<uint8_t> chain_header(const ProgramLayout& l) {
  // Word for word the parameter block from its signature to the file slots.
  constexpr uint16_t from = rt::kSignature;
  // Offsets in the block are taken relative to the signature, and the 2 makes room for the last
  // word, the file slots.
  std::vector<uint8_t> h(rt::kFileSlots + 2 - from, 0);
  put16(h, rt::kSignature - from, rt::kSignatureValue);
  put16(h, rt::kStaticDescriptorBytes - from, uint16_t(l.string_slots * 4));
  put16(h, rt::kDataSize - from, l.data_size);
  put16(h, rt::kKeptDescriptorBytes - from, uint16_t(l.kept_string_slots * 4));
  put16(h, rt::kKeptDataSize - from, l.kept_data_size);
  put16(h, rt::kCodeParagraphs - from, l.code_paragraphs);
  put16(h, rt::kEntryParagraph - from, l.entry_paragraph);
  put16(h, rt::kDataBlockParagraph - from, l.data_block_paragraph);
  put16(h, rt::kFileSlots - from, l.file_slots);
  return h;
}

// Returns 0 when everything was written and 1 on a failure, which can leave a partial file behind.
// The parts must go out in the order executable_geometry lays them out.
int write_executable(const ProgramLayout& layout, std::span<const uint8_t> code, const ChunkWriter& out) {
  // With NDEBUG the check disappears, which is why layout_fits is marked maybe_unused.
  assert(layout_fits(layout));
  ExecutableGeometry g = executable_geometry();
  // The size is known before the first byte, so the header is written once
  // and complete instead of being patched by a seek at the end.
  uint32_t file_size = g.code_offset + uint32_t(layout.code_paragraphs) * 16;
  std::vector<uint8_t> header = executable_header(file_size);
  if (!write_all(out, header.data(), uint32_t(header.size()))) return 1;
  // The size comes from the offsets, not from the image, so the zero padding up to the next part
  // is included.
  std::vector<uint8_t> emu(g.emulator_data_offset - g.emulator_code_offset, 0);
  std::copy(emulator_code_image().begin(), emulator_code_image().end(), emu.begin());
  if (!write_all(out, emu.data(), uint32_t(emu.size()))) return 1;
  std::vector<uint8_t> data(g.runtime_offset - g.emulator_data_offset, 0);
  std::copy(emulator_data_image().begin(), emulator_data_image().end(), data.begin());
  if (!write_all(out, data.data(), uint32_t(data.size()))) return 1;
  std::vector<uint8_t> rt = filled_runtime(layout);
  if (!write_all(out, rt.data(), uint32_t(rt.size()))) return 1;
  if (!write_code(layout, code, out)) return 1;
  return 0;
}

// Neither emulator nor run-time goes into a chain file; the header carries only the sizes and
// places that differ per program.
int write_chain_file(const ProgramLayout& layout, std::span<const uint8_t> code, const ChunkWriter& out) {
  assert(layout_fits(layout));
  std::vector<uint8_t> header = chain_header(layout);
  if (!write_all(out, header.data(), uint32_t(header.size()))) return 1;
  if (!write_code(layout, code, out)) return 1;
  return 0;
}

namespace {
// The writer refers to v, so v must outlive it. It never refuses a piece.
ChunkWriter append_to(std::vector<uint8_t>& v) {
  return [&v](const uint8_t* d, uint16_t n) {
    v.insert(v.end(), d, d + n);
    return true;
  };
}
}  // namespace

std::vector<uint8_t> executable_bytes(const ProgramLayout& layout, std::span<const uint8_t> code) {
  std::vector<uint8_t> v;
  // A failed write may have left the first parts in v; clearing it makes an empty result the sign
  // of failure.
  if (write_executable(layout, code, append_to(v)) != 0) v.clear();
  return v;
}

std::vector<uint8_t> chain_file_bytes(const ProgramLayout& layout, std::span<const uint8_t> code) {
  std::vector<uint8_t> v;
  if (write_chain_file(layout, code, append_to(v)) != 0) v.clear();
  return v;
}

}  // namespace kvn
