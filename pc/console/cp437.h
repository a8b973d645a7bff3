// Code page 437, the PC's character set, as Unicode. Character 0 is U+0000
// and 255 is U+00A0, as dosbox-run prints them.
#pragma once
#include <cstdint>
#include <string_view>

namespace kvn {

char32_t cp437_to_unicode(uint8_t c);
// The UTF-8 bytes of the character (one to three bytes, no terminator).
std::string_view cp437_to_utf8(uint8_t c);
// The code page 437 byte for a Unicode character, or -1 when it has none.
// ASCII maps to itself (control characters included).
int unicode_to_cp437(char32_t u);

}  // namespace kvn
