// The terminal front end on a pseudo-terminal: raw mode, keys through the
// decoder into the machine, the screen out, and the terminal given back on
// every way the process can end.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "pc/console/terminal_front_end.h"

namespace kvn {
namespace {

struct Pty {
  int master = -1, slave = -1;
  Pty(int cols = 80, int rows = 25) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    fcntl(master, F_SETFL, O_NONBLOCK);
    resize(cols, rows);
  }
  ~Pty() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  bool ok() const { return slave >= 0; }
  void resize(int cols, int rows) {
    winsize ws{};
    ws.ws_col = uint16_t(cols);
    ws.ws_row = uint16_t(rows);
    ioctl(master, TIOCSWINSZ, &ws);
  }
  std::string drain() {
    std::string s;
    char buf[4096];
    for (;;) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      s.append(buf, size_t(n));
    }
    return s;
  }
  void type(const std::string& bytes) { ASSERT_EQ(write(master, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  termios settings() const {
    termios t{};
    tcgetattr(slave, &t);
    return t;
  }
};

struct Sink : KeySink {
  std::vector<KeyWord> keys;
  int breaks = 0;
  bool push_key(KeyWord k) override {
    keys.push_back(k);
    return true;
  }
  void ctrl_break() override { ++breaks; }
};

struct Screen {
  std::vector<uint8_t> cells = std::vector<uint8_t>(4000);
  ScreenView view{cells.data(), 25, 80, 0, 5, true, false};
  Screen() {
    for (size_t i = 0; i < cells.size(); i += 2) {
      cells[i] = ' ';
      cells[i + 1] = 0x07;
    }
    for (int i = 0; i < 5; ++i) cells[i * 2] = uint8_t("HELLO"[i]);
  }
};

bool same_mode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag;
}

TEST(TerminalFrontEnd, RawKeysScreenAndRestore) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  termios before = pty.settings();
  std::string error;
  auto fe = TerminalFrontEnd::open_on(pty.slave, pty.slave, error);
  ASSERT_TRUE(fe) << error;
  EXPECT_FALSE(fe->headless());
  termios raw = pty.settings();
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);
  std::string error2;
  EXPECT_FALSE(TerminalFrontEnd::open_on(pty.slave, pty.slave, error2)) << "one terminal at a time";
  EXPECT_FALSE(error2.empty());

  Screen s;
  Sink sink;
  pty.type("\x1b[1;5C\x03\x13\x1c" "a");
  for (int i = 0; i < 20 && sink.keys.size() < 4; ++i) fe->wait_for_key(sink, s.view);
  EXPECT_EQ(sink.keys, (std::vector<KeyWord>{0x7400, 0x2E03, 0x1F13, 0x1E61}));
  EXPECT_EQ(sink.breaks, 1);
  std::string shown = pty.drain();
  EXPECT_NE(shown.find("\x1b[?1049h"), std::string::npos);
  EXPECT_NE(shown.find("HELLO"), std::string::npos);

  // A lone Esc comes out after the pause.
  pty.type("\x1b");
  for (int i = 0; i < 20 && sink.keys.size() < 5; ++i) fe->wait_for_key(sink, s.view);
  EXPECT_EQ(sink.keys.back(), 0x011B);

  fe->bell();
  EXPECT_NE(pty.drain().find('\a'), std::string::npos);
  fe.reset();
  EXPECT_TRUE(same_mode(pty.settings(), before));
  EXPECT_NE(pty.drain().find("\x1b[?1049l"), std::string::npos);
}

// A program that writes in a tight loop gets the screen drawn some 60 times
// a second, not once per time slice.
TEST(TerminalFrontEnd, DrawsAtMostSixtyFramesASecond) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  std::string error;
  auto fe = TerminalFrontEnd::open_on(pty.slave, pty.slave, error);
  ASSERT_TRUE(fe) << error;
  Screen s;
  Sink sink;
  auto start = std::chrono::steady_clock::now();
  std::string shown;
  for (int i = 0; i < 3000; ++i) {
    s.cells[160] = uint8_t('0' + i % 10);
    fe->service(sink, s.view);
    if (i % 100 == 0) shown += pty.drain();
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  shown += pty.drain();
  size_t frames = 0;
  for (size_t at = shown.find("\x1b[?25l"); at != std::string::npos; at = shown.find("\x1b[?25l", at + 1)) ++frames;
  EXPECT_GE(frames, 1u);
  EXPECT_LE(double(frames), seconds * 60 + 2) << frames << " frames in " << seconds << " s";
}

TEST(TerminalFrontEnd, SaysWhatItNeedsWhenTooSmall) {
  Pty pty(60, 20);
  ASSERT_TRUE(pty.ok());
  std::string error;
  auto fe = TerminalFrontEnd::open_on(pty.slave, pty.slave, error);
  ASSERT_TRUE(fe) << error;
  Screen s;
  Sink sink;
  fe->wait_for_key(sink, s.view);
  std::string shown = pty.drain();
  EXPECT_NE(shown.find("at least 80 x 25"), std::string::npos);
  EXPECT_NE(shown.find("This one is 60 x 20"), std::string::npos);
  EXPECT_NE(shown.find("Until then keys are ignored"), std::string::npos);
  EXPECT_EQ(shown.find("HELLO"), std::string::npos);

  // Keys typed now would act on a screen nobody sees: only the break key
  // gets through; the others are dropped with a bell.
  pty.type("ab\x1c" "c");
  for (int i = 0; i < 5; ++i) fe->wait_for_key(sink, s.view);
  EXPECT_TRUE(sink.keys.empty());
  EXPECT_EQ(sink.breaks, 1);
  shown = pty.drain();
  EXPECT_NE(shown.find('\a'), std::string::npos);

  pty.resize(100, 30);
  raise(SIGWINCH);  // the pty is not our controlling terminal: tell ourselves
  fe->wait_for_key(sink, s.view);
  EXPECT_NE(pty.drain().find("HELLO"), std::string::npos);
  pty.type("d");
  for (int i = 0; i < 20 && sink.keys.empty(); ++i) fe->wait_for_key(sink, s.view);
  EXPECT_EQ(sink.keys, std::vector<KeyWord>{0x2064});
}

TEST(TerminalFrontEnd, WaitingOnATerminalThatHungUpFails) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  std::string error;
  auto fe = TerminalFrontEnd::open_on(pty.slave, pty.slave, error);
  ASSERT_TRUE(fe) << error;
  Screen s;
  Sink sink;
  EXPECT_TRUE(fe->wait_for_key(sink, s.view));
  close(pty.master);
  pty.master = -1;
  bool waiting = true;
  for (int i = 0; i < 5 && waiting; ++i) waiting = fe->wait_for_key(sink, s.view);
  EXPECT_FALSE(waiting);
}

TEST(TerminalFrontEnd, NotATerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string error;
  EXPECT_FALSE(TerminalFrontEnd::open_on(fds[0], fds[1], error));
  EXPECT_NE(error.find("terminal"), std::string::npos);
  close(fds[0]);
  close(fds[1]);
}

// Each way a process can end, in a child holding the terminal: the parent
// must find the terminal as it was.
TEST(TerminalFrontEnd, RestoredOnEveryWayOut) {
  enum End { kSigterm, kCrash, kExit, kAbort };
  const std::pair<End, const char*> ends[] = {
      {kSigterm, "SIGTERM"}, {kCrash, "SIGSEGV"}, {kExit, "exit()"}, {kAbort, "abort()"}};
  for (auto [end, name] : ends) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    termios before = pty.settings();
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::string error;
      auto fe = TerminalFrontEnd::open_on(pty.slave, pty.slave, error);
      if (!fe) _exit(99);
      char g;
      (void)!write(ready[1], "r", 1);
      (void)!read(go[0], &g, 1);
      if (end == kCrash) raise(SIGSEGV);
      if (end == kExit) std::exit(3);
      if (end == kAbort) std::abort();
      for (;;) pause();
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1) << name;
    EXPECT_FALSE(same_mode(pty.settings(), before)) << name << ": the child took the terminal";
    ASSERT_EQ(write(go[1], "g", 1), 1);
    if (end == kSigterm) kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (end == kExit) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << name;
    } else {
      int sig = end == kSigterm ? SIGTERM : end == kCrash ? SIGSEGV : SIGABRT;
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << name << ": the signal still ends it";
    }
    EXPECT_TRUE(same_mode(pty.settings(), before)) << name;
    EXPECT_NE(pty.drain().find("\x1b[?1049l"), std::string::npos) << name;
    for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
  }
}

}  // namespace
}  // namespace kvn
