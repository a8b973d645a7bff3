// Whole programs as a user builds and runs them: written to a .bas file,
// compiled by the kvnc of this build and run headless by its kvnrun. Test
// fixtures derive from it, naming the folder (in the build tree) their
// programs live in.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

class KvncRunTest : public ::testing::Test {
 protected:
  explicit KvncRunTest(std::string folder) : folder_(std::move(folder)) {}

  void SetUp() override {
    bin_ = KVN_BINARY_DIR;
    if (!std::ifstream(bin_ + "/kvnc") || !std::ifstream(bin_ + "/kvnrun")) GTEST_SKIP() << "kvnc or kvnrun not built";
    dir_ = bin_ + "/" + folder_;
    ASSERT_EQ(std::system(("mkdir -p " + dir_).c_str()), 0);
  }

  // Writes NAME.bas and compiles it to NAME.exe; the raw status of kvnc,
  // whose messages stay in NAME.err.
  int kvnc(const std::string& name, const std::string& source, const std::string& options) {
    std::ofstream(dir_ + "/" + name + ".bas") << source;
    return std::system(
        ("cd " + dir_ + " && " + bin_ + "/kvnc --exe " + options + " " + name + ".bas 2>" + name + ".err").c_str());
  }

  // Runs NAME.exe and returns its final screen ("" when there was none).
  std::string kvnrun_screen(const std::string& name) {
    std::string screen = dir_ + "/" + name + ".txt";
    std::remove(screen.c_str());
    int rc = std::system(("cd " + dir_ + " && " + bin_ + "/kvnrun --headless --timeout 5 --screen " + name + ".txt " +
                          name + ".exe >/dev/null 2>&1")
                             .c_str());
    (void)rc;
    return slurp(screen);
  }

  std::string errors(const std::string& name) const { return slurp(dir_ + "/" + name + ".err"); }

  static std::string slurp(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  std::string folder_, bin_, dir_;
};
