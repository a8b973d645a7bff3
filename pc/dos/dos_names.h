// DOS file names: the 8.3 rules, the 11-byte directory form that wildcards
// are matched in, and the device names that exist in every directory.
#pragma once
#include <array>
#include <string>
#include <string_view>

namespace kvn {

using FcbName = std::array<char, 11>;  // name blank-padded to 8, extension to 3

std::string dos_upper(std::string_view s);

// True for a character DOS accepts in a name (wildcards excluded).
bool dos_name_char(unsigned char c);

// Splits "NAME.EXT" into the 11-byte form, expanding '*' into '?'. Fails on
// an empty or over-long part, a second dot, or a character DOS refuses.
// Wildcards are accepted only when `allow_wildcards`.
bool to_fcb_name(std::string_view name, bool allow_wildcards, FcbName& out);

// "NAME.EXT" (no dot when the extension is empty) from the 11-byte form.
std::string from_fcb_name(const FcbName& fcb);

// A '?' in the pattern matches any character, the blank padding included.
bool fcb_match(const FcbName& pattern, const FcbName& name);

bool has_wildcards(std::string_view name);

// A host directory entry that programs may see: a valid 8.3 name in plain
// ASCII (either case). Returns the DOS spelling, upper case, or "" when the
// entry must stay invisible.
std::string visible_host_name(std::string_view host_name);

// Device names (CON, NUL, PRN, LPT1, AUX, COM1 ...) name the device whatever
// directory or extension is given with them.
enum class DosDevice { kNone, kCon, kNul, kPrn, kAux };
DosDevice device_for_name(const FcbName& name);
// The same for a name as written ("CON", "nul.txt").
bool is_device_name(std::string_view name);

}  // namespace kvn
