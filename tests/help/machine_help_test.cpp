// The shipped help file on the real virtual PC: found through KVN in the
// environment block of kvn's DOS process, read through its DOS.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "help/help_viewer.h"
#include "help/machine_environment.h"
#include "pc/console/headless_front_end.h"
#include "pc/console/key_script.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "shell/environment.h"
#include "shell/machine_platform.h"

namespace kvn {
namespace {

class MachineHelp : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("kvn-help-machine-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    // The help file in a folder of drive C:, which KVN names.
    std::filesystem::create_directories(dir_ / "help");
    std::filesystem::copy_file(std::string(KVN_BINARY_DIR) + "/kvn.hlp", dir_ / "help" / "kvn.hlp");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Runs kvn with KVN set to `kvn` ("" for none); fills rows_ with the
  // screen as the script left it.
  int session(const std::string& script, const std::string& kvn) {
    KeyScript ks = parse_key_script(script);
    EXPECT_TRUE(ks.ok()) << ks.error;
    HeadlessFrontEnd front(ks.keys);
    MachineConfig config;
    config.drive_root = dir_.string();
    Machine machine(config);
    machine.set_front_end(&front);
    if (!kvn.empty()) machine.dos().set_environment({"PATH=C:\\", "KVN=" + kvn});
    machine.dos().create_host_process("KVN.EXE", {});
    MachinePlatform pc(machine);
    Environment env(pc);
    HelpViewer help(env, machine_environment(machine));
    help.install();
    int code = env.main({});
    loaded_ = help.loaded();
    subjects_ = help.subject_count();
    rows_.clear();
    ScreenView v = machine.screen();
    for (int r = 0; r < 25; ++r) {
      std::string s;
      for (int c = 0; c < 80; ++c) s.push_back(char(v.cells[(r * 80 + c) * 2]));
      while (!s.empty() && s.back() == ' ') s.pop_back();
      rows_.push_back(s);
    }
    return code;
  }

  std::filesystem::path dir_;
  std::vector<std::string> rows_;
  bool loaded_ = false;
  int subjects_ = 0;
};

TEST_F(MachineHelp, KvnNamesTheDirectoryOfTheHelpFile) {
  // The subject list opens on "$DEBUG", the first name in byte order.
  session("y{F1}{F2}{Enter}", "C:\\HELP");
  EXPECT_TRUE(loaded_);
  EXPECT_GT(subjects_, 10);
  EXPECT_EQ(rows_[1], " $DEBUG ON | OFF");
  EXPECT_EQ(rows_[0].substr(0, 12), "     F1:Edit");
}

TEST_F(MachineHelp, WithoutKvnThereIsNoHelp) {
  session("{Esc}{F1}", "");  // Esc ends the start-up pause
  EXPECT_FALSE(loaded_);
  EXPECT_EQ(rows_[24], "  Help not available");
}

}  // namespace
}  // namespace kvn
