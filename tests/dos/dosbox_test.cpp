// The file and directory calls against DOSBox: the same program on both
// must leave the same screen, exit code and files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "pc/console/screen_dump.h"
#include "pc/machine.h"

namespace kvn::test {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::map<std::string, std::string> files_in(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out[fs::relative(e.path(), dir).string()] = slurp(e.path());
  return out;
}

class DosboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "kvn-dos-XXXXXX").string();
    root_ = ::mkdtemp(t.data());
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  fs::path root_;
};

// Assembles tests/dos/programs/NAME.asm into NAME.COM, runs it on the
// virtual PC and under DOSBox, and compares what each left behind.
void compare_with_dosbox(const fs::path& root, const std::string& name) {
  fs::path ours = root / "ours", theirs = root / "theirs";
  fs::create_directories(ours);
  fs::create_directories(theirs);
  std::string com = name + ".COM";
  std::string src = std::string(KVN_SOURCE_DIR) + "/tests/dos/programs/" + name + ".asm";
  std::string cmd = "nasm -f bin -o '" + (ours / com).string() + "' '" + src + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  fs::copy_file(ours / com, theirs / com);

  MachineConfig config;
  config.drive_root = ours.string();
  std::string our_screen;
  int our_code = -1;
  {
    Machine m(config);
    std::string error = m.start_program((ours / com).string(), {});
    ASSERT_EQ(error, "");
    RunLimits limits;
    limits.timeout_seconds = 20;
    EXPECT_EQ(m.run(limits), RunEnd::kExited);
    our_screen = screen_text(m.dump_screen());
    our_code = m.exit_code();
  }

  std::string run = "'";
  run += KVN_SHARED_DIR;
  run += "/tools/dosbox/dosbox-run' --drive '";
  run += theirs.string();
  run += "' --timeout 60 " + com + " > '";
  run += (root / "theirs.screen").string();
  run += "'";
  int status = std::system(run.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  int their_code = WEXITSTATUS(status);
  ASSERT_NE(their_code, 124) << "DOSBox timed out";
  EXPECT_EQ(our_code, their_code) << name;
  EXPECT_EQ(our_screen, slurp(root / "theirs.screen")) << name;
  EXPECT_EQ(files_in(ours), files_in(theirs)) << name;
}

TEST_F(DosboxTest, FileAndProcessCallsAgree) {
  if (std::system("command -v dosbox >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "DOSBox is not installed (apt-get install dosbox)";
  for (const char* name : {"FILES", "EXEC", "CONOUT", "MEMORY"}) {
    fs::path root = root_ / name;
    compare_with_dosbox(root, name);
  }
}

}  // namespace
}  // namespace kvn::test
