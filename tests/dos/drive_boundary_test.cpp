// The edge of drive C:: host entries programs cannot see (links leading
// out, dangling links, fifos), device names, hard links to outside data,
// the printer file, and a host process swapping links while a program
// works. Nothing may be read, written, made or changed outside the drive.
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <thread>

#include "tests/dos/dos_fixture.h"

namespace kvn::test {
namespace {

namespace fs = std::filesystem;

class DriveBoundaryTest : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    start_process();
    outside_ = root_ / "outside";
    fs::create_directories(outside_);
    write_host(outside_ / "secret.txt", "secret");
    write_host(outside_ / "hard.txt", "shared");
    write_host(drive_ / "A.TXT", "a");
    fs::create_symlink(outside_ / "secret.txt", drive_ / "OUT.TXT");
    fs::create_symlink(outside_ / "made.txt", drive_ / "DANGLE.TXT");
    fs::create_symlink("missing.txt", drive_ / "DANGIN.TXT");
    ASSERT_EQ(::mkfifo((drive_ / "PIPE").c_str(), 0666), 0);
    fs::create_hard_link(outside_ / "hard.txt", drive_ / "HARD.TXT");
  }
  // Two paths for 56h: DS:DX the old name, ES:DI the new one.
  DosRegs rename(const std::string& from, const std::string& to) {
    put_string(0x0000, from);
    put_string(0x0200, to);
    DosRegs r;
    r.dx = 0;
    r.es = kBuf;
    r.di = 0x0200;
    return call(0x5600, r);
  }
  // Everything outside the drive as it was set up.
  void expect_outside_untouched() {
    EXPECT_EQ(read_host(outside_ / "secret.txt"), "secret");
    EXPECT_EQ(read_host(outside_ / "hard.txt"), "shared");
    EXPECT_FALSE(fs::exists(outside_ / "made.txt"));
    struct stat st;
    ASSERT_EQ(::stat((outside_ / "secret.txt").c_str(), &st), 0);
    EXPECT_NE(st.st_mode & 0200, 0u);
    size_t n = 0;
    for (auto& e : fs::directory_iterator(outside_)) n += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(n, 2u);
  }
  fs::path outside_;
};

TEST_F(DriveBoundaryTest, InvisibleEntriesAndDeviceNamesAreAccessDenied) {
  struct Case {
    const char* what;
    uint16_t ax;
    const char* path;
    const char* to;  // for rename
    uint16_t error;
  };
  const Case cases[] = {
      {"rename onto a link leading out", 0x5600, "A.TXT", "OUT.TXT", 0x05},
      {"rename onto a dangling link", 0x5600, "A.TXT", "dangle.txt", 0x05},
      {"rename onto a dangling link inside", 0x5600, "A.TXT", "DANGIN.TXT", 0x05},
      {"rename onto a fifo", 0x5600, "A.TXT", "PIPE", 0x05},
      {"rename to a device", 0x5600, "A.TXT", "CON", 0x05},
      {"rename to a device with extension", 0x5600, "A.TXT", "NUL.TXT", 0x05},
      {"rename to a printer", 0x5600, "A.TXT", "LPT1", 0x05},
      {"rename from a device", 0x5600, "AUX", "B.TXT", 0x05},
      {"create on a fifo", 0x3C00, "PIPE", nullptr, 0x05},
      {"create-new on a fifo", 0x5B00, "PIPE", nullptr, 0x05},
      {"create on a dangling link", 0x3C00, "DANGLE.TXT", nullptr, 0x05},
      {"create on a dangling link inside", 0x3C00, "DANGIN.TXT", nullptr, 0x05},
      {"create on a link leading out", 0x3C00, "OUT.TXT", nullptr, 0x05},
      {"open a fifo", 0x3D02, "PIPE", nullptr, 0x02},
      {"open a link leading out", 0x3D00, "OUT.TXT", nullptr, 0x02},
      {"mkdir a device", 0x3900, "CON", nullptr, 0x05},
      {"mkdir NUL", 0x3900, "NUL", nullptr, 0x05},
      {"mkdir a device with extension", 0x3900, "PRN.DIR", nullptr, 0x05},
      {"mkdir over a fifo", 0x3900, "PIPE", nullptr, 0x05},
      {"mkdir over a dangling link", 0x3900, "DANGLE.TXT", nullptr, 0x05},
      {"chmod through a link leading out", 0x4301, "OUT.TXT", nullptr, 0x02},
      {"delete a fifo", 0x4100, "PIPE", nullptr, 0x02},
      {"write a file linked to outside data", 0x3D01, "HARD.TXT", nullptr, 0x05},
      {"empty a file linked to outside data", 0x3C00, "HARD.TXT", nullptr, 0x05},
      {"chmod a file linked to outside data", 0x4301, "HARD.TXT", nullptr, 0x05},
  };
  for (const Case& c : cases) {
    DosRegs r;
    if (c.to) {
      r = rename(c.path, c.to);
    } else {
      DosRegs in;
      in.cx = 1;  // read-only, for 43h01h
      r = call_path(c.ax, c.path, in);
    }
    EXPECT_TRUE(r.carry()) << c.what;
    EXPECT_EQ(r.ax, c.error) << c.what;
  }
  // The host entries are as they were, and nothing new is on the drive.
  EXPECT_TRUE(fs::is_symlink(drive_ / "OUT.TXT"));
  EXPECT_TRUE(fs::is_symlink(drive_ / "DANGLE.TXT"));
  EXPECT_TRUE(fs::is_fifo(drive_ / "PIPE"));
  EXPECT_EQ(read_host(drive_ / "A.TXT"), "a");
  for (const char* name : {"CON", "NUL", "NUL.TXT", "LPT1", "PRN.DIR", "B.TXT", "missing.txt"})
    EXPECT_FALSE(fs::exists(fs::symlink_status(drive_ / name))) << name;
  expect_outside_untouched();
  // A file linked twice may still be read.
  DosRegs r = call_path(0x3D00, "HARD.TXT");
  EXPECT_FALSE(r.carry());
}

TEST_F(DriveBoundaryTest, ExecDoesNotLoadWhatALinkLeadsOutTo) {
  write_host(outside_ / "prog.com", std::string(16, '\x90'));
  fs::create_symlink(outside_ / "prog.com", drive_ / "PROG.COM");
  Dos::LoadResult res = dos_->load_program("PROG.COM", {});
  EXPECT_FALSE(res.ok());
  EXPECT_EQ(res.error, DosError::kFileNotFound);
}

TEST_F(DriveBoundaryTest, PrinterFileFollowsTheDriveRules) {
  for (bool fifo : {false, true}) {
    fs::remove(printer_);
    if (fifo) {
      ASSERT_EQ(::mkfifo(printer_.c_str(), 0666), 0);
    } else {
      fs::create_symlink(outside_ / "printed.txt", printer_);
    }
    uint16_t done = 0;
    EXPECT_NE(dos_->write(4, "abc", 3, done), DosError::kNone) << fifo;
    EXPECT_FALSE(fs::exists(outside_ / "printed.txt"));
  }
  // A link that stays on the drive is followed, as for any file.
  fs::remove(printer_);
  write_host(drive_ / "PAPER.TXT", "");
  fs::create_symlink("PAPER.TXT", printer_);
  uint16_t done = 0;
  EXPECT_EQ(dos_->write(4, "ok", 2, done), DosError::kNone);
  EXPECT_EQ(read_host(drive_ / "PAPER.TXT"), "ok");
}

// A host process that can write into the drive swaps a directory of the
// drive with a link leading out (and a link inside with one leading out)
// while a program creates, changes and loads files through them. Not one of
// them may land outside.
TEST_F(DriveBoundaryTest, LinkSwappedDuringCallsNeverLeadsOut) {
  fs::create_directories(drive_ / "SUB");
  fs::create_symlink(outside_, drive_ / "swap");
  write_host(outside_ / "PROG.COM", std::string(16, '\x90'));
  fs::create_symlink("SUB/F.TXT", drive_ / "F.TXT");
  fs::create_symlink(outside_ / "F.TXT", drive_ / "fswap");
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    std::string d = drive_.string();
    while (!stop) {
      ::renameat2(AT_FDCWD, (d + "/SUB").c_str(), AT_FDCWD, (d + "/swap").c_str(), RENAME_EXCHANGE);
      ::renameat2(AT_FDCWD, (d + "/F.TXT").c_str(), AT_FDCWD, (d + "/fswap").c_str(),
                  RENAME_EXCHANGE);
    }
  });
  for (int i = 0; i < 4000; ++i) {
    std::string name = "SUB\\N" + std::to_string(i) + ".TXT";
    DosRegs r = call_path(0x3C00, name);
    if (!r.carry()) {
      DosRegs c;
      c.bx = r.ax;
      call(0x3E00, c);
    }
    DosRegs ro;
    ro.cx = 1;
    call_path(0x4301, name, ro);
    r = call_path(0x3C00, "F.TXT");
    if (!r.carry()) {
      DosRegs c;
      c.bx = r.ax;
      call(0x3E00, c);
    }
    if (i % 8 == 0) {
      EXPECT_FALSE(dos_->load_program("SUB\\PROG.COM", {}).ok());
    }
  }
  stop = true;
  swapper.join();
  size_t escaped = 0;
  for (auto& e : fs::directory_iterator(outside_))
    escaped += e.path().filename() != "secret.txt" && e.path().filename() != "hard.txt" &&
               e.path().filename() != "PROG.COM";
  EXPECT_EQ(escaped, 0u);
  fs::remove(outside_ / "PROG.COM");
  expect_outside_untouched();
}

}  // namespace
}  // namespace kvn::test
