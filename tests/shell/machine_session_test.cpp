// kvn on the real virtual PC: its DOS on a host directory, its BIOS screen
// and keyboard, keys from a headless script.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "pc/console/headless_front_end.h"
#include "pc/console/key_script.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "shell/environment.h"
#include "shell/machine_platform.h"

namespace kvn {
namespace {

class MachineSession : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("kvn-env-machine-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Runs kvn on a fresh machine; returns row `r` of the final screen.
  int session(const std::string& script, const std::vector<std::string>& args) {
    KeyScript ks = parse_key_script(script);
    EXPECT_TRUE(ks.ok()) << ks.error;
    HeadlessFrontEnd front(ks.keys);
    MachineConfig config;
    config.drive_root = dir_.string();
    machine_ = std::make_unique<Machine>(config);
    machine_->set_front_end(&front);
    machine_->dos().create_host_process("KVN.EXE", args);
    MachinePlatform pc(*machine_);
    Environment env(pc);
    int code = env.main(args);
    last_rows_.clear();
    ScreenView v = machine_->screen();
    for (int r = 0; r < 25; ++r) {
      std::string s;
      for (int c = 0; c < 80; ++c) s.push_back(char(v.cells[(r * 80 + c) * 2]));
      while (!s.empty() && s.back() == ' ') s.pop_back();
      last_rows_.push_back(s);
    }
    return code;
  }
  std::string file(const std::string& name) {
    std::ifstream f(dir_ / name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }

  std::filesystem::path dir_;
  std::unique_ptr<Machine> machine_;
  std::vector<std::string> last_rows_;
};

TEST_F(MachineSession, WriteSaveLoadBack) {
  // The first key ends the start-up pause and is used up.
  EXPECT_EQ(session("{Esc}10 PRINT \"HI\"{Enter}20 END{Alt-W}{Alt-X}", {"HELLO"}), 0);
  EXPECT_EQ(file("HELLO.BAS"), "10 PRINT \"HI\"\r\n20 END\r\n");
  // Leaving clears the screen; stop before Alt-X to look at it.
  EXPECT_EQ(session("{Esc}{End}", {"hello.bas"}), 2);
  EXPECT_EQ(last_rows_[1], "10 PRINT \"HI\"");
  EXPECT_EQ(last_rows_[2], "20 END");
  EXPECT_EQ(last_rows_[0].substr(62, 3), "2/2");
}

TEST_F(MachineSession, ReadOnlyFileIsNotSavedOver) {
  std::ofstream(dir_ / "KEEP.BAS") << "keep\r\n";
  std::filesystem::permissions(dir_ / "KEEP.BAS", std::filesystem::perms::owner_read |
                                                      std::filesystem::perms::group_read);
  EXPECT_EQ(session("{Esc}x{Alt-W}", {"KEEP.BAS"}), 2);
  EXPECT_EQ(file("KEEP.BAS"), "keep\r\n");
  EXPECT_EQ(last_rows_[24], "Error opening file.");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "KVNSAVE.$$$"));
  std::filesystem::permissions(dir_ / "KEEP.BAS", std::filesystem::perms::owner_all);
}

// The save takes the place of the file that is there, whatever the case of
// its host name, and a read-only backup is not replaced.
TEST_F(MachineSession, SaveReplacesTheHostFileItLoaded) {
  std::ofstream(dir_ / "prog.bas") << "old\r\n";
  EXPECT_EQ(session("{Esc}x{Alt-W}", {"PROG.BAS"}), 2);
  EXPECT_EQ(file("prog.bas"), "xold\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "PROG.BAS"));
  EXPECT_EQ(last_rows_[24], "Written ok");

  std::ofstream(dir_ / "PROG.BAK") << "backup\r\n";
  std::filesystem::permissions(dir_ / "PROG.BAK", std::filesystem::perms::owner_read);
  // Alt-O, Down, Enter: the Backup File option.
  EXPECT_EQ(session("{Esc}{Alt-O}{Down}{Down}{Enter}y{Alt-W}", {"PROG.BAS"}), 2);
  EXPECT_EQ(file("prog.bas"), "xold\r\n");
  EXPECT_EQ(file("PROG.BAK"), "backup\r\n");
  EXPECT_EQ(last_rows_[24], "Error writing backup. The old file is unchanged.");
  std::filesystem::permissions(dir_ / "PROG.BAK", std::filesystem::perms::owner_all);
  for (auto& e : std::filesystem::directory_iterator(dir_))
    EXPECT_NE(e.path().extension(), ".$$$") << e.path();
}

// kvn myprogram.bas: the host file is invisible to DOS; kvn says so, and
// the first save asks for a name the file can have.
TEST_F(MachineSession, CommandLineNameThatIsNoDosName) {
  std::ofstream(dir_ / "myprogram.bas") << "mine\r\n";
  EXPECT_EQ(session("{Esc}", {"myprogram.bas"}), 2);
  EXPECT_EQ(last_rows_[24], "Not a DOS file name (8.3): myprogram.bas");
  EXPECT_EQ(session("{Esc}x{Alt-W}GOOD{Enter}", {"myprogram.bas"}), 2);
  EXPECT_EQ(file("GOOD.BAS"), "x\r\n");
  EXPECT_EQ(file("myprogram.bas"), "mine\r\n");
}

TEST_F(MachineSession, PickerListsDriveFiles) {
  std::ofstream(dir_ / "b.bas") << "B\r\n";
  std::ofstream(dir_ / "a.bas") << "A\r\n";
  EXPECT_EQ(session("{Esc}{Alt-L}{Enter}{Down}{Enter}{Enter}", {}), 2);
  EXPECT_EQ(last_rows_[1], "B");
}

}  // namespace
}  // namespace kvn
