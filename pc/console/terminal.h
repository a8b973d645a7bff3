// The terminal in raw mode, and the promise to give it back as it was on
// every way out: normal return, exit(), an uncaught exception (abort), a
// fatal or terminating signal. Ctrl-Z from another process (SIGTSTP) gives
// the terminal back while stopped and takes it again on SIGCONT.
#pragma once
#include <string>
#include <string_view>

namespace kvn {

class RawTerminal {
 public:
  // Takes over the terminal on IN_FD/OUT_FD. Only one RawTerminal may exist
  // at a time in a process; on failure ok() is false and error() says why.
  RawTerminal(int in_fd, int out_fd);
  ~RawTerminal();
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  int in_fd() const { return in_; }
  void write_all(std::string_view bytes);
  // Columns and lines; 0, 0 when unknown.
  void size(int& cols, int& lines) const;
  // True once after the window changed size or the process resumed from a
  // stop: the screen must be drawn again in full.
  bool take_redraw_request();
  // Waits up to TIMEOUT_MS for input, then reads what is there without
  // waiting. Returns the bytes read (empty on time-out or interruption).
  std::string read_input(int timeout_ms);
  // The terminal has gone (hung up, closed): no key will ever come.
  bool gone() const { return gone_; }
  void restore();

 private:
  int in_ = -1, out_ = -1;
  bool active_ = false;
  bool gone_ = false;
  std::string error_;
};

}  // namespace kvn
