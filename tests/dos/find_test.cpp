/*
 * Checks directory searches made with INT 21h functions 4Eh and 4Fh and with find_first and
 * find_next. SetUp moves the transfer area to kDta and fills the drive with names in mixed case,
 * one that DOS cannot express and a directory ending in .BAS. The state of a search stays in its
 * transfer area or FindData, so find next must be given the one that find first filled. Names are
 * expected in upper case and in sorted order.
 */
#include "tests/dos/dos_fixture.h"

namespace kvn::test {
namespace {

class FindTest : public DosTest {
 protected:
  static constexpr uint16_t kDta = 0x4000;
  void SetUp() override {
    DosTest::SetUp();
    start_process();
    DosRegs r;
    r.dx = kDta;
    call(0x1A00, r);
    write_host(drive_ / "b.bas", "12345");
    write_host(drive_ / "A.BAS", "1");
    write_host(drive_ / "README", "");
    write_host(drive_ / "notes.txt", "");
    // This name has no 8.3 form, so *.BAS and *.* must pass over it.
    write_host(drive_ / "Not A Dos Name.bas", "");
    std::filesystem::create_directories(drive_ / "SRC.BAS");
    write_host(drive_ / "SRC.BAS" / "INNER.BAS", "");
  }
  // Every name find first/next gives for a pattern, or the error code.
  std::vector<std::string> names(const std::string& pattern, uint16_t attrs = 0,
                                 uint16_t* error = nullptr) {
    std::vector<std::string> out;
    DosRegs r;
    r.cx = attrs;
    r = call_path(0x4E00, pattern, r);
    // 4Fh goes on from the transfer area alone and needs no pattern. The loop ends on carry, when
    // AX holds the error code, 12h for an ordinary end.
    while (!r.carry()) {
      // The field holds up to twelve characters and a NUL. c_str() drops whatever follows the NUL.
      out.push_back(get_string(kBuf, kDta + 0x1E, 13).c_str());
      r = call(0x4F00);
    }
    if (error) *error = r.ax;
    return out;
  }
};

TEST_F(FindTest, WildcardsMatchInTheElevenCharacterForm) {
  using V = std::vector<std::string>;
  struct Case { const char* pattern; uint16_t attrs; V expect; };
  // Name and extension are matched as padded fields of 8 and 3 characters. README has a blank
  // extension, which *.* accepts, while "*" accepts nothing else. Attribute 10h adds directories
  // to the ordinary files.
  const Case cases[] = {
      {"*.BAS", 0, {"A.BAS", "B.BAS"}},
      {"*.*", 0, {"A.BAS", "B.BAS", "NOTES.TXT", "README"}},
      {"*", 0, {"README"}},  // "*" leaves the extension blank
      {"?.BAS", 0, {"A.BAS", "B.BAS"}},
      {"*.BAS", 0x10, {"A.BAS", "B.BAS", "SRC.BAS"}},
      {"SRC.BAS\\*.*", 0x10, {".", "..", "INNER.BAS"}},
      {"src.bas\\", 0, {}},
      {"b.bas", 0, {"B.BAS"}},
      {"*.XYZ", 0, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(names(c.pattern, c.attrs), c.expect) << c.pattern;
}

TEST_F(FindTest, TransferAreaLayout) {
  DosRegs r = call_path(0x4E00, "B.BAS");
  ASSERT_FALSE(r.carry());
  EXPECT_EQ(mem_.read8(kBuf, kDta + 0x15), 0x20);
  // The size is a 32-bit number with its low word first.
  EXPECT_EQ(mem_.read16(kBuf, kDta + 0x1A), 5);
  EXPECT_EQ(mem_.read16(kBuf, kDta + 0x1C), 0);
  EXPECT_EQ(get_string(kBuf, kDta + 0x1E, 6), std::string("B.BAS\0", 6));
  EXPECT_NE(mem_.read16(kBuf, kDta + 0x18), 0);  // a date
}

TEST_F(FindTest, MissingDirectoryIsToldApartFromNoMatch) {
  uint16_t e = 0;
  names("NOWHERE\\*.*", 0, &e);
  EXPECT_EQ(e, 0x03);
  names("*.XYZ", 0, &e);
  EXPECT_EQ(e, 0x12);
  names("Q:*.*", 0, &e);
  EXPECT_EQ(e, 0x0F);
}

TEST_F(FindTest, FindNextSeesWhatTheProgramChangedMeanwhile) {
  FindData d;
  ASSERT_EQ(dos_->find_first("*.BAS", 0, d), DosError::kNone);
  EXPECT_EQ(d.name(), "A.BAS");
  uint16_t h = 0, done = 0;
  ASSERT_EQ(dos_->create("AB.BAS", 0, h), DosError::kNone);
  ASSERT_EQ(dos_->write(h, "xy", 2, done), DosError::kNone);
  dos_->close(h);
  // AB.BAS was made after the search began and sorts between A.BAS and B.BAS, so a list saved by
  // find_first would miss it.
  ASSERT_EQ(dos_->find_next(d), DosError::kNone);
  EXPECT_EQ(d.name(), "AB.BAS");
  EXPECT_EQ(d.size(), 2u);
  ASSERT_EQ(dos_->remove("B.BAS"), DosError::kNone);
  EXPECT_EQ(dos_->find_next(d), DosError::kNoMoreFiles);
}

TEST_F(FindTest, DeletingEachFileFoundMissesNone) {
  write_host(drive_ / "C.BAS", "");
  std::vector<std::string> deleted;
  FindData d;
  // A search that only counted entries would skip files here: with A.BAS gone, the second entry is
  // C.BAS and not B.BAS.
  for (DosError e = dos_->find_first("*.BAS", 0, d); e == DosError::kNone; e = dos_->find_next(d)) {
    deleted.push_back(d.name());
    ASSERT_EQ(dos_->remove(d.name()), DosError::kNone);
  }
  EXPECT_EQ(deleted, (std::vector<std::string>{"A.BAS", "B.BAS", "C.BAS"}));
}

TEST_F(FindTest, TwoSearchesInTwoTransferAreasDoNotDisturbEachOther) {
  FindData one, two;
  ASSERT_EQ(dos_->find_first("*.BAS", 0, one), DosError::kNone);
  ASSERT_EQ(dos_->find_first("*.TXT", 0, two), DosError::kNone);
  EXPECT_EQ(one.name(), "A.BAS");
  EXPECT_EQ(two.name(), "NOTES.TXT");
  ASSERT_EQ(dos_->find_next(one), DosError::kNone);
  EXPECT_EQ(one.name(), "B.BAS");
  EXPECT_EQ(one.size(), 5u);
  EXPECT_EQ(dos_->find_next(two), DosError::kNoMoreFiles);
  EXPECT_EQ(dos_->find_next(one), DosError::kNoMoreFiles);
  FindData blank;
  // A FindData that no search has filled simply reports the end.
  EXPECT_EQ(dos_->find_next(blank), DosError::kNoMoreFiles);
}

}  // namespace
}  // namespace kvn::test
