/*
 * Walks the script text once from left to right and appends one BIOS key word per key, scan code
 * in the high byte and character in the low byte. At each position a doubled brace is tried first,
 * then a name in braces, then a single UTF-8 character. The first error ends the walk, and a
 * result with an error carries no keys.
 */
#include "pc/console/key_script.h"

#include <array>
#include <cstdint>
#include <optional>

namespace kvn {
namespace {

struct NamedKey {
  std::string_view name;
  KeyWord word;
};

constexpr NamedKey kNamed[] = {
    {"Enter", 0x1C0D}, {"Esc", 0x011B},  {"Tab", 0x0F09},  {"Bksp", 0x0E08},
    {"Up", 0x4800},    {"Down", 0x5000}, {"Left", 0x4B00}, {"Right", 0x4D00},
    {"Home", 0x4700},  {"End", 0x4F00},  {"PgUp", 0x4900}, {"PgDn", 0x5100},
    {"Ins", 0x5200},   {"Del", 0x5300},  {"F1", 0x3B00},   {"F2", 0x3C00},
    {"F3", 0x3D00},    {"F4", 0x3E00},   {"F5", 0x3F00},   {"F6", 0x4000},
    {"F7", 0x4100},    {"F8", 0x4200},   {"F9", 0x4300},   {"F10", 0x4400},
};

// Scan codes of the letter keys, A to Z.
constexpr std::array<uint8_t, 26> kLetterScan = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

bool is_letter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// Valid only after is_letter: setting bit 0x20 folds upper case onto lower, so 'A' (0x41) and 'a'
// (0x61) both give 0.
int letter_index(char32_t c) { return int((c | 0x20) - 'a'); }

// The scan code dosbox-run gives a plain character: letters, digits, blank
// and carriage return have theirs, everything else 0.
uint8_t plain_scan(char32_t c) {
  if (is_letter(c)) return kLetterScan[letter_index(c)];
  if (c == ' ') return 0x39;
  if (c == '\r') return 0x1C;
  // Scan codes follow the key row, where 0 comes after 9: '1' is 0x02, '9' is 0x0A and '0' is
  // 0x0B.
  if (c >= '1' && c <= '9') return uint8_t(0x02 + (c - '1'));
  if (c == '0') return 0x0B;
  return 0;
}

std::optional<KeyWord> named_key(std::string_view name) {
  for (const NamedKey& k : kNamed)
    if (k.name == name) return k.word;
  // Ctrl-x and Alt-x take the letter in either case; anything else after
  // the dash (including letters outside A-Z) is no key.
  if (name.size() == 6 && name.substr(0, 5) == "Ctrl-" && is_letter(uint8_t(name[5]))) {
    int i = letter_index(uint8_t(name[5]));
    // The low byte is the control character, 1 for A to 26 for Z: Ctrl-C has index 2 and gives
    // 0x2E03. Alt keys below have a low byte of 0, so Alt-A is 0x1E00.
    return KeyWord(kLetterScan[i] << 8 | (i + 1));
  }
  if (name.size() == 5 && name.substr(0, 4) == "Alt-" && is_letter(uint8_t(name[4])))
    return KeyWord(kLetterScan[letter_index(uint8_t(name[4]))] << 8);
  return std::nullopt;
}

// Reads one UTF-8 character at TEXT[I], advancing I; nullopt when the bytes
// are not UTF-8.
std::optional<char32_t> next_char(std::string_view text, size_t& i) {
  uint8_t b = uint8_t(text[i]);
  // The lead byte's high bits tell how many continuation bytes follow; -1 marks a byte that cannot
  // start a character, such as 0x80.
  int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
  if (extra < 0) return std::nullopt;
  char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
  for (int k = 1; k <= extra; ++k) {
    if (i + k >= text.size()) return std::nullopt;
    uint8_t t = uint8_t(text[i + k]);
    if ((t & 0xC0) != 0x80) return std::nullopt;
    c = c << 6 | (t & 0x3F);
  }
  // The smallest code point for each length rejects overlong forms: C0 80 would decode to 0, below
  // 0x80. Surrogates and values above 0x10FFFF fail too.
  constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  i += extra + 1;
  return c;
}

}  // namespace

KeyScript parse_key_script(std::string_view text) {
  KeyScript r;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    // Must come before the name test, or "{{" would be read as the start of a name. A single '}'
    // falls through and is taken as a plain character.
    if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
      r.keys.push_back(KeyWord(uint8_t(c)));
      i += 2;
      continue;
    }
    if (c == '{') {
      size_t close = text.find('}', i + 1);
      if (close == std::string_view::npos) {
        r.error = "{ without } in the keys";
        break;
      }
      std::string_view name = text.substr(i + 1, close - i - 1);
      std::optional<KeyWord> key = named_key(name);
      if (!key) {
        r.error = "unknown key name {" + std::string(name) + "}";
        break;
      }
      r.keys.push_back(*key);
      i = close + 1;
      continue;
    }
    size_t start = i;
    std::optional<char32_t> ch = next_char(text, i);
    if (!ch) {
      r.error = "the keys are not valid UTF-8";
      break;
    }
    if (*ch > 255) {
      r.error = "character '" + std::string(text.substr(start, i - start)) + "' is outside one byte";
      break;
    }
    // The code point itself is the low byte, with no code page conversion: 'a' gives 0x1E61, and
    // U+00E9 gives 0x00E9.
    r.keys.push_back(KeyWord(plain_scan(*ch) << 8 | *ch));
  }
  // Tested only when parsing succeeded, so an earlier error message is not replaced.
  if (r.ok() && r.keys.size() > kMaxScriptKeys) r.error = "at most 4096 keys";
  if (!r.ok()) r.keys.clear();
  return r;
}

}  // namespace kvn
