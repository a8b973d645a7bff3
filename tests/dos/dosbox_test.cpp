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
#include "tests/support/harness.h"

namespace kvn::test {
namespace {

namespace fs = std::filesystem;

using test::read_file;

std::map<std::string, std::string> files_in(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out[fs::relative(e.path(), dir).string()] = read_file(e.path());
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

// Runs the assembled NAME.COM of tests/asm on the virtual PC and under
// DOSBox, each in a drive folder of its own, and compares what each left
// behind.
void compare_with_dosbox(const fs::path& root, const std::string& name) {
  fs::path ours = root / "ours", theirs = root / "theirs";
  fs::create_directories(ours);
  fs::create_directories(theirs);
  std::string com = name + ".COM";
  fs::copy_file(fs::path(KVN_BINARY_DIR) / "tests/asm" / com, ours / com);
  fs::copy_file(ours / com, theirs / com);

  test::RunResult mine = test::run_on_virtual_pc(ours / com);
  EXPECT_EQ(mine.end, "exited") << name;
  test::RunOptions o;
  o.drive = theirs.string();
  o.timeout = 60;
  test::RunResult box = test::run_tool(test::dosbox_run_path(), com, o);
  ASSERT_NE(box.exit_code, 124) << "DOSBox timed out";
  EXPECT_EQ(mine.exit_code, box.exit_code) << name;
  EXPECT_EQ(mine.screen, box.screen) << name;
  EXPECT_EQ(files_in(ours), files_in(theirs)) << name;
}

TEST_F(DosboxTest, FileAndProcessCallsAgree) {
  KVN_REQUIRE_DOSBOX();
  for (const char* name : {"FILES", "DOSEXEC", "CONOUT", "MEMORY"}) {
    fs::path root = root_ / name;
    compare_with_dosbox(root, name);
  }
}

}  // namespace
}  // namespace kvn::test
