/*
 * Host and DOS spellings meet here in one upper-case, blank-padded 11-byte form, on which matching
 * and device lookup work. Text enters it through to_fcb_name, which cuts at the first dot and
 * fills 8 and then 3 bytes, and leaves it through from_fcb_name. visible_host_name makes that
 * round trip to decide whether a host entry can be shown, and is_device_name passes the same form
 * to device_for_name. No state is kept between calls.
 */
#include "pc/dos/dos_names.h"

#include <cstring>

namespace kvn {

std::string dos_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

bool dos_name_char(unsigned char c) {
  if (c >= 0x80) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  // strchr also finds the terminating zero, so without the second test a NUL would pass as a name
  // character.
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

bool has_wildcards(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

namespace {

// Fills one field of the 11-byte form; false on a bad character or length.
bool fill_field(std::string_view part, bool wild, char* field, size_t width) {
  size_t n = 0;
  for (size_t i = 0; i < part.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(part[i]);
    if (c == '*') {
      if (!wild) return false;
      while (n < width) field[n++] = '?';
      // A star must end its part: "AB*" becomes AB and six question marks in the 8-wide field,
      // while "A*B" fails.
      return i + 1 == part.size();
    }
    if (c == '?') {
      if (!wild) return false;
    } else if (!dos_name_char(c)) {
      return false;
    }
    // Tested before storing, so a ninth base character or a fourth extension character fails
    // instead of running past the field.
    if (n == width) return false;
    field[n++] = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : char(c);
  }
  while (n < width) field[n++] = ' ';
  return true;
}

}  // namespace

bool to_fcb_name(std::string_view name, bool allow_wildcards, FcbName& out) {
  out.fill(' ');
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  // ".TXT", "." and ".." all have an empty base and fail here; an empty extension is accepted and
  // becomes three blanks.
  if (base.empty()) return false;
  if (ext.find('.') != std::string_view::npos) return false;
  return fill_field(base, allow_wildcards, out.data(), 8) &&
         fill_field(ext, allow_wildcards, out.data() + 8, 3);
}

std::string from_fcb_name(const FcbName& fcb) {
  std::string out;
  for (int i = 0; i < 8 && fcb[i] != ' '; ++i) out += fcb[i];
  if (fcb[8] != ' ') {
    out += '.';
    for (int i = 8; i < 11 && fcb[i] != ' '; ++i) out += fcb[i];
  }
  return out;
}

bool fcb_match(const FcbName& pattern, const FcbName& name) {
  for (int i = 0; i < 11; ++i)
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  return true;
}

std::string visible_host_name(std::string_view host_name) {
  if (host_name == "." || host_name == "..") return "";
  for (unsigned char c : host_name)
    if (c >= 0x80 || c == '?' || c == '*') return "";  // UTF-8 is not code page 437
  FcbName fcb;
  if (!to_fcb_name(host_name, false, fcb)) return "";
  // "NAME." would be a different spelling of "NAME": keep only exact forms.
  std::string dos = from_fcb_name(fcb);
  if (dos.size() != host_name.size()) return "";
  return dos;
}

DosDevice device_for_name(const FcbName& name) {
  std::string base(name.data(), 8);
  while (!base.empty() && base.back() == ' ') base.pop_back();
  if (base == "CON") return DosDevice::kCon;
  if (base == "NUL") return DosDevice::kNul;
  if (base == "PRN" || base == "LPT1" || base == "LPT2" || base == "LPT3") return DosDevice::kPrn;
  if (base == "AUX" || base == "COM1" || base == "COM2" || base == "COM3" || base == "COM4")
    return DosDevice::kAux;
  return DosDevice::kNone;
}

bool is_device_name(std::string_view name) {
  FcbName fcb;
  return to_fcb_name(name, false, fcb) && device_for_name(fcb) != DosDevice::kNone;
}

}  // namespace kvn
