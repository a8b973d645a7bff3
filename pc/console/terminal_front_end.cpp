#include "pc/console/terminal_front_end.h"

#include <unistd.h>

#include <vector>

namespace kvn {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFrame = std::chrono::microseconds(16667);  // 60 frames a second
constexpr auto kEscapePause = std::chrono::milliseconds(30);
constexpr int kEscapePauseMs = 30;
constexpr int kTickMs = 55;  // one tick of the PC's 18.2 Hz timer

}  // namespace

std::unique_ptr<TerminalFrontEnd> TerminalFrontEnd::open(std::string& error) {
  return open_on(STDIN_FILENO, STDOUT_FILENO, error);
}

std::unique_ptr<TerminalFrontEnd> TerminalFrontEnd::open_on(int in_fd, int out_fd, std::string& error) {
  auto term = std::make_unique<RawTerminal>(in_fd, out_fd);
  if (!term->ok()) {
    error = term->error();
    return nullptr;
  }
  return std::unique_ptr<TerminalFrontEnd>(new TerminalFrontEnd(std::move(term)));
}

TerminalFrontEnd::TerminalFrontEnd(std::unique_ptr<RawTerminal> term) : term_(std::move(term)) {}

TerminalFrontEnd::~TerminalFrontEnd() { close(); }

void TerminalFrontEnd::close() {
  if (!term_) return;
  term_->restore();
  term_.reset();
}

void TerminalFrontEnd::take_input(int timeout_ms) {
  std::string bytes = term_->read_input(timeout_ms);
  auto now = Clock::now();
  std::vector<TerminalKey> keys;
  if (!bytes.empty()) {
    decoder_.feed(bytes, keys);
    last_input_ = now;
  } else if (decoder_.pending() && now - last_input_ >= kEscapePause) {
    decoder_.flush(keys);
  }
  queue_.insert(queue_.end(), keys.begin(), keys.end());
}

// A resize: the next frame is drawn whole, at the new size.
void TerminalFrontEnd::note_resize() {
  if (!term_->take_redraw_request()) return;
  renderer_.invalidate();
  too_small_shown_ = false;
  size_known_ = false;
  resized_ = true;
}

bool TerminalFrontEnd::too_small(const ScreenView& screen) {
  note_resize();
  if (!size_known_) {
    term_->size(term_cols_, term_lines_);
    size_known_ = true;
  }
  return term_cols_ > 0 && term_lines_ > 0 && (term_cols_ < screen.cols || term_lines_ < screen.rows);
}

// Ctrl-Break goes out at once, ahead of typed keys the program has not
// taken: it is there to stop a program that takes none. While the screen
// cannot be shown, other keys are dropped (with a bell): they would edit
// or answer questions the user cannot see.
void TerminalFrontEnd::deliver(KeySink& keys, const ScreenView& screen) {
  bool blind = too_small(screen);
  bool dropped = false;
  for (auto it = queue_.begin(); it != queue_.end();) {
    if (it->ctrl_break) {
      keys.ctrl_break();
      it = queue_.erase(it);
    } else if (blind) {
      dropped = true;
      it = queue_.erase(it);
    } else {
      ++it;
    }
  }
  if (dropped) bell();
  while (!queue_.empty() && keys.push_key(queue_.front().word)) queue_.pop_front();
}

void TerminalFrontEnd::draw(const ScreenView& screen) {
  last_draw_ = Clock::now();
  bool small = too_small(screen);
  resized_ = false;
  out_.clear();
  if (small) {
    if (too_small_shown_) return;
    too_small_shown_ = true;
    renderer_.invalidate();
    out_ = "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
    std::string lines[] = {
        "Korvane needs a terminal",
        "of at least " + std::to_string(screen.cols) + " x " + std::to_string(screen.rows) + ".",
        "This one is " + std::to_string(term_cols_) + " x " + std::to_string(term_lines_) + ":",
        "please make it larger.",
        "Until then keys are ignored",
        "(but Ctrl-\\ still breaks)."};
    for (int i = 0; i < 6; ++i) out_ += "\x1b[" + std::to_string(i + 1) + ";1H" + lines[i];
  } else {
    too_small_shown_ = false;
    renderer_.render(screen, out_);
  }
  if (!out_.empty()) term_->write_all(out_);
}

void TerminalFrontEnd::service(KeySink& keys, const ScreenView& screen) {
  if (!term_) return;
  take_input(0);
  deliver(keys, screen);
  if (Clock::now() - last_draw_ >= kFrame) draw(screen);
}

// False once the terminal has gone: the program would wait for ever.
bool TerminalFrontEnd::wait_for_key(KeySink& keys, const ScreenView& screen) {
  if (!term_ || term_->gone()) return false;
  deliver(keys, screen);
  draw(screen);  // a waiting program shows everything it wrote
  if (!queue_.empty()) return true;
  take_input(decoder_.pending() ? kEscapePauseMs : kTickMs);
  deliver(keys, screen);
  if (resized_) draw(screen);
  return !term_->gone() || !queue_.empty();
}

void TerminalFrontEnd::bell() {
  if (term_) term_->write_all("\a");
}

void TerminalFrontEnd::finish(const ScreenView& screen) {
  if (term_) draw(screen);
}

}  // namespace kvn
