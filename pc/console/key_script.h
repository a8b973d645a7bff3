// Key scripts: the --keys text of kvnrun and of dosbox-run, with the same
// key words and the same errors, so that one test case runs on both.
//
//   plain characters (code points up to 255, each its own byte)
//   {Enter} {Esc} {Tab} {Bksp} {Up} {Down} {Left} {Right} {Home} {End}
//   {PgUp} {PgDn} {Ins} {Del} {F1}..{F10} {Ctrl-A}..{Ctrl-Z}
//   {Alt-A}..{Alt-Z}, {{ and }} for literal braces.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "pc/console/front_end.h"

namespace kvn {

inline constexpr size_t kMaxScriptKeys = 4096;

struct KeyScript {
  std::vector<KeyWord> keys;
  std::string error;  // empty when the text parsed
  bool ok() const { return error.empty(); }
};

// TEXT is UTF-8.
KeyScript parse_key_script(std::string_view text);

}  // namespace kvn
