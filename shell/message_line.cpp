/*
 * Writes notes and reports on the cleared last row; a note leaves the colours at 7 on 0 whatever
 * they were before, while a report uses the current colours and stays up after the key.
 */
#include "shell/message_line.h"

namespace kvn {

void MessageLine::show_message(const std::string& msg) {
  int row = screen_.row(), col = screen_.col();
  message_inverse(msg);
  screen_.set_cursor(row, col);
}

void MessageLine::message_inverse(const std::string& msg) {
  screen_.clear_message_line();
  screen_.set_colour(0, 7);
  screen_.put_string(msg);
  screen_.set_colour(7, 0);
}

void MessageLine::report_error(const std::string& a, const std::string& b) {
  int row = screen_.row(), col = screen_.col();
  screen_.clear_message_line();
  screen_.put_string(a);
  screen_.put_string(b);
  keys_.getkey();
  screen_.set_cursor(row, col);
}

}  // namespace kvn
