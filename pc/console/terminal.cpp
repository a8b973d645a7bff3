#include "pc/console/terminal.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace kvn {
namespace {

// Entering: the alternate screen (the user's shell screen comes back on
// exit), saved and then set "Alt/Meta sends ESC" (so xterm sends Alt keys
// as ESC prefixes), no auto-wrap (so the bottom-right cell can be written
// without scrolling).
constexpr char kEnter[] = "\x1b[?1049h\x1b[?1036s\x1b[?1039s\x1b[?1036h\x1b[?1039h\x1b[?7l\x1b[0m\x1b[2J";
constexpr char kLeave[] = "\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1039r\x1b[?1036r\x1b[?1049l";

// The one piece of process-wide state: what a signal handler or an atexit
// function needs to give the terminal back. Signal handlers can reach
// nothing else, and a process has one controlling terminal.
struct TerminalRecord {
  int in = -1, out = -1;
  termios saved{};
  termios raw{};
  volatile sig_atomic_t active = 0;
  volatile sig_atomic_t redraw = 0;
  volatile sig_atomic_t taken = 0;  // a RawTerminal exists
  bool exit_hook = false;           // leave_at_exit is registered
};
TerminalRecord g_term;

constexpr int kFatalSignals[] = {SIGHUP, SIGINT,  SIGQUIT, SIGTERM, SIGABRT,
                                 SIGSEGV, SIGBUS, SIGFPE,  SIGILL,  SIGXCPU};
// The handlers that were there before ours, put back when the terminal is.
struct sigaction g_previous[std::size(kFatalSignals) + 3];

// Everything below is async-signal-safe: write, tcsetattr, kill.
void write_raw(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= size_t(w);
  }
}

void leave_now() {
  if (!g_term.active) return;
  g_term.active = 0;
  write_raw(g_term.out, kLeave, sizeof kLeave - 1);
  tcsetattr(g_term.in, TCSADRAIN, &g_term.saved);
}

void enter_now() {
  if (g_term.active || !g_term.taken) return;
  tcsetattr(g_term.in, TCSADRAIN, &g_term.raw);
  write_raw(g_term.out, kEnter, sizeof kEnter - 1);
  g_term.active = 1;
  g_term.redraw = 1;
}

void on_fatal(int sig) {
  int saved_errno = errno;
  leave_now();
  errno = saved_errno;
  // SA_RESETHAND has put the default action back: the signal, raised again,
  // ends the process as it would have without us once this handler returns.
  raise(sig);
}

void on_stop(int) {
  int saved_errno = errno;
  leave_now();
  kill(getpid(), SIGSTOP);
  enter_now();  // resumed
  errno = saved_errno;
}

void on_continue(int) {
  int saved_errno = errno;
  enter_now();
  g_term.redraw = 1;
  errno = saved_errno;
}

void on_winch(int) { g_term.redraw = 1; }

void leave_at_exit() { leave_now(); }

void install(int index, int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, &g_previous[index]);
}

void install_handlers() {
  int i = 0;
  for (int sig : kFatalSignals) install(i++, sig, on_fatal, SA_RESETHAND);
  install(i++, SIGTSTP, on_stop, SA_RESTART);
  install(i++, SIGCONT, on_continue, SA_RESTART);
  install(i++, SIGWINCH, on_winch, SA_RESTART);
}

void remove_handlers() {
  int i = 0;
  for (int sig : kFatalSignals) sigaction(sig, &g_previous[i++], nullptr);
  sigaction(SIGTSTP, &g_previous[i++], nullptr);
  sigaction(SIGCONT, &g_previous[i++], nullptr);
  sigaction(SIGWINCH, &g_previous[i++], nullptr);
}

}  // namespace

RawTerminal::RawTerminal(int in_fd, int out_fd) : in_(in_fd), out_(out_fd) {
  if (!isatty(in_fd) || !isatty(out_fd)) {
    error_ = "standard input and output must be a terminal";
    return;
  }
  if (g_term.taken) {
    error_ = "the terminal is already in use";
    return;
  }
  termios saved{};
  if (tcgetattr(in_fd, &saved) != 0) {
    error_ = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
    return;
  }
  termios raw = saved;
  // Raw: every key reaches us, Ctrl-C, Ctrl-S, Ctrl-Q, Ctrl-Z, Ctrl-V and
  // Ctrl-\ included; reads never wait (poll does the waiting).
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  g_term.in = in_fd;
  g_term.out = out_fd;
  g_term.saved = saved;
  g_term.raw = raw;
  g_term.taken = 1;
  if (!g_term.exit_hook) {
    std::atexit(leave_at_exit);
    g_term.exit_hook = true;
  }
  install_handlers();
  enter_now();
  active_ = true;
}

RawTerminal::~RawTerminal() { restore(); }

void RawTerminal::restore() {
  if (!active_) return;
  active_ = false;
  leave_now();
  remove_handlers();
  g_term.taken = 0;
}

void RawTerminal::write_all(std::string_view bytes) {
  if (active_) write_raw(out_, bytes.data(), bytes.size());
}

void RawTerminal::size(int& cols, int& lines) const {
  winsize ws{};
  if (ioctl(out_, TIOCGWINSZ, &ws) == 0) {
    cols = ws.ws_col;
    lines = ws.ws_row;
  } else {
    cols = lines = 0;
  }
}

bool RawTerminal::take_redraw_request() {
  if (!g_term.redraw) return false;
  g_term.redraw = 0;
  return true;
}

std::string RawTerminal::read_input(int timeout_ms) {
  std::string bytes;
  if (!active_ || gone_) return bytes;
  pollfd p{in_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return bytes;
  if (!(p.revents & POLLIN)) {
    gone_ = (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    return bytes;
  }
  char buf[512];
  for (;;) {
    ssize_t n = ::read(in_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    // Ready but nothing to read (or an error) is a terminal that hung up.
    if (n <= 0) {
      gone_ = bytes.empty();
      break;
    }
    bytes.append(buf, size_t(n));
    if (size_t(n) < sizeof buf) break;
  }
  return bytes;
}

}  // namespace kvn
