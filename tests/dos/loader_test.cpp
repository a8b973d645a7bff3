/*
 * Checks how programs are loaded, started and ended. Most images come from make_exe, whose fields
 * the tests vary or damage, and put_file stores them on the drive. The tests then read the PSP,
 * environment, fix-ups and memory headers back from emulated memory. ExecTest adds a parent that
 * starts children with 4Bh: a successful call turns the register set into the child's, and ending
 * the child turns the same set back into the parent's, so one DosRegs has to be carried through
 * the whole sequence.
 */
#include "pc/dos/exe_image.h"
#include "tests/dos/dos_fixture.h"

namespace kvn::test {
namespace {

// A small MZ file: 32-byte header, one relocation at image offset 2 (which
// holds segment 1), entry at 0:0, stack at 1:0100.
std::vector<uint8_t> make_exe(uint32_t image_size = 32, uint16_t min_alloc = 0x10,
                              uint16_t reloc_offset = 2) {
  uint32_t total = 32 + image_size;
  std::vector<uint8_t> f(total, 0x90);
  auto put = [&](size_t at, uint16_t v) {
    f[at] = uint8_t(v);
    f[at + 1] = uint8_t(v >> 8);
  };
  f[0] = 'M';
  f[1] = 'Z';
  // Word 2 is the number of bytes used in the last 512-byte page and word 4 the number of pages,
  // rounded up. The default 64 bytes give 64 and 1, and an image of 600 gives 632 in all, so 120
  // and 2.
  put(2, uint16_t(total % 512));
  put(4, uint16_t((total + 511) / 512));
  put(6, 1);
  // The header size counts 16-byte paragraphs, so 2 puts the image at byte 32.
  put(8, 2);
  put(0x0A, min_alloc);
  // A maximum of FFFFh paragraphs asks for all the memory there is.
  put(0x0C, 0xFFFF);
  put(0x0E, 1);
  put(0x10, 0x100);
  put(0x14, 0);
  put(0x16, 0);
  // The relocation table follows the fixed fields at 1Ch, and its single entry is an offset and
  // then a segment.
  put(0x18, 0x1C);
  put(0x1C, reloc_offset);
  put(0x1E, 0);
  put(32 + 2, 1);
  return f;
}

class LoaderTest : public DosTest {
 protected:
  void put_file(const std::string& name, const std::vector<uint8_t>& bytes) {
    write_host(drive_ / name, std::string(bytes.begin(), bytes.end()));
  }
};

TEST_F(LoaderTest, ExeIsRelocatedAndGetsItsPspAndEnvironment) {
  put_file("PROG.EXE", make_exe());
  Dos::LoadResult res = dos_->load_program("C:\\PROG.EXE", {"A", "B.TXT"});
  ASSERT_TRUE(res.ok()) << res.message;
  const Dos::LoadedProgram& p = res.program;
  // The PSP takes 100h bytes, which is 10h paragraphs, and the image follows it. Segments in the
  // header are relative to this one, so SS 1 becomes load + 1.
  uint16_t load = uint16_t(p.psp + 0x10);
  EXPECT_EQ(p.cs, load);
  EXPECT_EQ(p.ip, 0);
  EXPECT_EQ(p.ss, load + 1);
  EXPECT_EQ(p.sp, 0x100);
  EXPECT_EQ(mem_.read16(load, 2), load + 1);  // the fix-up
  EXPECT_EQ(dos_->current_psp(), p.psp);
  // The bytes CDh 20h, an INT 20h instruction, read as a little-endian word.
  EXPECT_EQ(mem_.read16(p.psp, 0), 0x20CD);
  EXPECT_EQ(mem_.read16(p.psp, 2), 0xA000);  // all memory, as max_alloc asks
  // The tail starts with its length, and each argument has a blank before it: " A B.TXT" is 8
  // characters. The carriage return is not counted and stands at 80h + 1 + 8 = 89h.
  EXPECT_EQ(get_string(p.psp, 0x80, 9), std::string("\x08 A B.TXT\r", 9 + 1).substr(0, 9));
  EXPECT_EQ(mem_.read8(p.psp, 0x89), '\r');
  // The second FCB starts at 5Ch + 10h = 6Ch with a drive byte, so its name begins at 6Dh, padded
  // with blanks to 8 and 3.
  EXPECT_EQ(get_string(p.psp, 0x6D, 11), "B       TXT");  // second FCB
  uint16_t env = mem_.read16(p.psp, 0x2C);
  std::string block = get_string(env, 0, 64);
  EXPECT_EQ(block.substr(0, block.find('\0')), "COMSPEC=C:\\COMMAND.COM");
  // An empty string closes the environment, which shows as two NULs in a row. After them come a
  // word with the value 1 and the full path of the program.
  size_t end = block.find(std::string("\0\0", 2));
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(mem_.read16(env, uint16_t(end + 2)), 1);
  EXPECT_EQ(get_string(env, uint16_t(end + 4), 12), "C:\\PROG.EXE" + std::string(1, '\0'));
  // A memory header lies one paragraph below its block and holds the owner's PSP at offset 1.
  EXPECT_EQ(mem_.read16(env - 1, 1), p.psp);  // both blocks belong to the program
  EXPECT_EQ(mem_.read16(p.psp - 1, 1), p.psp);
  // The standard handles are open: handle 1 writes to the screen.
  DosRegs r;
  dos_->enter_program(r, p);
  EXPECT_EQ(r.ds, p.psp);
  EXPECT_EQ(r.es, p.psp);
  // enter_program has set DS to the PSP, so DS:DX reaches this byte. It lies behind the command
  // tail, which ends at 89h.
  mem_.write8(p.psp, 0x90, 'Z');
  r.ax = 0x4000;
  r.bx = 1;
  r.cx = 1;
  r.dx = 0x90;
  dos_->int21(r);
  EXPECT_EQ(host_.screen, "Z");
}

TEST_F(LoaderTest, ComFileSharesOneSegment) {
  put_file("HELLO.COM", {0xB4, 0x4C, 0xCD, 0x21});
  Dos::LoadResult res = dos_->load_program("hello.com", {});
  ASSERT_TRUE(res.ok()) << res.message;
  const Dos::LoadedProgram& p = res.program;
  EXPECT_EQ(p.cs, p.psp);
  EXPECT_EQ(p.ss, p.psp);
  EXPECT_EQ(p.ip, 0x100);
  EXPECT_EQ(p.sp, 0xFFFE);
  EXPECT_EQ(mem_.read16(p.psp, 0xFFFE), 0);  // RET leads to INT 20h at PSP:0
  EXPECT_EQ(mem_.read16(p.psp, 0x100), 0x4CB4);
  // Without arguments the tail is empty and does not even hold a blank.
  EXPECT_EQ(mem_.read8(p.psp, 0x80), 0);
}

TEST_F(LoaderTest, BadExecutablesAreRefusedWithAReason) {
  std::vector<uint8_t> truncated = make_exe(600);
  // The header still announces 632 bytes, but only 300 are left.
  truncated.resize(300);
  std::vector<uint8_t> short_header = make_exe();
  short_header[8] = 1;  // a 16-byte header cannot hold the MZ fields
  std::vector<uint8_t> bad_table = make_exe();
  // The table would start at byte 240 of a file of 64.
  bad_table[0x18] = 0xF0;  // relocation table past the end of the file
  std::vector<uint8_t> bad_pages = make_exe();
  bad_pages[2] = 0x00;
  bad_pages[3] = 0x02;  // 512 bytes "on the last page"
  struct Case { const char* name; std::vector<uint8_t> bytes; DosError error; const char* says; };
  // RELOC.EXE has its fix-up at 40h, outside a 32-byte image. HUGE.COM is one byte more than the
  // FF00h that a segment has left after the PSP. GREEDY.EXE wants F000h paragraphs beyond its
  // image, and BIG.EXE is larger than the A0000h bytes below A000:0, so these two fail for memory
  // and not for format.
  const Case cases[] = {
      {"TRUNC.EXE", truncated, DosError::kBadFormat, "truncated"},
      {"SHORT.EXE", short_header, DosError::kBadFormat, "header size"},
      {"RELOC.EXE", make_exe(32, 0x10, 0x40), DosError::kBadFormat, "relocation outside"},
      {"TABLE.EXE", bad_table, DosError::kBadFormat, "relocation table"},
      {"PAGES.EXE", bad_pages, DosError::kBadFormat, "page count"},
      {"TEXT.EXE", {'h', 'e', 'l', 'l', 'o'}, DosError::kBadFormat, "not an executable"},
      {"EMPTY.COM", {}, DosError::kBadFormat, "empty"},
      {"HUGE.COM", std::vector<uint8_t>(0xFF01, 0x90), DosError::kBadFormat, "too large"},
      {"NOTES.TXT", {'x'}, DosError::kBadFormat, "not an executable"},
      {"GREEDY.EXE", make_exe(32, 0xF000), DosError::kInsufficientMemory, "not enough memory"},
      {"BIG.EXE", std::vector<uint8_t>(0xB0001, 'M'), DosError::kInsufficientMemory, "too large"},
  };
  for (const Case& c : cases) {
    put_file(c.name, c.bytes);
    Dos::LoadResult res = dos_->load_program(c.name, {});
    EXPECT_EQ(res.error, c.error) << c.name;
    EXPECT_NE(res.message.find(c.says), std::string::npos) << c.name << ": " << res.message;
    EXPECT_NE(res.message.find(c.name), std::string::npos) << res.message;
    EXPECT_EQ(res.message.find('\n'), std::string::npos);
  }
  Dos::LoadResult missing = dos_->load_program("NOPE.EXE", {});
  EXPECT_EQ(missing.error, DosError::kFileNotFound);
  EXPECT_EQ(missing.message, "NOPE.EXE: file not found");
  // One path does not exist and the other is a directory.
  for (const std::filesystem::path& p : {root_ / "gone.exe", root_}) {
    Dos::LoadResult host = dos_->load_host_program(p.string(), {});
    EXPECT_FALSE(host.ok()) << p;
    EXPECT_NE(host.message.find(p.string()), std::string::npos) << host.message;
  }
  put_file("OK.EXE", make_exe());
  // The 128 bytes at PSP:80h hold a length, at most 126 characters and a carriage return, so 130
  // cannot fit.
  Dos::LoadResult long_line = dos_->load_program("OK.EXE", {std::string(130, 'x')});
  EXPECT_FALSE(long_line.ok());
  // Nothing of the refused loads stayed in memory.
  EXPECT_EQ(dos_->largest_free(), 0xA000 - kFirstFree - 1);
}

TEST_F(LoaderTest, HostProgramIsNamedOnDriveC) {
  std::vector<uint8_t> exe = make_exe();
  write_host(root_ / "build" / "tool.exe", std::string(exe.begin(), exe.end()));
  Dos::LoadResult res = dos_->load_host_program((root_ / "build" / "tool.exe").string(), {"/X"});
  ASSERT_TRUE(res.ok()) << res.message;
  uint16_t env = mem_.read16(res.program.psp, 0x2C);
  std::string block = get_string(env, 0, 100);
  // The thirteen bytes are the count word 1, low byte first, and the eleven characters of the
  // path. The host directory "build" does not show in it.
  EXPECT_NE(block.find(std::string("\1\0C:\\TOOL.EXE", 13)), std::string::npos);
}

class ExecTest : public LoaderTest {
 protected:
  // The parent calls 4B00h from 1234:0100 with its stack at kBuf:FF00.
  DosRegs exec(const std::string& name, uint16_t env = 0, uint16_t ax = 0x4B00) {
    put_string(0x0000, name);
    // The parameter block at kBuf:0200h starts with the environment segment, where 0 means a copy
    // of the parent's. Then come far pointers to the command tail and to two FCBs, each with its
    // offset first, and the loop below fills in the FCB pointers.
    mem_.write16(kBuf, 0x200, env);
    mem_.write16(kBuf, 0x202, 0x300);  // command tail at kBuf:0300
    mem_.write16(kBuf, 0x204, kBuf);
    for (uint16_t i = 0x206; i < 0x20E; i += 2) mem_.write16(kBuf, i, 0xFFFF);
    // The length covers the blank and "ARG" but not the carriage return.
    mem_.write8(kBuf, 0x300, 4);
    put_string(0x301, " ARG\r");
    DosRegs r;
    r.ax = ax;
    r.ds = kBuf;
    r.dx = 0;
    r.es = kBuf;
    r.bx = 0x200;
    r.cs = 0x1234;
    r.ip = 0x0100;
    r.ss = kBuf;
    r.sp = 0xFF00;
    // A marker value, which shows later whether the parent's own registers came back.
    r.si = 0x5151;
    // When 4B00h succeeds, r holds the child's registers afterwards, with CS:IP at its entry
    // point.
    dos_->int21(r);
    return r;
  }
};

TEST_F(ExecTest, ChildRunsAndReturnsItsExitCodeToTheParent) {
  uint16_t parent = start_process();
  uint16_t free_before = dos_->largest_free();
  put_file("CHILD.COM", {0x90});
  DosRegs r = exec("CHILD.COM");
  ASSERT_FALSE(r.carry()) << r.ax;
  uint16_t child = dos_->current_psp();
  EXPECT_NE(child, parent);
  EXPECT_EQ(r.cs, child);
  EXPECT_EQ(r.ip, 0x100);
  // PSP:16h names the parent, which DOS needs when the child ends.
  EXPECT_EQ(mem_.read16(child, 0x16), parent);
  EXPECT_EQ(get_string(child, 0x81, 4), " ARG");
  // The child inherits the parent's environment, and opens a file of its own.
  EXPECT_EQ(get_string(mem_.read16(child, 0x2C), 0, 7), "COMSPEC");
  write_host(drive_ / "DATA.TXT", "d");
  uint16_t h = 0;
  ASSERT_EQ(dos_->open("DATA.TXT", 0, h), DosError::kNone);
  // Function 4Ch ends the child with the code in AL, here 7. r then holds the parent's registers
  // again, as they were at its 4B00h call.
  r.ax = 0x4C07;
  dos_->int21(r);
  EXPECT_FALSE(host_.ended);
  EXPECT_EQ(dos_->current_psp(), parent);
  EXPECT_EQ(r.cs, 0x1234);
  EXPECT_EQ(r.ip, 0x0100);
  EXPECT_EQ(r.ss, kBuf);
  EXPECT_EQ(r.sp, 0xFF00);
  EXPECT_EQ(r.si, 0x5151);
  EXPECT_FALSE(r.carry());
  // 4Dh gives the exit code in AL and the manner of ending in AH, where 0 is a normal end.
  r.ax = 0x4D00;
  dos_->int21(r);
  EXPECT_EQ(r.ax, 0x0007);
  EXPECT_EQ(dos_->largest_free(), free_before);  // the child's memory came back
  uint16_t dummy;
  // duplicate only serves as a probe here: the child's handle number must not be open in the
  // parent.
  EXPECT_EQ(dos_->duplicate(h, dummy), DosError::kInvalidHandle);  // closed with it
  // The parent still has its own handles.
  uint16_t done = 0;
  EXPECT_EQ(dos_->write(1, "p", 1, done), DosError::kNone);
}

TEST_F(ExecTest, ExecErrorsLeaveTheParentRunning) {
  uint16_t parent = start_process();
  put_file("BAD.EXE", {'M', 'Z', 0, 0});
  struct Case { const char* name; uint16_t error; };
  // BAD.EXE has the MZ signature but ends after four bytes, which gives 0Bh, bad format.
  for (Case c : {Case{"NONE.COM", 0x02}, Case{"BAD.EXE", 0x0B}, Case{"X:\\A.COM", 0x0F}}) {
    DosRegs r = exec(c.name);
    EXPECT_TRUE(r.carry()) << c.name;
    EXPECT_EQ(r.ax, c.error) << c.name;
    EXPECT_EQ(r.cs, 0x1234);
    EXPECT_EQ(dos_->current_psp(), parent);
  }
}

TEST_F(ExecTest, ResidentChildKeepsItsMemoryAndCtrlCEndIsReported) {
  start_process();
  put_file("TSR.COM", {0x90});
  DosRegs r = exec("TSR.COM");
  ASSERT_FALSE(r.carry());
  uint16_t child = dos_->current_psp();
  r.ax = 0x3100;
  // DX is the number of paragraphs that stay allocated, counted from the PSP. It shows up as the
  // block's size in the header.
  r.dx = 0x20;
  dos_->int21(r);
  EXPECT_EQ(r.cs, 0x1234);
  EXPECT_EQ(mem_.read16(child - 1, 1), child);  // still allocated
  EXPECT_EQ(mem_.read16(child - 1, 3), 0x20);
  r.ax = 0x4D00;
  dos_->int21(r);
  // 3 in AH means that the child ended but stayed resident. After Ctrl-C the value is 1.
  EXPECT_EQ(r.ax, 0x0300);
  r = exec("TSR.COM");
  ASSERT_FALSE(r.carry());
  dos_->int23(r);  // the default Ctrl-C handler
  EXPECT_EQ(r.cs, 0x1234);
  r.ax = 0x4D00;
  dos_->int21(r);
  EXPECT_EQ(r.ax, 0x0100);
}

TEST_F(ExecTest, LoadWithoutRunningTellsTheCallerWhereToStart) {
  start_process();
  put_file("PROG.EXE", make_exe());
  DosRegs r = exec("PROG.EXE", 0, 0x4B01);
  ASSERT_FALSE(r.carry()) << r.ax;
  EXPECT_EQ(r.cs, 0x1234);  // back in the caller
  // The child's PSP is already the current one, although the registers are still the caller's.
  uint16_t child = dos_->current_psp();
  uint16_t load = uint16_t(child + 0x10);
  // 4B01h writes the start values behind the caller's parameter block, from offset 0Eh on.
  EXPECT_EQ(mem_.read16(kBuf, 0x20E), 0x100);       // SP
  EXPECT_EQ(mem_.read16(kBuf, 0x210), load + 1);    // SS
  EXPECT_EQ(mem_.read16(kBuf, 0x212), 0);           // IP
  EXPECT_EQ(mem_.read16(kBuf, 0x214), load);        // CS
  EXPECT_EQ(mem_.read16(load, 2), load + 1);        // relocated
}

TEST_F(ExecTest, OverlayIsLoadedWhereAskedAndRelocatedByTheFactor) {
  start_process();
  put_file("OVL.EXE", make_exe());
  put_string(0x0000, "OVL.EXE");
  mem_.write16(kBuf, 0x200, 0x5000);  // load segment
  mem_.write16(kBuf, 0x202, 0x0700);  // relocation factor
  DosRegs r;
  r.ax = 0x4B03;
  r.ds = kBuf;
  r.es = kBuf;
  r.bx = 0x200;
  dos_->int21(r);
  ASSERT_FALSE(r.carry()) << r.ax;
  // The fix-up adds the factor and not the load segment: 1 + 0700h = 0701h. The image starts
  // directly at 5000:0, with no PSP in front of it.
  EXPECT_EQ(mem_.read16(0x5000, 2), 0x0701);
  EXPECT_EQ(mem_.read8(0x5000, 0), 0x90);
}

TEST_F(ExecTest, EndingTheFirstProgramEndsTheRun) {
  put_file("P.COM", {0x90});
  ASSERT_TRUE(dos_->load_program("P.COM", {}).ok());
  DosRegs r;
  // This program was loaded directly and has no parent to go back to, so INT 20h ends the whole
  // run with code 0.
  dos_->int20(r);
  EXPECT_TRUE(host_.ended);
  EXPECT_EQ(host_.exit_code, 0);
  EXPECT_TRUE(dos_->ended());
  EXPECT_EQ(dos_->largest_free(), 0xA000 - kFirstFree - 1);
}

}  // namespace
}  // namespace kvn::test
