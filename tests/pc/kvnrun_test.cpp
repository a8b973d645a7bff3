// kvnrun's command line: exit statuses, the screen it reports, and one
// clear line on standard error for everything it cannot run.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <string>

#include "support.h"

namespace kvn {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

struct Result {
  int status;
  std::string out, err;
};

class KvnrunTest : public ::testing::Test {
 protected:
  TempDir dir;

  // Runs kvnrun in the temporary folder with `args` (shell syntax).
  Result run(const std::string& args) {
    std::string cmd = "cd '" + dir.str() + "' && '" KVN_BINARY_DIR "/kvnrun' " + args +
                      " >'" + dir.str() + "/.out' 2>'" + dir.str() + "/.err' </dev/null";
    int rc = std::system(cmd.c_str());
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, read_file(dir.path / ".out"),
            read_file(dir.path / ".err")};
  }
  void program(const std::string& name, const std::string& source) {
    auto code = test::assemble(source);
    ASSERT_FALSE(code.empty());
    write_file(dir.path / name, std::string(code.begin(), code.end()));
  }
};

TEST_F(KvnrunTest, ExitCodeScreenAndAttributes) {
  program("HELLO.COM", R"(
      mov ah, 09h
      mov dx, msg
      int 21h
      mov ax, 4CC8h
      int 21h
  msg: db 'hello', 13, 10, 'there$'
  )");
  Result r = run("HELLO.COM");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.out, "hello\nthere\n");
  EXPECT_EQ(r.err, "");

  r = run("--screen=s.txt --attrs a.txt --headless HELLO.COM");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_file(dir.path / "s.txt"), "hello\nthere\n");
  std::string attrs = read_file(dir.path / "a.txt");
  EXPECT_EQ(std::count(attrs.begin(), attrs.end(), '\n'), 25);
  EXPECT_EQ(attrs.substr(0, 6), "07 07 ");
}

TEST_F(KvnrunTest, ProgramsAreFoundInTheDriveAndGetTheirArguments) {
  fs::create_directory(dir.path / "sub");
  program("sub/ARGS.COM", R"(
      mov si, 81h
      mov cl, [80h]
      xor ch, ch
  l:  jcxz done
      lodsb
      mov dl, al
      mov ah, 02h
      int 21h
      dec cx
      jmp l
  done:
      mov ax, 4C00h
      int 21h
  )");
  EXPECT_EQ(run("--drive sub ARGS.COM one two").out.find("one two") != std::string::npos, true);
  EXPECT_EQ(run("sub/ARGS.COM x").status, 0);
  EXPECT_EQ(run("--drive sub sub/ARGS.COM").status, 0);  // relative to the current folder
}

TEST_F(KvnrunTest, BadInputIsOneLineAndStatusTwo) {
  write_file(dir.path / "TEXT.EXE", "this is not a program\r\n");
  write_file(dir.path / "SHORT.EXE", std::string("MZ\x10\x00\x0A\x00", 6));
  std::string mz(64, '\0');
  mz[0] = 'M', mz[1] = 'Z';
  mz[2] = 64, mz[4] = 1;      // 64 bytes in one page
  mz[6] = 1;                  // one relocation
  mz[8] = 2;                  // 32-byte header
  mz[0x18] = 0x1C;            // relocation table at 1Ch
  mz[0x1C] = char(0xF0), mz[0x1D] = 0x7F;  // patching far outside the image
  write_file(dir.path / "RELOC.EXE", mz);
  fs::create_directory(dir.path / "DIR.EXE");
  fs::create_directory(dir.path / "inner");
  program("OUTSIDE.COM", "int 20h");
  program("KEYS.COM", "mov ah, 0\nint 16h\nmov ah, 0\nint 16h\nint 20h");

  struct Case {
    const char* args;
    const char* says;
  } cases[] = {
      {"", "no program given"},
      {"--bogus X.COM", "unknown option --bogus"},
      {"--timeout soon X.COM", "--timeout"},
      {"--timeout", "needs a value"},
      {"--headless=1 X.COM", "--headless"},
      {"--keys '{Nope}' X.COM", "Nope"},
      {"MISSING.EXE", "MISSING.EXE"},
      {"DIR.EXE", "DIR.EXE"},
      {"--drive nowhere X.COM", "nowhere"},
      {"--drive inner ../OUTSIDE.COM", "OUTSIDE.COM"},
      {"TEXT.EXE", "TEXT.EXE"},
      {"SHORT.EXE", "SHORT.EXE"},
      {"RELOC.EXE", "RELOC.EXE"},
      {"--keys a KEYS.COM", "key script is spent"},
      {"--screen KEYS.COM KEYS.COM", "is the program itself"},
      {"--attrs ./KEYS.COM keys.com", "is the program itself"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Result r = run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.err.rfind("kvnrun: ", 0), 0u) << r.err;
    // One line, unless it is the usage that follows the complaint.
    if (r.err.find("usage:") == std::string::npos) {
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
    }
  }
  EXPECT_EQ(read_file(dir.path / "KEYS.COM").substr(0, 2), std::string("\xB4\x00", 2));
}

TEST_F(KvnrunTest, TimeoutEndsAHangingProgram) {
  program("HANG.COM", "mov ah, 02h\nmov dl, '*'\nint 21h\nl: jmp l");
  program("HALT.COM", "cli\nhlt");
  Result r = run("--timeout 0.2 HANG.COM");
  EXPECT_EQ(r.status, 124);
  EXPECT_NE(r.err.find("no end after 0.2 s"), std::string::npos);
  EXPECT_EQ(r.out, "*\n");  // the screen as it was
  r = run("HALT.COM");
  EXPECT_EQ(r.status, 124);
  EXPECT_NE(r.err.find("halted"), std::string::npos);
}

// Headless, the limit is virtual time: a program still counting when it is
// reached stops on the same instruction, so two runs leave one screen.
TEST_F(KvnrunTest, HeadlessTimeoutFallsOnTheSameInstructionEveryRun) {
  program("COUNT.COM", R"(
      mov ax, 0B800h
      mov es, ax
  l:  add word [es:0], 1        ; a 32-bit count in the first two cells
      adc word [es:2], 0
      jmp l
  )");
  std::string screens[2];
  for (std::string& screen : screens) {
    Result r = run("--timeout 0.3 --attrs a.txt COUNT.COM");
    EXPECT_EQ(r.status, 124);
    EXPECT_NE(r.err.find("no end after 0.3 s of virtual time"), std::string::npos) << r.err;
    screen = r.out + read_file(dir.path / "a.txt");
  }
  EXPECT_EQ(screens[0], screens[1]);
}

// The program is found as DOS finds names on drive C:, without regard to
// case; so is a host name that is no 8.3 name, in its own folder. The
// drive's folder is a host path and spelled exactly.
TEST_F(KvnrunTest, ProgramsAreFoundWithoutRegardToCase) {
  const char* exit7 = "mov ax, 4C07h\nint 21h";
  fs::create_directories(dir.path / "Sub");
  program("lower.com", exit7);
  program("Sub/Mixed.Com", exit7);
  program("long_program_name.com", exit7);
  fs::create_symlink("/bin/true", dir.path / "OUT.COM");
  struct Case {
    const char* args;
    int status;
  } cases[] = {
      {"LOWER.COM", 7},
      {"lower.com", 7},
      {"Sub/MIXED.COM", 7},
      {"--drive Sub mixed.com", 7},
      {"--drive . SUB/mixed.COM", 7},
      {"long_program_name.com", 7},
      {"Long_Program_Name.COM", 7},
      {"OUT.COM", 2},  // a link leading out of the drive
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.args).status, c.status) << c.args;
}

// The host's file-size limit is a full disk to the program: its writes
// come back short, and kvnrun carries on to the program's end.
TEST_F(KvnrunTest, TheFileSizeLimitIsAFullDisk) {
  program("FILL.COM", R"(
      mov ah, 3Ch
      xor cx, cx
      mov dx, name
      int 21h
      mov bx, ax
      xor si, si
  again:
      mov ah, 40h
      mov cx, 128
      mov dx, buf
      int 21h
      jc done
      cmp ax, 128
      jne done
      inc si
      cmp si, 32
      jb again
  done:
      mov ah, 3Eh
      int 21h
      mov ax, si
      mov ah, 4Ch
      int 21h
  name: db 'BIG.DAT', 0
  buf: times 128 db 'x'
  )");
  struct rlimit old;
  ::getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit lim = old;
  lim.rlim_cur = 1024;
  ::setrlimit(RLIMIT_FSIZE, &lim);
  Result r = run("--headless FILL.COM");
  ::setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(r.status, 8);  // eight whole writes make the 1024 bytes allowed
  EXPECT_EQ(fs::file_size(dir.path / "BIG.DAT"), 1024u);
}

TEST_F(KvnrunTest, PrinterOutputLandsInTheDrive) {
  program("PRINT.COM", R"(
      mov ah, 05h
      mov dl, 'P'
      int 21h
      mov ah, 00h               ; and once through the BIOS
      mov al, 'b'
      xor dx, dx
      int 17h
      int 20h
  )");
  EXPECT_EQ(run("PRINT.COM").status, 0);
  EXPECT_EQ(read_file(dir.path / "PRINTER.TXT"), "Pb");
}

}  // namespace
}  // namespace kvn
