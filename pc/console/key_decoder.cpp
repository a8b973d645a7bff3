#include "pc/console/key_decoder.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "pc/console/cp437.h"

namespace kvn {
namespace {

constexpr char kEsc = 0x1B;

enum Mod { kShift = 1, kAlt = 2, kCtrl = 4 };

// Scan codes of the keys that give no character, alone and with Shift, Ctrl
// and Alt (the enhanced keyboard's codes where the old one had none).
struct SpecialScans {
  uint8_t plain, shift, ctrl, alt;
};
enum Special { kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel, kF1 };
constexpr SpecialScans kSpecial[] = {
    {0x48, 0x48, 0x8D, 0x98}, {0x50, 0x50, 0x91, 0xA0}, {0x4B, 0x4B, 0x73, 0x9B},
    {0x4D, 0x4D, 0x74, 0x9D}, {0x47, 0x47, 0x77, 0x97}, {0x4F, 0x4F, 0x75, 0x9F},
    {0x49, 0x49, 0x84, 0x99}, {0x51, 0x51, 0x76, 0xA1}, {0x52, 0x52, 0x92, 0xA2},
    {0x53, 0x53, 0x93, 0xA3},
    // F1 .. F12
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A},
    {0x3E, 0x57, 0x61, 0x6B}, {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D},
    {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F}, {0x43, 0x5C, 0x66, 0x70},
    {0x44, 0x5D, 0x67, 0x71}, {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C},
};

KeyWord special_key(int id, int mods) {
  const SpecialScans& s = kSpecial[id];
  uint8_t scan = (mods & kAlt) ? s.alt : (mods & kCtrl) ? s.ctrl : (mods & kShift) ? s.shift : s.plain;
  return KeyWord(scan << 8);
}

// Scan codes of the printable ASCII characters on a US keyboard.
struct AsciiScans {
  std::array<uint8_t, 128> scan{};
  constexpr void row(const char* keys, uint8_t first) {
    for (int i = 0; keys[i]; ++i) scan[uint8_t(keys[i])] = uint8_t(first + i);
  }
  constexpr AsciiScans() {
    row("1234567890-=", 0x02);
    row("!@#$%^&*()_+", 0x02);
    row("qwertyuiop[]", 0x10);
    row("QWERTYUIOP{}", 0x10);
    row("asdfghjkl;'`", 0x1E);
    row("ASDFGHJKL:\"~", 0x1E);
    row("\\zxcvbnm,./", 0x2B);
    row("|ZXCVBNM<>?", 0x2B);
    scan[' '] = 0x39;
  }
};
constexpr AsciiScans kAscii;

bool is_letter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

TerminalKey word(KeyWord w) { return TerminalKey{false, w}; }

// A byte below 0x80 as a key, with or without Alt.
TerminalKey ascii_key(uint8_t b, bool alt) {
  switch (b) {
    case 0x1B: return word(alt ? 0x0100 : 0x011B);
    case 0x0D: return word(alt ? 0x1C00 : 0x1C0D);
    case 0x09: return word(alt ? 0xA500 : 0x0F09);
    case 0x08:
    case 0x7F: return word(alt ? 0x0E00 : 0x0E08);  // terminals send either for Backspace
    case 0x00: return word(0x0300);
    case 0x1C: return TerminalKey{true, 0};  // Ctrl-backslash: Ctrl-Break
    case 0x1D: return word(0x1B1D);
    case 0x1E: return word(0x071E);
    case 0x1F: return word(0x0C1F);
    default: break;
  }
  if (b < 0x20) {  // Ctrl-letter; with Alt the PC has only the Alt-letter
    uint8_t scan = kAscii.scan['a' + b - 1];
    return word(alt ? KeyWord(scan << 8) : KeyWord(scan << 8 | b));
  }
  uint8_t scan = kAscii.scan[b];
  if (!alt || scan == 0) return word(KeyWord(scan << 8 | b));
  if (b == ' ') return word(0x3920);
  if (scan >= 0x02 && scan <= 0x0D) return word(KeyWord((0x78 + scan - 0x02) << 8));  // Alt-1 .. Alt-=
  return word(KeyWord(scan << 8));
}

// Ctrl with a character that a modifier-reporting terminal sent by code.
TerminalKey coded_key(long code, int mods) {
  if (code < 0 || code > 0x7F) {
    int c = code < 0 || code > 0x10FFFF ? -1 : unicode_to_cp437(char32_t(code));
    return word(c < 0 ? 0 : KeyWord(c));
  }
  uint8_t b = uint8_t(code);
  if ((mods & kCtrl) && b == ' ') b = 0;
  else if ((mods & kCtrl) && b >= 0x40 && b < 0x7F) b &= 0x1F;
  return ascii_key(b, mods & kAlt);
}

struct Params {
  long v[4] = {-1, -1, -1, -1};
  int n = 0;
  long get(int i, long dflt) const { return i < n && v[i] >= 0 ? v[i] : dflt; }
};

Params parse_params(std::string_view p) {
  Params r;
  if (p.empty()) return r;
  r.n = 1;
  for (char c : p) {
    if (c == ';') {
      if (r.n < 4) ++r.n;
    } else if (c >= '0' && c <= '9' && r.n <= 4) {
      long& x = r.v[r.n - 1];
      x = (x < 0 ? 0 : x) * 10 + (c - '0');
      if (x > 0x10FFFF) x = 0x10FFFF + 1;
    }
  }
  return r;
}

int modifiers(long m) { return m > 1 ? int((m - 1) & 7) : 0; }

int letter_special(char f) {
  switch (f) {
    case 'A': return kUp;
    case 'B': return kDown;
    case 'C': return kRight;
    case 'D': return kLeft;
    case 'H': return kHome;
    case 'F': return kEnd;
    case 'P': return kF1;
    case 'Q': return kF1 + 1;
    case 'R': return kF1 + 2;
    case 'S': return kF1 + 3;
    default: return -1;
  }
}

int tilde_special(long n) {
  switch (n) {
    case 1: case 7: return kHome;
    case 2: return kIns;
    case 3: return kDel;
    case 4: case 8: return kEnd;
    case 5: return kPgUp;
    case 6: return kPgDn;
    case 11: case 12: case 13: case 14: case 15: return kF1 + int(n - 11);
    case 17: case 18: case 19: case 20: case 21: return kF1 + 5 + int(n - 17);
    case 23: case 24: return kF1 + 10 + int(n - 23);
    default: return -1;
  }
}

// The key of a complete CSI sequence; word 0 for the ones that are no key.
TerminalKey csi_key(std::string_view params, char final, int mods) {
  // Private parameters mark the terminal's answers to queries, never keys.
  if (!params.empty() && params[0] >= '<' && params[0] <= '?') return word(0);
  Params p = parse_params(params);
  switch (final) {
    case '~': case '^': case '$': case '@': {
      if (final == '^') mods |= kCtrl;
      if (final == '$') mods |= kShift;
      if (final == '@') mods |= kCtrl | kShift;
      long n = p.get(0, 0);
      if (n == 27) return coded_key(p.get(2, -1), mods | modifiers(p.get(1, 1)));
      int id = tilde_special(n);
      return id < 0 ? word(0) : word(special_key(id, mods | modifiers(p.get(1, 1))));
    }
    case 'u': return coded_key(p.get(0, -1), mods | modifiers(p.get(1, 1)));
    case 'Z': return word(0x0F00);  // Shift-Tab
    case 'a': case 'b': case 'c': case 'd':  // rxvt's Shift-arrows
      if (!params.empty()) return word(0);
      return word(special_key(letter_special(char(final - 'a' + 'A')), mods | kShift));
    default: {
      int id = letter_special(final);
      return id < 0 ? word(0) : word(special_key(id, mods | modifiers(p.get(p.n > 1 ? 1 : 0, 1))));
    }
  }
}

TerminalKey ss3_key(std::string_view params, char final, int mods) {
  Params p = parse_params(params);
  if (p.n > 0) mods |= modifiers(p.get(p.n - 1, 1));
  if (final >= 'a' && final <= 'd')  // rxvt's Ctrl-arrows
    return word(special_key(letter_special(char(final - 'a' + 'A')), mods | kCtrl));
  if (final == 'M') return ascii_key(0x0D, mods & kAlt);
  // The keypad in application mode.
  constexpr std::string_view kPad = "jklmnopqrstuvwxy";
  constexpr std::string_view kPadChars = "*+,-./0123456789";
  if (size_t i = kPad.find(final); i != std::string_view::npos)
    return ascii_key(uint8_t(kPadChars[i]), mods & kAlt);
  if (final == 'X') return ascii_key('=', mods & kAlt);
  int id = letter_special(final);
  return id < 0 ? word(0) : word(special_key(id, mods));
}

enum class Scan { kIncomplete, kDone };

// Reads a CSI or SS3 sequence whose introducer ('[' or 'O') is at S[P].
// On kDone, END is just past it and KEY its key (word 0: no key).
Scan read_sequence(std::string_view s, size_t p, int mods, size_t& end, TerminalKey& key) {
  char intro = s[p];
  size_t i = p + 1;
  if (intro == '[' && i < s.size() && s[i] == '[') {  // Linux console F1-F5
    if (i + 1 >= s.size()) return Scan::kIncomplete;
    char f = s[i + 1];
    end = i + 2;
    key = f >= 'A' && f <= 'E' ? word(special_key(kF1 + (f - 'A'), mods)) : word(0);
    return Scan::kDone;
  }
  // '$' ends a sequence: it is rxvt's Shift final, never an intermediate in
  // what a terminal sends as a key.
  auto inside = [intro](char c) {
    if (intro == 'O') return (c >= '0' && c <= '9') || c == ';';
    return (c >= 0x30 && c <= 0x3F) || (c >= 0x20 && c <= 0x2F && c != '$');
  };
  size_t params = i;
  while (i < s.size() && inside(s[i])) ++i;
  if (i >= s.size()) return Scan::kIncomplete;
  char f = s[i];
  std::string_view param_text = s.substr(params, i - params);
  if (!(f == '$' || (f >= 0x40 && f <= 0x7E))) {  // broken off: drop what came
    end = i;
    key = word(0);
    return Scan::kDone;
  }
  end = i + 1;
  key = intro == '[' ? csi_key(param_text, f, mods) : ss3_key(param_text, f, mods);
  return Scan::kDone;
}

// Length of the UTF-8 character that lead byte B starts; 0 when B starts none.
int utf8_length(uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// A character typed with the meta bit: the same key as with Alt.
TerminalKey meta_key(uint8_t low7) { return ascii_key(low7, true); }

TerminalKey unicode_key(char32_t u) {
  if (u >= 0x80 && u < 0xA0) return meta_key(uint8_t(u & 0x7F));
  if (u >= 0xC0 && u <= 0xFF && is_letter(uint8_t(u & 0x7F))) return meta_key(uint8_t(u & 0x7F));
  int c = unicode_to_cp437(u);
  return word(c < 0 ? 0 : KeyWord(c));
}

constexpr size_t kLongestSequence = 64;

// Each reader below takes the key that starts at S[POS] and returns how many
// bytes it used, or 0 when the key may go on in bytes not yet come (never 0
// when FINAL). KEY gets word 0 for bytes that are no key.

size_t read_escape(std::string_view s, size_t pos, bool final, TerminalKey& key) {
  if (pos + 1 >= s.size()) {
    key = ascii_key(0x1B, false);
    return final ? 1 : 0;
  }
  char n = s[pos + 1];
  size_t intro = 0;
  int mods = 0;
  if (n == '[' || n == 'O') {
    intro = pos + 1;
  } else if (n == kEsc && pos + 2 < s.size() && (s[pos + 2] == '[' || s[pos + 2] == 'O')) {
    intro = pos + 2;  // ESC before a sequence: Alt with that key
    mods = kAlt;
  } else if (n == kEsc && pos + 2 >= s.size() && !final) {
    return 0;
  }
  if (intro) {
    size_t end = 0;
    if (read_sequence(s, intro, mods, end, key) == Scan::kDone) return end - pos;
    if (!final && s.size() - pos < kLongestSequence) return 0;
    if (final && intro == pos + 1) {  // ESC [ or ESC O and then silence: Alt-[ or Alt-O
      key = ascii_key(uint8_t(n), true);
      return 2;
    }
    key = ascii_key(0x1B, false);
    return 1;
  }
  if (n == kEsc || uint8_t(n) >= 0x80) {
    key = ascii_key(0x1B, false);
    return 1;
  }
  key = ascii_key(uint8_t(n), true);
  return 2;
}

// A byte from 0x80: UTF-8 text, or the meta bit of an 8-bit terminal when
// the bytes are no UTF-8.
size_t read_high(std::string_view s, size_t pos, bool final, TerminalKey& key) {
  uint8_t b = uint8_t(s[pos]);
  key = meta_key(b & 0x7F);
  size_t len = size_t(utf8_length(b));
  if (len == 0) return 1;
  size_t have = std::min(len, s.size() - pos);
  char32_t u = b & (0xFF >> (len + 1));
  for (size_t k = 1; k < have; ++k) {
    uint8_t t = uint8_t(s[pos + k]);
    if ((t & 0xC0) != 0x80) return 1;
    u = u << 6 | (t & 0x3F);
  }
  if (have < len) return final ? 1 : 0;
  key = unicode_key(u);
  return len;
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, std::vector<TerminalKey>& out) {
  held_.append(bytes);
  decode(false, out);
}

void KeyDecoder::flush(std::vector<TerminalKey>& out) { decode(true, out); }

void KeyDecoder::decode(bool final, std::vector<TerminalKey>& out) {
  std::string_view s = held_;
  size_t pos = 0;
  while (pos < s.size()) {
    uint8_t b = uint8_t(s[pos]);
    TerminalKey key;
    size_t used = 1;
    if (b == uint8_t(kEsc))
      used = read_escape(s, pos, final, key);
    else if (b < 0x80)
      key = ascii_key(b, false);
    else
      used = read_high(s, pos, final, key);
    if (used == 0) break;
    if (key.ctrl_break || key.word != 0) out.push_back(key);
    pos += used;
  }
  held_.erase(0, pos);
}

}  // namespace kvn
