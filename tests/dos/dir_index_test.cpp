// The index of host names behind DOS lookups must never hide a file: not
// one made by a host process a moment after the directory was read (in
// the same tick of the file system's clock), nor one of our own.
#include "tests/dos/dos_fixture.h"

namespace kvn::test {
namespace {

// PREFIX, the number, then SUFFIX (built in steps: a chain of + trips a
// false warning of GCC).
std::string numbered(const char* prefix, int i, const char* suffix) {
  std::string s = prefix;
  s += std::to_string(i);
  s += suffix;
  return s;
}

TEST_F(DosTest, HostFilesMadeRightAfterALookupAreFound) {
  start_process();
  for (int i = 0; i < 50; ++i) {
    std::string name = numbered("H", i, ".TXT");
    uint16_t h = 0;
    ASSERT_EQ(dos_->open(name, 0, h), DosError::kFileNotFound);  // the directory is read now
    write_host(drive_ / name, "x");                               // and changed at once
    ASSERT_EQ(dos_->open(name, 0, h), DosError::kNone) << name;
    dos_->close(h);
    write_host(drive_ / numbered("d", i, "") / "IN.TXT", "y");
    ASSERT_EQ(dos_->open(numbered("D", i, "\\IN.TXT"), 0, h), DosError::kNone) << i;
    dos_->close(h);
  }
}

TEST_F(DosTest, OwnChangesKeepTheIndexInStep) {
  start_process();
  uint16_t h = 0;
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(dos_->create(numbered("F", i, ".DAT"), 0, h), DosError::kNone);
    dos_->close(h);
  }
  ASSERT_EQ(dos_->rename("F0.DAT", "G0.DAT"), DosError::kNone);
  ASSERT_EQ(dos_->remove("F1.DAT"), DosError::kNone);
  EXPECT_EQ(dos_->open("F0.DAT", 0, h), DosError::kFileNotFound);
  EXPECT_EQ(dos_->open("F1.DAT", 0, h), DosError::kFileNotFound);
  ASSERT_EQ(dos_->open("G0.DAT", 0, h), DosError::kNone);
  dos_->close(h);
  FindData dta;
  int found = 0;
  for (DosError e = dos_->find_first("*.DAT", 0, dta); e == DosError::kNone; e = dos_->find_next(dta))
    ++found;
  EXPECT_EQ(found, 199);
}

}  // namespace
}  // namespace kvn::test
