// `make install` into a scratch prefix: every file where a user looks for
// it, the installed tools working from there, and the manual pages and
// --help texts naming every option the tools take.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kvn {
namespace {

namespace fs = std::filesystem;

// A file that can't be opened gives an empty string, so a missing manual page or help text fails
// the searches below instead of throwing.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// std::system returns a wait status, which has to be unpacked to get the exit code. A shell ended
// by a signal gives -1, which no exit code can equal.
int shell(const std::string& cmd) {
  int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Install : public ::testing::Test {
 protected:
  // Runs once for the suite, so all tests share one installation. A failure here is only kept in
  // status_, and each test asserts it first. The process id keeps simultaneous runs out of each
  // other's prefix.
  static void SetUpTestSuite() {
    prefix_ = new fs::path(fs::temp_directory_path() / ("kvn-install-" + std::to_string(::getpid())));
    fs::remove_all(*prefix_);
    // Only standard output is dropped; error messages still reach the test log.
    status_ = shell("cmake --install '" KVN_BINARY_DIR "' --prefix '" + prefix_->string() + "' >/dev/null");
  }
  static void TearDownTestSuite() {
    fs::remove_all(*prefix_);
    delete prefix_;
  }
  static fs::path* prefix_;
  static int status_;
};
fs::path* Install::prefix_ = nullptr;
// Stays nonzero until an install has succeeded.
int Install::status_ = -1;

TEST_F(Install, PutsEveryFileInPlace) {
  ASSERT_EQ(status_, 0);
  for (const char* f : {"bin/kvn", "bin/kvnc", "bin/kvnrun", "bin/kvnport", "share/man/man1/kvnport.1",
                        "share/korvane/kvn.hlp",
                        "share/korvane/filemgr.exe", "share/korvane/samples/filemgr.bas",
                        "share/man/man1/kvn.1", "share/man/man1/kvnc.1", "share/man/man1/kvnrun.1"})
    EXPECT_TRUE(fs::is_regular_file(*prefix_ / f)) << f;
  EXPECT_EQ(slurp(*prefix_ / "share/korvane/kvn.hlp"), slurp(KVN_BINARY_DIR "/kvn.hlp"));
}

TEST_F(Install, InstalledToolsCompileAndRunASample) {
  ASSERT_EQ(status_, 0);
  fs::path work = *prefix_ / "work";
  fs::create_directories(work);
  // The temporary stream is destroyed at the end of this statement, so the source is flushed and
  // closed before kvnc opens it.
  std::ofstream(work / "hello.bas") << "PRINT \"HELLO FROM\"; 2 + 3\n";
  std::string bin = (*prefix_ / "bin").string();
  ASSERT_EQ(shell("cd '" + work.string() + "' && '" + bin + "/kvnc' --exe hello.bas"), 0);
  ASSERT_EQ(shell("cd '" + work.string() + "' && '" + bin + "/kvnrun' --headless --screen s.txt hello.exe"), 0);
  // The semicolon joins the two items, so the sum 5 must follow the text with no blank between.
  EXPECT_NE(slurp(work / "s.txt").find("HELLO FROM5"), std::string::npos);
}

// Each tool's options, as its argument parser takes them: the --help text
// and the manual page must both name every one.
TEST_F(Install, HelpTextsAndManualPagesNameEveryOption) {
  ASSERT_EQ(status_, 0);
  struct Tool {
    const char* name;
    std::vector<std::string> options;
  } tools[] = {
      {"kvnc", {"--exe", "--chain", "-o", "--range-check", "--line-numbers", "--on-error",
                "--resume-next", "--events", "--help"}},
      {"kvnrun", {"--drive", "--keys", "--screen", "--attrs", "--headless", "--timeout", "--help"}},
      {"kvnport", {"-o", "--classic-print", "--dimmax", "--where"}},
  };
  for (const Tool& t : tools) {
    std::string out = (*prefix_ / (std::string(t.name) + ".help")).string();
    // The output redirection comes first, so 2>&1 sends error output to the same file.
    EXPECT_EQ(shell("'" KVN_BINARY_DIR "/" + std::string(t.name) + "' --help >'" + out + "' 2>&1"), 0) << t.name;
    std::string help = slurp(out);
    // Manual pages write "-" as "\-".
    std::string man = slurp(*prefix_ / "share/man/man1" / (std::string(t.name) + ".1"));
    // Erases just the backslash, so "\-\-exe" becomes "--exe" after two passes.
    for (size_t at; (at = man.find("\\-")) != std::string::npos;) man.erase(at, 1);
    for (const std::string& o : t.options) {
      // The leading blank keeps "-o" from being found inside "--on-error".
      EXPECT_NE(help.find(" " + o), std::string::npos) << t.name << " --help lacks " << o;
      EXPECT_NE(man.find(o), std::string::npos) << t.name << ".1 lacks " << o;
    }
  }
}

}  // namespace
}  // namespace kvn
