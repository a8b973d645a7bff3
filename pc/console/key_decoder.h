// Turns the bytes a terminal sends into BIOS key words.
//
// Handles the sequences of xterm, tmux, the Linux console and rxvt: CSI and
// SS3 cursor and function keys with xterm modifier parameters, rxvt's
// modifier finals, Alt as an ESC prefix or as the meta bit (in UTF-8 as the
// Latin-1 letter 0x80 above, or as a raw high byte), UTF-8 text converted to
// code page 437. Unknown sequences are swallowed whole so that no stray
// bytes reach the program.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "pc/console/front_end.h"

namespace kvn {

struct TerminalKey {
  bool ctrl_break = false;  // Ctrl-\ (see front_end.h)
  KeyWord word = 0;
  bool operator==(const TerminalKey&) const = default;
};

class KeyDecoder {
 public:
  // Decodes as much of BYTES (after what is held from before) as forms whole
  // keys; an incomplete sequence at the end is held for the next call.
  void feed(std::string_view bytes, std::vector<TerminalKey>& out);
  // The terminal has said nothing more for the escape pause: what is held is
  // taken as it stands (a lone ESC is the Esc key).
  void flush(std::vector<TerminalKey>& out);
  bool pending() const { return !held_.empty(); }

 private:
  void decode(bool final, std::vector<TerminalKey>& out);
  std::string held_;
};

}  // namespace kvn
