// Whole programs as a user builds and runs them: written to a .bas file,
// compiled by the kvnc of this build and run headless by its kvnrun. Test
// fixtures derive from it, naming the folder (in the build tree) their
// programs live in.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/harness.h"

class KvncRunTest : public ::testing::Test {
 protected:
  explicit KvncRunTest(std::string folder) : folder_(std::move(folder)) {}

  void SetUp() override {
    bin_ = KVN_BINARY_DIR;
    ASSERT_TRUE(std::ifstream(bin_ + "/kvnc") && std::ifstream(bin_ + "/kvnrun")) << "kvnc or kvnrun not built";
    // A folder of the test's own: ctest runs the tests of one fixture at
    // once, and two of them writing the same NAME.bas would read each
    // other's files.
    dir_ = bin_ + "/" + folder_ + "/" + test_folder();
    ASSERT_EQ(std::system(("mkdir -p " + dir_).c_str()), 0);
  }

  // Writes NAME.bas and compiles it to NAME.exe; the raw status of kvnc,
  // whose messages stay in NAME.err.
  int kvnc(const std::string& name, const std::string& source, const std::string& options) {
    remove_outputs(name);
    std::ofstream(dir_ + "/" + name + ".bas") << source;
    return std::system(
        ("cd " + dir_ + " && " + bin_ + "/kvnc --exe " + options + " " + name + ".bas 2>" + name + ".err").c_str());
  }

  // Runs NAME.exe headless: its final screen and exit status.
  kvn::test::RunResult kvnrun(const std::string& name, double timeout = 5) {
    kvn::test::RunOptions o;
    o.drive = dir_;
    o.timeout = timeout;
    return kvn::test::run_tool(kvn::test::kvnrun_path(), name + ".exe", o);
  }
  std::string kvnrun_screen(const std::string& name) { return kvnrun(name).screen; }

  // Compiles and runs a program that must compile cleanly, and expects its
  // screen (behind the run-time's banner, unless the program cleared it)
  // and its exit status.
  void expect_run(const std::string& name, const std::string& source, const std::string& expected,
                  int exit_status = 0, const std::string& options = "") {
    SCOPED_TRACE(name);
    int st = kvnc(name, source, options);
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << errors(name);
    kvn::test::RunResult r = kvnrun(name);
    EXPECT_EQ(r.exit_code, exit_status) << r.screen << r.stderr_text;
    const std::string& banner = kvn::test::kRuntimeBanner;
    bool has_banner = r.screen.compare(0, banner.size(), banner) == 0;
    EXPECT_EQ(has_banner ? r.screen.substr(banner.size()) : r.screen, expected);
  }

  // An executable left by an earlier run, in any case of its name, would
  // be found by kvnrun as well as the new one.
  void remove_outputs(const std::string& name) const {
    std::string want = upper(name + ".exe");
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      if (upper(e.path().filename().string()) == want) std::filesystem::remove(e.path());
  }
  static std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }

  static std::string test_folder() {
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string f = std::string(t->test_suite_name()) + "." + t->name();
    for (char& c : f)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_') c = '_';
    return f;
  }

  std::string errors(const std::string& name) const { return kvn::test::read_file(dir_ + "/" + name + ".err"); }
  static std::string slurp(const std::string& path) { return kvn::test::read_file(path); }

  std::string folder_, bin_, dir_;
};
