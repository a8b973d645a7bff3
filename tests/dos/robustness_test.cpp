// Whatever registers a program passes, DOS answers and never crashes, hangs
// or touches the host outside its drive.
#include <random>

#include "tests/dos/dos_fixture.h"

namespace kvn::test {
namespace {

TEST_F(DosTest, RandomCallsAreAnsweredSafely) {
  write_host(root_ / "OUTSIDE.TXT", "keep");
  write_host(drive_ / "A.TXT", "0123456789");
  std::filesystem::create_directories(drive_ / "SUB");
  std::mt19937 rng(12345);
  auto word = [&] { return uint16_t(rng()); };
  // Names worth trying more often than random bytes would.
  const char* names[] = {"A.TXT", "..\\OUTSIDE.TXT", "SUB\\..\\..\\A.TXT", "*.*", "CON", "SUB",
                         "C:\\SUB\\NEW.DAT", "", "\\", "NUL", "Z:\\X", "A.TXT\\B"};
  for (int i = 0; i < 20000; ++i) {
    if (dos_->current_psp() == 0 || dos_->ended()) start_process();
    host_.keys = {0x1E61, 0x1C0D};
    DosRegs r;
    r.ax = word();
    r.bx = uint16_t(word() % 4 ? word() % 24 : word());  // mostly plausible handles
    r.cx = word();
    r.dx = word();
    r.si = word();
    r.di = word();
    r.ds = kBuf;
    r.es = word() % 2 ? kBuf : word();
    r.ss = kBuf;
    r.sp = 0xFF00;
    uint8_t ah = r.ah();
    if (ah == 0x31) continue;  // would keep blocks for ever; covered elsewhere
    if (rng() % 2) {
      put_string(uint16_t(r.dx = 0x100), names[rng() % std::size(names)]);
      put_string(uint16_t(r.di = 0x200), names[rng() % std::size(names)]);
      r.es = kBuf;
    }
    dos_->int21(r);
  }
  EXPECT_EQ(read_host(root_ / "OUTSIDE.TXT"), "keep");
  for (const auto& e : std::filesystem::recursive_directory_iterator(root_)) {
    std::string rel = std::filesystem::relative(e.path(), root_).string();
    EXPECT_TRUE(rel == "OUTSIDE.TXT" || rel.rfind("drive", 0) == 0 || rel == "printer.txt") << rel;
  }
}

}  // namespace
}  // namespace kvn::test
