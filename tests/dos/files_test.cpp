/*
 * Exercises the DOS file functions: a test fills registers, issues an INT 21h call and then checks
 * the carry flag, the returned registers and the resulting host file under drive_. The helpers
 * pass data through emulated memory in segment kBuf, with bytes to write at offset 1000h and bytes
 * read at 2000h. SetUp starts a process before each FilesTest, and open handles are counted per
 * program. The last test instead builds a Dos of its own, because it needs a different printer
 * path.
 */
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include "tests/dos/dos_fixture.h"

namespace kvn::test {
namespace {

// create, read and close expect success themselves, while write hands back the registers so that a
// test can look at a refusal or a short count.
class FilesTest : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    start_process();
  }
  // 3Ch returns the new handle in AX. After a failure AX holds the error code instead, so the
  // returned value is then no handle.
  uint16_t create(const std::string& path) {
    DosRegs r = call_path(0x3C00, path);
    EXPECT_FALSE(r.carry()) << path << " error " << r.ax;
    return r.ax;
  }
  // The count goes into the 16-bit CX, and data longer than 1000h bytes would run into the area
  // that read uses. An empty string gives a count of 0, which DOS takes as an order to cut the
  // file at its position.
  DosRegs write(uint16_t h, const std::string& data) {
    for (size_t i = 0; i < data.size(); ++i) mem_.write8(kBuf, uint16_t(0x1000 + i), uint8_t(data[i]));
    DosRegs r;
    r.bx = h;
    r.cx = uint16_t(data.size());
    r.dx = 0x1000;
    return call(0x4000, r);
  }
  // Returns AX bytes, the count really read, so asking for more than is left gives a shorter
  // string and not an error.
  std::string read(uint16_t h, uint16_t n) {
    DosRegs r;
    r.bx = h;
    r.cx = n;
    r.dx = 0x2000;
    r = call(0x3F00, r);
    EXPECT_FALSE(r.carry());
    return get_string(kBuf, 0x2000, r.ax);
  }
  void close(uint16_t h) {
    DosRegs r;
    r.bx = h;
    EXPECT_FALSE(call(0x3E00, r).carry());
  }
};

TEST_F(FilesTest, CreateWriteSeekReadRoundTrip) {
  uint16_t h = create("C:\\NOTES.TXT");
  EXPECT_GE(h, 5);  // 0-4 are the standard handles
  DosRegs w = write(h, "hello, world");
  EXPECT_FALSE(w.carry());
  EXPECT_EQ(w.ax, 12);
  DosRegs s;
  s.bx = h;
  s.cx = 0;
  s.dx = 7;
  // 42h takes the offset in CX:DX, high word first, and gives the new position back in DX:AX. AL
  // chooses the origin: 0 for the start, 1 for the current position, 2 for the end.
  s = call(0x4200, s);
  EXPECT_FALSE(s.carry());
  EXPECT_EQ(s.ax, 7);
  // Five bytes are left between position 7 and the end at 12, so the request for 100 comes back
  // short.
  EXPECT_EQ(read(h, 100), "world");
  // Seek relative to the end, with a negative offset in CX:DX.
  s = DosRegs{};
  s.bx = h;
  // FFFF:FFFB is -5 as a signed 32-bit number, and 12 - 5 = 7.
  s.cx = 0xFFFF;
  s.dx = 0xFFFB;
  s = call(0x4202, s);
  EXPECT_EQ(s.ax, 7);
  EXPECT_EQ(s.dx, 0);
  // Before the start leads to the end.
  s = DosRegs{};
  s.bx = h;
  // FFFF:FF00 is -256, counted from position 7, which would be -249. The call still succeeds and
  // the position becomes 12, the length of the file.
  s.cx = 0xFFFF;
  s.dx = 0xFF00;
  s = call(0x4201, s);
  EXPECT_FALSE(s.carry());
  EXPECT_EQ(s.ax, 12);
  EXPECT_EQ(s.dx, 0);
  close(h);
  // New files get the upper-case DOS spelling on the host.
  EXPECT_EQ(read_host(drive_ / "NOTES.TXT"), "hello, world");
}

TEST_F(FilesTest, NamesMatchHostFilesWithoutRegardToCase) {
  write_host(drive_ / "sub" / "ReadMe.txt", "abc");
  // The path mixes both kinds of slash and differs in case from the host's sub/ReadMe.txt in each
  // part.
  DosRegs r = call_path(0x3D00, "c:/SUB\\readme.TXT");
  ASSERT_FALSE(r.carry()) << r.ax;
  EXPECT_EQ(read(r.ax, 10), "abc");
}

TEST_F(FilesTest, OpenErrorsCarryDosCodes) {
  write_host(drive_ / "RO.TXT", "x");
  ::chmod((drive_ / "RO.TXT").c_str(), 0444);
  std::filesystem::create_directories(drive_ / "DIR");
  struct Case { uint16_t ax; const char* path; uint16_t error; };
  // Each row holds AX, the path and the expected error. A missing last name gives 2, a missing
  // directory before it 3, and drive D: 0Fh. A directory opened or created as a file gives 5. A
  // name too long for the 8.3 form, or one with a wildcard, counts as not found.
  const Case cases[] = {
      {0x3D00, "MISSING.TXT", 0x02},
      {0x3D00, "NODIR\\FILE.TXT", 0x03},
      {0x3D00, "D:\\FILE.TXT", 0x0F},
      {0x3D00, "DIR", 0x05},
      {0x3D00, "TOOLONGNAME.TXT", 0x02},
      {0x3D00, "*.TXT", 0x02},
      {0x3D07, "RO.TXT", 0x0C},  // access code 7 does not exist
      {0x3C00, "NODIR\\NEW.TXT", 0x03},
      {0x3C00, "DIR", 0x05},
      {0x5B00, "RO.TXT", 0x50},  // create-new of a name that exists
  };
  for (const Case& c : cases) {
    DosRegs r = call_path(c.ax, c.path);
    EXPECT_TRUE(r.carry()) << c.path;
    EXPECT_EQ(r.ax, c.error) << c.path;
  }
  if (::geteuid() != 0) {  // root may write anything
    DosRegs r = call_path(0x3D01, "RO.TXT");
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, 0x05);
  }
  // The refused calls, create-new among them, must not have emptied or changed the file.
  EXPECT_EQ(read_host(drive_ / "RO.TXT"), "x");
}

TEST_F(FilesTest, AccessModesAreEnforcedPerHandle) {
  write_host(drive_ / "A.TXT", "data");
  DosRegs r = call_path(0x3D00, "A.TXT");  // read only
  // The host file is writable, so the error 5 comes from the access code given at the open and not
  // from the host's permissions.
  DosRegs w = write(r.ax, "zz");
  EXPECT_TRUE(w.carry());
  EXPECT_EQ(w.ax, 0x05);
  r = call_path(0x3D01, "A.TXT");  // write only
  // The registers are filled in by hand because the read helper would itself report the expected
  // carry as a failure.
  DosRegs rd;
  rd.bx = r.ax;
  rd.cx = 4;
  rd.dx = 0x2000;
  rd = call(0x3F00, rd);
  EXPECT_TRUE(rd.carry());
  EXPECT_EQ(rd.ax, 0x05);
  EXPECT_EQ(read_host(drive_ / "A.TXT"), "data");
}

TEST_F(FilesTest, TwentyHandlesPerProgramThenTooManyOpenFiles) {
  write_host(drive_ / "F.TXT", "x");
  std::vector<uint16_t> handles;
  // Handles 0 to 4 are taken by the standard devices, so fifteen opens get 5 to 19 and fill the
  // table of twenty.
  for (int i = 0; i < 15; ++i) {
    DosRegs r = call_path(0x3D00, "F.TXT");
    ASSERT_FALSE(r.carry()) << i;
    handles.push_back(r.ax);
  }
  EXPECT_EQ(handles.back(), 19);
  DosRegs r = call_path(0x3D00, "F.TXT");
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 0x04);
  // A create that finds no free handle must fail before it makes the host file.
  r = call_path(0x3C00, "NEW.TXT");
  EXPECT_EQ(r.ax, 0x04);
  EXPECT_FALSE(std::filesystem::exists(drive_ / "NEW.TXT"));  // nothing half-made
  // handles[3] is 8. With the rest of the table full, the next open can only get that freed
  // number.
  close(handles[3]);
  r = call_path(0x3D00, "F.TXT");
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(r.ax, handles[3]);
}

TEST_F(FilesTest, InvalidHandles) {
  // 7 fits in the table of twenty but is not open, 20 is the first number past the table, and
  // FFFFh is the largest that BX can hold.
  for (uint16_t h : {uint16_t(7), uint16_t(20), uint16_t(0xFFFF)}) {
    DosRegs r;
    r.bx = h;
    r = call(0x3E00, r);
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, 0x06);
  }
  uint16_t h = create("X.TXT");
  close(h);
  DosRegs r;
  r.bx = h;
  EXPECT_EQ(call(0x3E00, r).ax, 0x06);  // closed twice
}

TEST_F(FilesTest, WriteOfZeroBytesTruncatesAtThePosition) {
  uint16_t h = create("T.TXT");
  write(h, "0123456789");
  DosRegs s;
  s.bx = h;
  s.dx = 4;
  call(0x4200, s);
  // The position is 4, so a count of zero keeps the first four of the ten bytes.
  DosRegs w = write(h, "");
  EXPECT_FALSE(w.carry());
  close(h);
  EXPECT_EQ(read_host(drive_ / "T.TXT"), "0123");
}

TEST_F(FilesTest, DuplicateHandlesShareThePosition) {
  write_host(drive_ / "D.TXT", "abcdef");
  uint16_t h = call_path(0x3D00, "D.TXT").ax;
  DosRegs d;
  d.bx = h;
  d = call(0x4500, d);
  ASSERT_FALSE(d.carry());
  uint16_t h2 = d.ax;
  EXPECT_EQ(read(h, 2), "ab");
  // A copy with a position of its own would read "ab" again here.
  EXPECT_EQ(read(h2, 2), "cd");
  close(h);
  EXPECT_EQ(read(h2, 2), "ef");  // still open through the copy
  // 46h: handle 1 (the console) now reads the file too.
  DosRegs f;
  // 46h takes the open handle in BX and the handle to redirect in CX.
  f.bx = h2;
  f.cx = 1;
  EXPECT_FALSE(call(0x4600, f).carry());
  DosRegs s;
  // Three reads of two bytes have left the shared position at 6, the end, so it has to go back to
  // 0 before handle 1 can read anything.
  s.bx = 1;
  call(0x4200, s);
  EXPECT_EQ(read(1, 3), "abc");
}

TEST_F(FilesTest, ConsoleAndPrinterHandles) {
  DosRegs w = write(1, "on screen");
  EXPECT_EQ(w.ax, 9);
  EXPECT_EQ(host_.screen, "on screen");
  // Handle 4 is the printer without any open. Opening LPT1 reaches the same device, so both writes
  // end up one after the other in the same host file.
  write(4, "to paper");
  uint16_t prn = call_path(0x3D01, "LPT1").ax;
  write(prn, "!");
  EXPECT_EQ(read_host(printer_), "to paper!");
  // NUL is recognised in spite of the directory, which does not exist, and of the extension. A
  // write to it reports all four bytes as taken.
  uint16_t nul = call_path(0x3D02, "C:\\ANYDIR\\NUL.TXT").ax;
  EXPECT_EQ(write(nul, "gone").ax, 4);
  host_.type("typed\r");
  // The carriage return ends the read well before 100 bytes and arrives with a line feed added.
  // The typed characters are also echoed, so they follow the earlier text on the screen.
  EXPECT_EQ(read(0, 100), "typed\r\n");
  EXPECT_EQ(host_.screen, "on screentyped\r\n");
}

TEST_F(FilesTest, DeviceInformation) {
  uint16_t h = create("INFO.TXT");
  struct Case { uint16_t handle; uint16_t info; };
  // Bit 7 of the low byte marks a device, as in D3h. For a file it is clear and bits 0 to 5 give
  // the drive, counted from 0 for A, so 0042h is drive 2 (C) with bit 6 set, which means not yet
  // written.
  for (Case c : {Case{0, 0x80D3}, Case{1, 0x80D3}, Case{h, 0x0042}}) {
    DosRegs r;
    r.bx = c.handle;
    r = call(0x4400, r);
    EXPECT_FALSE(r.carry());
    EXPECT_EQ(r.dx, c.info) << c.handle;
  }
  write(h, "x");
  DosRegs r;
  r.bx = h;
  EXPECT_EQ(call(0x4400, r).dx, 0x0002);  // written: bit 6 clear, drive C
}

TEST_F(FilesTest, DeleteRenameAndAttributes) {
  write_host(drive_ / "OLD.TXT", "1");
  std::filesystem::create_directories(drive_ / "SUB");
  // 56h expects the new name at ES:DI, here kBuf:0100h, while call_path supplies the old one. The
  // new name is in SUB, so the rename also moves the file to another directory.
  put_string(0x100, "SUB\\NEW.TXT");
  DosRegs r;
  r.es = kBuf;
  r.di = 0x100;
  r = call_path(0x5600, "OLD.TXT", r);
  EXPECT_FALSE(r.carry()) << r.ax;
  EXPECT_EQ(read_host(drive_ / "SUB" / "NEW.TXT"), "1");
  write_host(drive_ / "OTHER.TXT", "2");
  r = DosRegs{};
  r.es = kBuf;
  r.di = 0x100;
  // The string at 0100h still names SUB\NEW.TXT, which the first rename made. A rename does not
  // replace a file, so it fails with 5.
  r = call_path(0x5600, "OTHER.TXT", r);
  EXPECT_EQ(r.ax, 0x05);  // the target exists
  put_string(0x100, "D:\\X.TXT");
  r = DosRegs{};
  r.es = kBuf;
  r.di = 0x100;
  EXPECT_EQ(call_path(0x5600, "OTHER.TXT", r).ax, 0x0F);
  r = call_path(0x4300, "SUB");
  // 10h is the directory attribute. An ordinary host file shows 20h, the archive bit.
  EXPECT_EQ(r.cx, 0x10);
  r = call_path(0x4300, "OTHER.TXT");
  EXPECT_EQ(r.cx, 0x20);
  DosRegs a;
  a.cx = 0x01;
  EXPECT_FALSE(call_path(0x4301, "OTHER.TXT", a).carry());
  // Only 01h was set, yet the archive bit is still reported, so the value is 20h + 01h = 21h.
  EXPECT_EQ(call_path(0x4300, "OTHER.TXT").cx, 0x21);
  EXPECT_EQ(call_path(0x4100, "OTHER.TXT").ax, 0x05);  // read-only
  // The read-only bit has to be cleared first, or 41h refuses again with error 5.
  a.cx = 0x00;
  call_path(0x4301, "OTHER.TXT", a);
  EXPECT_FALSE(call_path(0x4100, "OTHER.TXT").carry());
  EXPECT_FALSE(std::filesystem::exists(drive_ / "OTHER.TXT"));
  EXPECT_EQ(call_path(0x4100, "OTHER.TXT").ax, 0x02);
  EXPECT_EQ(call_path(0x4100, "SUB").ax, 0x02);  // delete finds files only
}

TEST_F(FilesTest, DirectoriesAndTheCurrentDirectory) {
  EXPECT_FALSE(call_path(0x3900, "GAMES").carry());
  EXPECT_TRUE(std::filesystem::is_directory(drive_ / "GAMES"));
  EXPECT_EQ(call_path(0x3900, "GAMES").ax, 0x05);
  EXPECT_EQ(call_path(0x3900, "NO\\SUCH").ax, 0x03);
  EXPECT_FALSE(call_path(0x3B00, "games").carry());
  DosRegs r;
  r.si = 0x300;
  r = call(0x4700, r);
  EXPECT_FALSE(r.carry());
  // 47h gives the path without a drive letter or leading backslash, closed by a NUL. It is in
  // upper case although the directory was entered as "games".
  EXPECT_EQ(get_string(kBuf, 0x300, 6), std::string("GAMES\0", 6));
  // Relative names now start in GAMES, and ".." leads back.
  uint16_t h = create("HI.TXT");
  close(h);
  EXPECT_TRUE(std::filesystem::exists(drive_ / "GAMES" / "HI.TXT"));
  EXPECT_EQ(call_path(0x3A00, "\\GAMES").ax, 0x10);  // current directory
  EXPECT_FALSE(call_path(0x3B00, "..").carry());
  // Once GAMES is no longer current the reason for the refusal changes from 10h to 5, because
  // HI.TXT is still in it.
  EXPECT_EQ(call_path(0x3A00, "GAMES").ax, 0x05);  // not empty
  EXPECT_EQ(call_path(0x3B00, "NOWHERE").ax, 0x03);
  DosRegs d;
  // DL counts drives from 1 for A, with 0 for the default drive, so 5 is E:, which does not exist.
  d.dx = 5;
  EXPECT_EQ(call(0x4700, d).ax, 0x0F);
}

TEST_F(FilesTest, NothingOutsideTheDriveIsReachable) {
  write_host(root_ / "SECRET.TXT", "secret");
  std::filesystem::create_symlink(root_ / "SECRET.TXT", drive_ / "LINK.TXT");
  std::filesystem::create_directory_symlink(root_, drive_ / "UP");
  write_host(drive_ / "inner.txt", "inner");
  std::filesystem::create_symlink(drive_ / "inner.txt", drive_ / "ALIAS.TXT");
  write_host(drive_ / "long file name.text", "hidden");
  // The paths try to leave the drive by ".." steps, by a link to a file and by a link to a
  // directory. The last one asks for a shortened alias of the long host name, and such aliases are
  // not provided.
  for (const char* p : {"..\\SECRET.TXT", "\\..\\..\\SECRET.TXT", "LINK.TXT", "UP\\SECRET.TXT",
                        "C:..\\SECRET.TXT", "LONGFI~1.TEX"}) {
    DosRegs r = call_path(0x3D00, p);
    EXPECT_TRUE(r.carry()) << p;
  }
  // ".." at the root stays at the root.
  DosRegs r = call_path(0x3D00, "..\\..\\INNER.TXT");
  ASSERT_FALSE(r.carry());
  EXPECT_EQ(read(r.ax, 10), "inner");
  // A link that stays on the drive is followed.
  r = call_path(0x3D00, "ALIAS.TXT");
  ASSERT_FALSE(r.carry());
  EXPECT_EQ(read(r.ax, 10), "inner");
  // Creating over an outside link must not write through it.
  r = call_path(0x3C00, "LINK.TXT");
  // The create may fail or may make a new file here. What counts is that the outside file keeps
  // its text.
  if (!r.carry()) close(r.ax);
  EXPECT_EQ(read_host(root_ / "SECRET.TXT"), "secret");
  // Deleting a link removes the link, not the file it names.
  EXPECT_FALSE(call_path(0x4100, "ALIAS.TXT").carry());
  EXPECT_EQ(read_host(drive_ / "inner.txt"), "inner");
}

// The host's file-size limit (in place from the start, as a shell's ulimit
// gives it) stands for a full disk.
TEST_F(FilesTest, FullDiskGivesAShortCountWithCarryClear) {
  struct rlimit old;
  ::getrlimit(RLIMIT_FSIZE, &old);
  // Growing a file past the limit raises SIGXFSZ, which by default ends the whole test program.
  // With the signal ignored, the host write fails with an error instead.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit lim = old;
  // Only the soft limit changes, because an ordinary process may raise that one back to its old
  // value afterwards.
  lim.rlim_cur = 10;
  ::setrlimit(RLIMIT_FSIZE, &lim);
  uint16_t h = create("BIG.DAT");
  std::string counts;  // a byte at a time, as DOS holds such writes
  // Each one-byte write should return 1 in AX, which becomes the digit '1', so eight good writes
  // give eight ones and use 8 of the 10 bytes.
  for (char c : std::string("keep0123")) counts += char('0' + write(h, std::string(1, c)).ax);
  // Two bytes are left under the limit, so only "45" fits and AX is 2. The write after it finds no
  // room and returns 0, still without carry.
  DosRegs w = write(h, "456789");
  DosRegs z = write(h, "z");
  close(h);
  ::setrlimit(RLIMIT_FSIZE, &old);
  // The limit and the signal handler apply to the whole process, so both are put back before the
  // checks.
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(counts, "11111111");
  EXPECT_FALSE(w.carry());
  EXPECT_EQ(w.ax, 2);
  EXPECT_FALSE(z.carry());
  EXPECT_EQ(z.ax, 0);
  EXPECT_EQ(read_host(drive_ / "BIG.DAT"), "keep012345");
}

TEST_F(FilesTest, FileTimeAndLocks) {
  uint16_t h = create("STAMP.TXT");
  DosRegs s;
  s.bx = h;
  // Hours take bits 11 to 15, minutes 5 to 10 and seconds 0 to 4. Seconds are stored halved, so
  // the 10 stands for 20.
  s.cx = uint16_t(13 << 11 | 45 << 5 | 10);          // 13:45:20
  // Bits 9 to 15 hold the years since 1980, here 21, bits 5 to 8 the month and bits 0 to 4 the
  // day.
  s.dx = uint16_t((2001 - 1980) << 9 | 7 << 5 | 4);  // 4-Jul-2001
  EXPECT_FALSE(call(0x5701, s).carry());
  DosRegs g;
  g.bx = h;
  g = call(0x5700, g);
  EXPECT_EQ(g.cx, s.cx);
  EXPECT_EQ(g.dx, s.dx);
  uint16_t other = call_path(0x3D02, "STAMP.TXT").ax;
  DosRegs l;
  l.bx = h;
  // The region starts at CX:DX and is SI:DI bytes long, so this locks bytes 100 to 149. The file
  // is still empty, so a lock may lie past its end.
  l.dx = 100;
  l.di = 50;
  EXPECT_FALSE(call(0x5C00, l).carry());
  DosRegs l2 = l;
  l2.bx = other;
  // Bytes 120 to 169 share 120 to 149 with the first lock. The same request succeeds at the end,
  // once that lock is released.
  l2.dx = 120;
  EXPECT_EQ(call(0x5C00, l2).ax, 0x21);  // overlaps the first lock
  EXPECT_EQ(call(0x5C01, l2).ax, 0x21);  // not locked by this handle
  EXPECT_FALSE(call(0x5C01, l).carry());
  EXPECT_FALSE(call(0x5C00, l2).carry());
}

TEST_F(FilesTest, CppApiSharesTheHandles) {
  uint16_t h = 0, done = 0;
  ASSERT_EQ(dos_->create("C:\\API.TXT", 0, h), DosError::kNone);
  ASSERT_EQ(dos_->write(h, "abc", 3, done), DosError::kNone);
  EXPECT_EQ(done, 3);
  uint32_t pos = 0;
  // The write left the position at 3, so without this seek the read would return nothing.
  dos_->seek(h, 0, 0, pos);
  EXPECT_EQ(read(h, 3), "abc");  // the same handle through INT 21h
  EXPECT_EQ(dos_->close(h), DosError::kNone);
  // 40h is the sharing mode "deny none" together with access code 0, read only.
  EXPECT_EQ(dos_->open("API.TXT", 0x40, h), DosError::kNone);
  char buf[4] = {};
  EXPECT_EQ(dos_->read(h, buf, 4, done), DosError::kNone);
  // done gives the length, since only three of the four bytes asked for exist.
  EXPECT_EQ(std::string(buf, done), "abc");
  std::string host;
  EXPECT_EQ(dos_->host_path("api.txt", host), DosError::kNone);
  EXPECT_EQ(host, std::filesystem::canonical(drive_ / "API.TXT").string());
  std::string dos_path;
  EXPECT_TRUE(dos_->dos_path_of_host((drive_ / "API.TXT").string(), dos_path));
  EXPECT_EQ(dos_path, "C:\\API.TXT");
  // No file new.bas exists, so a DOS path can also be worked out for a file that has yet to be
  // made.
  EXPECT_TRUE(dos_->dos_path_of_host((drive_ / "new.bas").string(), dos_path));
  EXPECT_EQ(dos_path, "C:\\NEW.BAS");
  EXPECT_FALSE(dos_->dos_path_of_host((root_ / "printer.txt").string(), dos_path));
}

}  // namespace
}  // namespace kvn::test

namespace kvn::test {
namespace {

// The printer path is a constructor argument, so this Dos needs its own memory set-up and its own
// process before handle 4 can be used. The write must report the failure and count no bytes.
TEST_F(DosTest, PrinterThatCannotWriteFailsTheCall) {
  Dos dos(mem_, host_, drive_.string(), "NO\\SUCH\\PRN.TXT");
  dos.init_memory(kFirstFree);
  dos.create_host_process("C:\\P.EXE", {});
  uint16_t done = 0;
  EXPECT_EQ(dos.write(4, "abc", 3, done), DosError::kGeneralFailure);
  EXPECT_EQ(done, 0);
}

}  // namespace
}  // namespace kvn::test
