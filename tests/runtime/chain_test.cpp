// CHAIN and RUN: a chain file with the same COMMON layout takes over with
// the kept variable and string; missing, short, mismatched and foreign files
// (and executables whose parameter block does not fit their code) are
// refused with errors the program can handle; RUN loads an executable
// made by this system into the running process.
#include <gtest/gtest.h>

#include "runtime/runtime_image.h"
#include "tests/runtime/runtime_fixture.h"

namespace kvn::test {
namespace {

constexpr const char* kBanner = "Korvane BASIC run-time library\nVersion 1.00\n";

// One COMMON integer at 0D4h and one COMMON string, descriptor 32.
ProgramLayout common_layout(const std::vector<uint8_t>& code, uint16_t statics) {
  ProgramLayout l = layout_for(code, statics);
  l.kept_data_size = 212 + 2;
  l.kept_string_slots = 33;
  return l;
}

constexpr const char* kFirst = R"(
main:   MAIN
        mov ax, handler
        SVC 67
        mov word [0D4h], 1234
        LIT 'kept string'
        STORE 32
        LIT 'dropped'
        STORE 33
        STMT main, s1, 0, s2
        LIT 'MISSING'
        SVC 64
        STMT main, s2, 0, s3
        LIT 'SHORT'
        SVC 64
        STMT main, s3, 0, s4
        LIT 'other.chn'
        SVC 64
        STMT main, s4, 0, s5
        LIT 'NOTOURS.EXE'
        SVC 65
        STMT main, s5, 0, s51
        LIT 'DAMAGED.EXE'
        SVC 65
        STMT main, s51, 0, s6
        LIT 'next'
        SVC %1
s6:     SAY 'not reached'
        SVC 4
handler:
        LIT 'E'
        SVC 14
        NFN 28
        PRINTI
        BLANK
        mov ax, 1
        SVC 46
)";

constexpr const char* kNext = R"(
        ; a procedure first: the chained program starts at its entry
sub1:   HEAD
        SAY 'wrong entry'
        EPILOGUE 0
        times 80h-($-$$) db 0
main:   MAIN
        mov ax, [0D4h]
        PRINTI
        BLANK
        PUSHS 32
        SVC 14
        BLANK
        PUSHS 33
        BRACKETED
        NEWLINE
        SVC 4
)";

struct Files {
  TempDir dir;
  std::filesystem::path first;
};

// Writes the first program (CHAIN or RUN of "next" as its last step, by
// service `last`) and every file it looks for.
void write_files(Files& f, int last) {
  std::string first = kFirst;
  first.replace(first.find("%1"), 2, std::to_string(last));
  auto a = assemble_program(first);
  ASSERT_FALSE(a.empty());
  f.first = write_program(f.dir, a, common_layout(a, 16));

  // the chained program: its main program behind a procedure
  std::string next_source = kNext;
  auto b = assemble_program(next_source);
  ASSERT_FALSE(b.empty());
  ProgramLayout lb = common_layout(b, 20);
  lb.entry_paragraph = 8;  // the main program at 80h
  write_file(f.dir.path / "NEXT.CHN", chain_file_bytes(lb, b));
  write_file(f.dir.path / "NEXT", executable_bytes(lb, b));
  write_file(f.dir.path / "SHORT.CHN", std::string(10, 'x'));
  ProgramLayout other = lb;
  other.kept_data_size = 212;
  write_file(f.dir.path / "OTHER.CHN", chain_file_bytes(other, b));
  // an executable whose code starts right behind its header, without the
  // signature there
  std::vector<uint8_t> foreign = executable_header(64);
  foreign[0x16] = 0;  // CS = 0, both bytes: the emulator in front may be
  foreign[0x17] = 0;  // more than 4 KB, and the run-time with it
  foreign.resize(64, 0);
  write_file(f.dir.path / "NOTOURS.EXE", foreign);
  // one of ours whose parameter block puts the entry behind its code
  std::vector<uint8_t> damaged = executable_bytes(lb, b);
  damaged[executable_geometry().runtime_offset + rt::kEntryParagraph] = uint8_t(lb.code_paragraphs);
  write_file(f.dir.path / "DAMAGED.EXE", damaged);
}

void check_both(const std::filesystem::path& exe, const std::string& want) {
  RunResult vpc = run_on_virtual_pc(exe);
  EXPECT_EQ(vpc.end, "exited");
  EXPECT_EQ(vpc.exit_code, 0);
  EXPECT_EQ(vpc.screen, want);
  if (compare_with_dosbox()) {
    RunResult box = run_under_dosbox(exe);
    EXPECT_EQ(box.exit_code, 0);
    EXPECT_EQ(box.screen, vpc.screen);
  }
}

TEST(Chain, KeepsCommonAndRefusesBadFiles) {
  Files f;
  write_files(f, 64);
  // The banner is written again at the cursor; the screen stays.
  check_both(f.first, std::string(kBanner) + "E16 E17 E26 E28 E28 " + kBanner + "1234 kept string []\n");
}

TEST(Chain, RunOfAChainFileBehavesLikeChain) {
  Files f;
  write_files(f, 65);
  check_both(f.first, std::string(kBanner) + "E16 E17 E26 E28 E28 " + kBanner + "1234 kept string []\n");
}

TEST(Chain, RunOfAnExecutableStartsItAfresh) {
  Files f;
  write_files(f, 65);
  auto c = assemble_program(R"(
main:   MAIN
        mov ax, [0D4h]
        PRINTI
        SAY ' program C'
        SVC 4
)");
  ASSERT_FALSE(c.empty());
  write_file(f.dir.path / "NEXT.EXE", executable_bytes(layout_for(c, 4), c));
  // RUN "NEXT.EXE" from the first program: the screen is cleared at the
  // new start, and no variable survives.
  std::string first = kFirst;
  first.replace(first.find("%1"), 2, "65");
  first.replace(first.find("'next'"), 6, "'next.exe'");
  auto a = assemble_program(first);
  ASSERT_FALSE(a.empty());
  auto exe = write_program(f.dir, a, common_layout(a, 16));
  check_both(exe, std::string(kBanner) + "0 program C\n");
}

}  // namespace
}  // namespace kvn::test
