// The real user interface: the virtual PC's screen in the terminal, the
// terminal's keys as BIOS key words (see front_end.h for the keys).
//
// Written on termios and ANSI sequences rather than on curses: the screen is
// a fixed 80x25 grid that this front end already compares cell by cell with
// the last frame, so a second screen copy and diff in a library would only
// cost time; and the keys need the modifier parameters of xterm and tmux
// (Ctrl-Left, Alt-F10, ...) and Alt as the meta bit, which terminal
// databases do not describe, so the decoder reads the bytes itself, where
// tests can feed them.
#pragma once
#include <chrono>
#include <deque>
#include <memory>
#include <string>

#include "pc/console/front_end.h"
#include "pc/console/key_decoder.h"
#include "pc/console/screen_renderer.h"
#include "pc/console/terminal.h"

namespace kvn {

class TerminalFrontEnd : public FrontEnd {
 public:
  // Takes over the terminal on standard input and output. Null with a
  // message in ERROR when they are not a terminal.
  static std::unique_ptr<TerminalFrontEnd> open(std::string& error);
  // The same on another terminal (a pseudo-terminal in tests).
  static std::unique_ptr<TerminalFrontEnd> open_on(int in_fd, int out_fd, std::string& error);
  ~TerminalFrontEnd() override;

  void service(KeySink& keys, const ScreenView& screen) override;
  bool wait_for_key(KeySink& keys, const ScreenView& screen) override;
  void bell() override;
  void finish(const ScreenView& screen) override;
  bool headless() const override { return false; }

  // Gives the terminal back now (also done by the destructor).
  void close();

 private:
  explicit TerminalFrontEnd(std::unique_ptr<RawTerminal> term);
  void take_input(int timeout_ms);
  void deliver(KeySink& keys, const ScreenView& screen);
  void draw(const ScreenView& screen);
  void note_resize();
  bool too_small(const ScreenView& screen);  // smaller than the screen it shows

  std::unique_ptr<RawTerminal> term_;
  KeyDecoder decoder_;
  ScreenRenderer renderer_;
  std::deque<TerminalKey> queue_;
  std::chrono::steady_clock::time_point last_draw_{};
  std::chrono::steady_clock::time_point last_input_{};
  bool too_small_shown_ = false;
  bool size_known_ = false;
  bool resized_ = false;  // a resize not drawn yet
  int term_cols_ = 0, term_lines_ = 0;
  std::string out_;
};

}  // namespace kvn
