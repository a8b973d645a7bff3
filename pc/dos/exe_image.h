// The layout of a DOS executable file: an "MZ" header with relocations or a
// flat .COM image. Parsing is separate from loading so that every way a file
// can be bad is decided before memory is touched.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pc/dos/dos_error.h"

namespace kvn {

struct ExeImage {
  bool mz = false;
  uint32_t image_offset = 0;  // where the load module starts in the file
  uint32_t image_size = 0;    // bytes of the load module
  uint16_t min_alloc = 0, max_alloc = 0;  // extra paragraphs beyond the image
  uint16_t ss = 0, sp = 0, cs = 0, ip = 0;  // relative to the load segment
  struct Fixup { uint16_t offset, segment; };
  std::vector<Fixup> fixups;
};

// Largest .COM image: 64 KiB less the PSP and a word of stack.
constexpr uint32_t kMaxComSize = 0xFF00;

// `com_allowed`: a file without the MZ signature may be loaded as .COM
// (the caller decides from the extension). On failure `why` is one line.
DosError parse_executable(const std::vector<uint8_t>& file, bool com_allowed, ExeImage& out,
                          std::string& why);

}  // namespace kvn
