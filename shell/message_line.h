// Row 24, the message line: notes that stand until the next one, and
// reports that wait for a key before the user goes on.
#pragma once
#include <string>

#include "shell/keys.h"
#include "shell/screen.h"

namespace kvn {

class MessageLine {
 public:
  MessageLine(Screen& screen, Keyboard& keys) : screen_(screen), keys_(keys) {}

  // 0 on 7 on the cleared line; the cursor goes back where it was.
  void show_message(const std::string& text);
  // 0 on 7 on the cleared line; the cursor stays behind the text.
  void message_inverse(const std::string& text);
  // a and b on the cleared line, then a key is waited for; the cursor goes
  // back where it was.
  void report_error(const std::string& a, const std::string& b);

 private:
  Screen& screen_;
  Keyboard& keys_;
};

}  // namespace kvn
