// Search and replace over the program text. Matching folds a-z to A-Z,
// "?" matches any one character, a leading "^" anchors to the line start;
// in a replacement each "?" copies what the old text's "?" matched.
#pragma once
#include <string>

#include "editor/text_buffer.h"
#include "shell/keys.h"
#include "shell/line_editor.h"
#include "shell/message_line.h"
#include "shell/prompts.h"
#include "shell/screen.h"

namespace kvn {

class SearchReplace {
 public:
  SearchReplace(TextBuffer& text, LineEditor& editor, Screen& screen, Keyboard& keys, Prompts& prompts,
                MessageLine& messages)
      : text_(text), editor_(editor), screen_(screen), keys_(keys), prompts_(prompts), messages_(messages) {}

  int search(bool ask);  // ask: read a new pattern first
  int replace();
  static bool pattern_match(const char* line, int len, const std::string& pattern, int pos);
  int build_replacement(const char* line, int len, std::string& out, const std::string& old_text,
                        const std::string& new_text, int pos);

  // Kept for search again for the whole session.
  std::string search_pattern;

 private:
  int replace_ask(int line, int pos, int top, int& reply);
  int replace_current(const std::string& s, int at);
  int next_command() { return keys_.translate_key(keys_.getkey()); }

  TextBuffer& text_;
  LineEditor& editor_;
  Screen& screen_;
  Keyboard& keys_;
  Prompts& prompts_;
  MessageLine& messages_;
};

}  // namespace kvn
