/*
 * Turns the bytes of a program file into an ExeImage, or into one line of text saying why it
 * cannot. The header path checks sizes first, then relocations, then the entry point, because each
 * step indexes or compares with values the earlier ones have bounded. The image itself is not
 * copied, only located by offset and size. A failure can leave `out` partly filled, so it is
 * usable only after kNone.
 */
#include "pc/dos/exe_image.h"

namespace kvn {

namespace {

// Low byte first. There is no bounds check: the caller must already know that at + 1 lies inside
// the file.
uint16_t word_at(const std::vector<uint8_t>& f, uint32_t at) {
  return uint16_t(f[at] | f[at + 1] << 8);
}

DosError bad(std::string& why, std::string text) {
  why = std::move(text);
  return DosError::kBadFormat;
}

}  // namespace

DosError parse_executable(const std::vector<uint8_t>& file, bool com_allowed, ExeImage& out,
                          std::string& why) {
  out = ExeImage{};
  bool mz = file.size() >= 2 && ((file[0] == 'M' && file[1] == 'Z') || (file[0] == 'Z' && file[1] == 'M'));
  if (!mz) {
    if (!com_allowed) return bad(why, "not an executable (no MZ header)");
    if (file.empty()) return bad(why, "empty file, not an executable");
    if (file.size() > kMaxComSize) return bad(why, "too large for a .COM program");
    out.image_size = uint32_t(file.size());
    // A .COM image starts at 100h, just after the 256-byte PSP in the same segment.
    out.ip = 0x100;
    out.sp = 0xFFFE;
    return DosError::kNone;
  }
  out.mz = true;
  if (file.size() < 0x1C) return bad(why, "truncated executable header");
  uint16_t last_page = word_at(file, 2), pages = word_at(file, 4);
  uint16_t relocs = word_at(file, 6), header_paras = word_at(file, 8);
  out.min_alloc = word_at(file, 0x0A);
  out.max_alloc = word_at(file, 0x0C);
  out.ss = word_at(file, 0x0E);
  out.sp = word_at(file, 0x10);
  out.ip = word_at(file, 0x14);
  out.cs = word_at(file, 0x16);
  uint16_t reloc_at = word_at(file, 0x18);
  if (pages == 0 || last_page >= 512) return bad(why, "corrupt executable header (page count)");
  // The last page may be partly used, and 0 means it is full: 3 pages with last_page 100 give 1536
  // - 412 = 1124 bytes.
  uint32_t total = uint32_t(pages) * 512 - (last_page ? 512 - last_page : 0);
  uint32_t header = uint32_t(header_paras) * 16;
  if (header < 0x1C || header > total) return bad(why, "corrupt executable header (header size)");
  // A longer file passes, and its bytes after `total` stay out of the image.
  if (total > file.size())
    return bad(why, "truncated executable (header says " + std::to_string(total) +
                        " bytes, file has " + std::to_string(file.size()) + ")");
  out.image_offset = header;
  out.image_size = total - header;
  if (out.image_size > 0xA0000) return bad(why, "executable image larger than memory");
  uint32_t table_end = uint32_t(reloc_at) + uint32_t(relocs) * 4;
  if (relocs && (reloc_at < 0x1C || table_end > file.size()))
    return bad(why, "corrupt executable header (relocation table outside the file)");
  out.fixups.reserve(relocs);
  for (uint32_t i = 0; i < relocs; ++i) {
    ExeImage::Fixup f{word_at(file, reloc_at + i * 4), word_at(file, reloc_at + i * 4 + 2)};
    // A fix-up must patch a word of the image, never memory beyond it.
    uint32_t at = uint32_t(f.segment) * 16 + f.offset;
    // Both bytes of the word must fit. The sum is 32-bit, so a high segment cannot wrap round to a
    // low address.
    if (at + 2 > out.image_size)
      return bad(why, "corrupt executable (relocation outside the program image)");
    out.fixups.push_back(f);
  }
  uint32_t entry = uint32_t(out.cs) * 16 + out.ip;
  if (entry >= out.image_size && out.image_size > 0)
    return bad(why, "corrupt executable header (entry point outside the program image)");
  if (out.image_size == 0) return bad(why, "corrupt executable (no program image)");
  return DosError::kNone;
}

}  // namespace kvn
