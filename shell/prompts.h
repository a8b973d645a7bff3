// Questions on the message line: a line of input, a file name (with the
// file picker when the answer holds wildcards), and the list picker that
// the file picker and the help viewer's subject list share.
#pragma once
#include <cstdint>
#include <string>

#include "editor/text_buffer.h"
#include "shell/keys.h"
#include "shell/message_line.h"
#include "shell/platform.h"
#include "shell/screen.h"

namespace kvn {

class Prompts {
 public:
  Prompts(Platform& pc, const TextBuffer& text, Screen& screen, Keyboard& keys, MessageLine& messages)
      : pc_(pc), mem_(pc.memory()), text_(text), screen_(screen), keys_(keys), messages_(messages) {}

  // Up to `max` characters at the cursor; `show` proposes the text already
  // in buf. Returns the key that ended it: CMD_ENTER, or CMD_ESCAPE or
  // CMD_EXIT with buf emptied.
  int line_input(std::string& buf, int max, bool show);
  // 1 with a name, 0 when cancelled or empty. A pattern is proposed and,
  // while the answer holds wildcards, turned into a pick from the list.
  int ask_filename(std::string& answer, const std::string& prompt, const char* pattern);
  bool file_picker(const std::string& pattern, int answer_col, std::string& chosen);
  // Records of `stride` bytes (name first, 0-terminated) at linear `list`.
  int list_picker(uint32_t list, int count, int stride, int& result, int top, int left,
                  int bottom, int echo_row, int echo_col, int width,
                  const std::string& echo_prefix, const std::string& title);

 private:
  int next_command() { return keys_.translate_key(keys_.getkey()); }

  Platform& pc_;
  Memory& mem_;
  const TextBuffer& text_;
  Screen& screen_;
  Keyboard& keys_;
  MessageLine& messages_;
};

}  // namespace kvn
