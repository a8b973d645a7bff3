// The host's file-size limit (ulimit -f) is a full disk to every program:
// a write beyond it fails with a message, it never ends the program by the
// signal the host sends. For kvn that signal would take the user's text
// with it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

class FileSizeLimit : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(KVN_BINARY_DIR) / "file_size_limit" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name, std::ios::binary) << text; }
  std::string read(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir_;
};

TEST_F(FileSizeLimit, KvncReportsTheFullDisk) {
  write("P.BAS", "PRINT \"HI\"\n");
  // ulimit -f counts blocks of 512 bytes; the executable is far larger.
  std::string cmd = "cd " + dir_.string() + " && ulimit -f 1 && exec " KVN_BINARY_DIR "/kvnc --exe P.BAS 2>P.ERR";
  int st = std::system(("sh -c '" + cmd + "'").c_str());
  ASSERT_TRUE(WIFEXITED(st)) << st;
  EXPECT_NE(WEXITSTATUS(st), 0);
  EXPECT_NE(WEXITSTATUS(st), 128 + SIGXFSZ) << "kvnc ended by the signal";
  EXPECT_FALSE(read("P.ERR").empty());
}

// kvn in a terminal of its own: a save that meets the limit fails, kvn stays
// with the text, and the old file is as it was.
TEST_F(FileSizeLimit, KvnKeepsTheTextWhenASaveMeetsTheLimit) {
  write("TEST.BAS", "OLD\r\n");
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string slave_name = ptsname(master);
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 25;
  ioctl(master, TIOCSWINSZ, &ws);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setsid();
    int slave = open(slave_name.c_str(), O_RDWR);
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (chdir(dir_.c_str()) != 0) _exit(90);
    rlimit lim{};
    getrlimit(RLIMIT_FSIZE, &lim);
    lim.rlim_cur = 256;
    setrlimit(RLIMIT_FSIZE, &lim);
    setenv("TERM", "xterm", 1);
    execl(KVN_BINARY_DIR "/kvn", "kvn", "TEST.BAS", static_cast<char*>(nullptr));
    _exit(91);
  }
  fcntl(master, F_SETFL, O_NONBLOCK);
  std::string shown;
  auto pause = [&](int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    char buf[4096];
    ssize_t n;
    while ((n = ::read(master, buf, sizeof buf)) > 0) shown.append(buf, size_t(n));
  };
  // Waits (up to 20 s, for a loaded machine) until kvn has shown TEXT
  // since the last wait, escape sequences left out. The screen is drawn by
  // changes only, so TEXT is one run without blanks a cell could skip.
  size_t seen = 0;
  auto wait_for = [&](const std::string& text) {
    for (int i = 0; i < 200; ++i) {
      pause(100);
      std::string plain;
      for (size_t k = seen; k < shown.size(); ++k) {
        if (shown[k] == '\x1b' && k + 1 < shown.size() && shown[k + 1] == '[') {
          k += 2;
          while (k < shown.size() && !std::isalpha(static_cast<unsigned char>(shown[k]))) ++k;
          continue;
        }
        plain += shown[k];
      }
      if (plain.find(text) != std::string::npos) {
        seen = shown.size();
        return true;
      }
    }
    return false;
  };
  auto type = [&](const std::string& keys) {
    ASSERT_EQ(::write(master, keys.data(), keys.size()), ssize_t(keys.size()));
  };
  EXPECT_TRUE(wait_for("(Y/N)"));
  type("n");
  EXPECT_TRUE(wait_for("Read"));
  for (int i = 0; i < 10; ++i) {
    type(std::string(60, 'A') + "\r");
    pause(200);
  }
  type("\x1bw");  // Alt-W: save, which meets the limit
  EXPECT_TRUE(wait_for("unchanged."));
  type("\x1bx");  // Alt-X: the text is still changed, so kvn asks
  EXPECT_TRUE(wait_for("(Y/N)?"));
  type("n\r");
  int st = 0;
  pid_t done = 0;
  for (int i = 0; i < 100 && done == 0; ++i) {
    done = waitpid(pid, &st, WNOHANG);
    if (done == 0) pause(100);
  }
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &st, 0);
  }
  close(master);
  ASSERT_NE(done, 0) << "kvn did not leave:\n" << shown.substr(shown.size() > 3000 ? shown.size() - 3000 : 0);
  EXPECT_FALSE(WIFSIGNALED(st)) << "kvn ended by signal " << WTERMSIG(st);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
  EXPECT_EQ(read("TEST.BAS"), "OLD\r\n");
}

}  // namespace
