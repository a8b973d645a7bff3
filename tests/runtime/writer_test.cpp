// The writer's formats and failures, and the start-up's memory check on
// executables whose parameter block is patched to leave a chosen amount of
// memory.
#include <gtest/gtest.h>

#include "compiler/compile_state.h"
#include "compiler/compiler.h"
#include "compiler/source_text.h"
#include "runtime/runtime_image.h"
#include "tests/runtime/runtime_fixture.h"

namespace kvn::test {
namespace {

// Checks the bytes written for a compiled program, from the header's size words through whole
// images built in memory to files that are then run. The layout tests fill a ProgramLayout by
// hand, build the image and read little-endian words back at fixed offsets; executable_geometry()
// supplies the places that depend on the run-time's size. The Startup tests assemble a small
// program, overwrite the code-size word in its parameter block and run the result, so they rest on
// the same block that the layout tests pin down.
uint16_t word_at(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

TEST(Writer, HeaderSizeWords) {
  struct {
    uint32_t size;
    // Sizes are stored as 512-byte pages plus the bytes used in the last one. 49120 is 95 full
    // pages and 480 bytes, so 96 pages; 1024 fills two pages exactly, and the last-page word is
    // then 0, not 512.
    uint16_t last_page, pages;
  } cases[] = {{49120, 480, 96}, {1024, 0, 2}, {513, 1, 2}, {32, 32, 1}};
  for (auto c : cases) {
    auto h = executable_header(c.size);
    EXPECT_EQ(word_at(h, 2), c.last_page) << c.size;
    EXPECT_EQ(word_at(h, 4), c.pages) << c.size;
  }
}

TEST(Writer, ExecutableLayoutAndParameterBlock) {
  ProgramLayout l;
  l.code_paragraphs = 0x04ED;
  l.entry_paragraph = 0;
  l.data_block_paragraph = 0x04EC;
  l.data_size = 0xD8;
  l.string_slots = 59;
  l.kept_string_slots = 32;
  l.kept_data_size = 0xD4;
  std::vector<uint8_t> code(0x04ED * 16);
  for (size_t i = 0; i < code.size(); ++i) code[i] = uint8_t(i * 7);
  auto exe = executable_bytes(l, code);
  ExecutableGeometry g = executable_geometry();
  ASSERT_EQ(exe.size(), g.code_offset + code.size());
  EXPECT_EQ(exe[0], 'M');
  EXPECT_EQ(exe[1], 'Z');
  EXPECT_EQ(word_at(exe, 2), exe.size() % 512);
  EXPECT_EQ(word_at(exe, 4), (exe.size() + 511) / 512);
  // No relocation entries, and a header of two paragraphs: the 32 bytes that runtime_offset starts
  // from below.
  EXPECT_EQ(word_at(exe, 6), 0);
  EXPECT_EQ(word_at(exe, 8), 2);
  EXPECT_EQ(word_at(exe, 0x0C), 0xFFFF);
  EXPECT_EQ(word_at(exe, 0x0E), g.runtime_paragraph);
  // The first stack starts at 0x6E in the run-time's own segment and grows down through the zero
  // bytes checked below, which gives it 50 bytes before it would reach the message text.
  EXPECT_EQ(word_at(exe, 0x10), 0x006E);
  EXPECT_EQ(word_at(exe, 0x14), 0);
  EXPECT_EQ(word_at(exe, 0x16), g.runtime_paragraph);
  EXPECT_EQ(word_at(exe, 0x18), 0x001C);
  EXPECT_EQ(g.runtime_offset, 32u + 16u * g.runtime_paragraph);
  EXPECT_EQ(g.code_offset, g.runtime_offset + 16u * g.runtime_paragraphs);

  size_t rt = g.runtime_offset;
  // Execution enters at offset 0 of the run-time segment. EB 6E is a short jump over 0x6E bytes
  // after the two-byte instruction, so it lands at 0x70, past the parameter block and the first
  // stack.
  EXPECT_EQ(exe[rt], 0xEB);
  EXPECT_EQ(exe[rt + 1], 0x6E);
  EXPECT_EQ(word_at(exe, rt + 0x02), g.runtime_paragraphs);
  // From here to offset 0x14 the block holds the same nine words, in the same order, as a chain
  // file's header. String slots are given in bytes, four to a slot: 59 slots make 236.
  EXPECT_EQ(word_at(exe, rt + 0x04), 0x5A51);
  EXPECT_EQ(word_at(exe, rt + 0x06), 59 * 4);
  EXPECT_EQ(word_at(exe, rt + 0x08), 0xD8);
  EXPECT_EQ(word_at(exe, rt + 0x0A), 32 * 4);
  EXPECT_EQ(word_at(exe, rt + 0x0C), 0xD4);
  EXPECT_EQ(word_at(exe, rt + 0x0E), 0x04ED);
  EXPECT_EQ(word_at(exe, rt + 0x10), 0);
  EXPECT_EQ(word_at(exe, rt + 0x12), 0x04EC);
  EXPECT_EQ(word_at(exe, rt + 0x14), 20);
  // Zero in the file, filled in after loading: the memory probe below reads 0x16 and 0x1A of this
  // block as the program segment prefix and the initial stack pointer.
  for (size_t i = 0x16; i < 0x1C; ++i) EXPECT_EQ(exe[rt + i], 0) << i;
  EXPECT_EQ(word_at(exe, rt + 0x1C), 0x0024);
  // Without relocations a segment is stored as its distance from the run-time segment, modulo
  // 65536. A run-time at paragraph 0x0500 would store 0xFB00, and adding its segment leads back to
  // the first loaded paragraph.
  EXPECT_EQ(word_at(exe, rt + 0x1E), uint16_t(-g.runtime_paragraph));
  EXPECT_EQ(word_at(exe, rt + 0x22), uint16_t(g.emulator_data_paragraph - g.runtime_paragraph));
  EXPECT_EQ(exe[rt + 0x24], 1);
  EXPECT_EQ(exe[rt + 0x25], 0);
  // The text fills 22 bytes, 0x26 up to 0x3C, and ends in the dollar sign at which DOS's
  // print-string call stops.
  EXPECT_EQ(std::string(exe.begin() + rt + 0x26, exe.begin() + rt + 0x3C), "\r\nNot enough memory\r\n$");
  for (size_t i = 0x3C; i < 0x6E; ++i) EXPECT_EQ(exe[rt + i], 0) << i;
  EXPECT_TRUE(std::equal(code.begin(), code.end(), exe.begin() + g.code_offset));
  auto emu = emulator_code_image();
  EXPECT_TRUE(std::equal(emu.begin(), emu.end(), exe.begin() + g.emulator_code_offset));
}

TEST(Writer, ChainFileHeader) {
  ProgramLayout l;
  l.code_paragraphs = 3;
  l.entry_paragraph = 1;
  l.data_block_paragraph = 2;
  l.data_size = 0x120;
  l.kept_data_size = 0xE0;
  l.string_slots = 40;
  l.kept_string_slots = 34;
  std::vector<uint8_t> code(48, 0xAB);
  auto chn = chain_file_bytes(l, code);
  ASSERT_EQ(chn.size(), 18u + 48u);
  // 40 slots make 160 bytes and the 34 kept ones 136. Code is counted in paragraphs, so 3 stands
  // for the 48 bytes after the header.
  const uint16_t want[] = {0x5A51, 160, 0x120, 136, 0xE0, 3, 1, 2, 20};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(word_at(chn, 2 * i), want[i]) << i;
  EXPECT_EQ(chn[18], 0xAB);
}

TEST(Writer, ProgramWithoutCommonKeepsOnlyTheHeaderAndReservedSlots) {
  CompileResults r;
  r.code_end_segment = 2;
  r.data_pool_segment = 1;
  r.data_size = 0x100;
  r.string_slots = 36;
  // The results name no common data, so the kept sizes come out as 32 of the 36 slots and 212 of
  // the 256 data bytes.
  ProgramLayout l = program_layout(r);
  std::vector<uint8_t> code(32);
  auto chn = chain_file_bytes(l, code);
  EXPECT_EQ(word_at(chn, 6), 32 * 4);
  EXPECT_EQ(word_at(chn, 8), 212);
  auto exe = executable_bytes(l, code);
  size_t rt = executable_geometry().runtime_offset;
  EXPECT_EQ(word_at(exe, rt + 0x0A), 32 * 4);
  EXPECT_EQ(word_at(exe, rt + 0x0C), 212);
}

TEST(Writer, LargeCodeGoesOutInPiecesWithoutGaps) {
  ProgramLayout l;
  l.code_paragraphs = 9000;  // 144,000 bytes
  std::vector<uint8_t> code(size_t(l.code_paragraphs) * 16);
  // Mixing in the second byte makes neighbouring 256-byte blocks differ, so a piece that is
  // repeated or out of place shows in the comparison.
  for (size_t i = 0; i < code.size(); ++i) code[i] = uint8_t(i ^ (i >> 8));
  for (bool chain : {false, true}) {
    std::vector<uint8_t> out;
    std::vector<uint16_t> sizes;
    // The callback's count has 16 bits, so 144,000 bytes cannot arrive in one call; the pieces are
    // joined here and their sizes kept for the limit check.
    int r = (chain ? write_chain_file : write_executable)(l, code, [&](const uint8_t* d, uint16_t n) {
      sizes.push_back(n);
      out.insert(out.end(), d, d + n);
      return true;
    });
    ASSERT_EQ(r, 0);
    for (uint16_t n : sizes) EXPECT_LE(n, kLargestChunk);
    size_t at = chain ? 18 : executable_geometry().code_offset;
    ASSERT_EQ(out.size(), at + code.size());
    EXPECT_TRUE(std::equal(code.begin(), code.end(), out.begin() + long(at))) << chain;
  }
}

TEST(Writer, StopsAtTheFirstFailedWrite) {
  ProgramLayout l;
  l.code_paragraphs = 5000;
  std::vector<uint8_t> code(size_t(l.code_paragraphs) * 16);
  for (int fail_at = 0; fail_at < 6; ++fail_at) {
    int calls = 0;
    // The post-increment numbers calls from 0: call fail_at is refused, and the count stays at
    // fail_at + 1 if no write follows. The last round needs an executable of at least six writes,
    // or it would return 0.
    int r = write_executable(l, code, [&](const uint8_t*, uint16_t) { return calls++ != fail_at; });
    EXPECT_NE(r, 0) << fail_at;
    EXPECT_EQ(calls, fail_at + 1);
  }
  int calls = 0;
  EXPECT_NE(write_chain_file(l, code, [&](const uint8_t*, uint16_t) { return calls++ == 0; }), 0);
  EXPECT_EQ(calls, 2);
}

// A compiled program goes to a host file; failures give the two messages.
TEST(Writer, OutputFileFromACompile) {
  std::string text = "A$ = \"compiled\"\nPRINT A$\n";
  Memory memory;
  MemorySourceText source(text.data(), text.size());
  Compiler compiler(memory, source);
  compiler.set_work_area(0x20000, 0x40000);
  compiler.set_target(OutputTarget::Exe);
  ASSERT_EQ(compiler.compile(), 0);

  TempDir dir;
  std::string message;
  std::string path = (dir.path / "PROG.EXE").string();
  ASSERT_TRUE(write_output_file(path, compiler, OutputTarget::Exe, message)) << message;
  RunResult r = run_on_virtual_pc(path);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(screen_lines(r.screen).at(2), "compiled");

  std::string chain = (dir.path / "PROG.CHN").string();
  ASSERT_TRUE(write_output_file(chain, compiler, OutputTarget::Chain, message));
  EXPECT_EQ(read_file(chain).size(), 18u + 16u * compiler.results.code_end_segment);

  std::string missing = (dir.path / "no" / "PROG.EXE").string();
  EXPECT_FALSE(write_output_file(missing, compiler, OutputTarget::Exe, message));
  EXPECT_EQ(message, "  Unable to open the output file [" + missing + "]");
  // This Linux device opens normally but refuses data as if the disk were full, which reaches the
  // second message. Systems without it skip the check.
  if (std::filesystem::exists("/dev/full")) {
    EXPECT_FALSE(write_output_file("/dev/full", compiler, OutputTarget::Exe, message));
    EXPECT_EQ(message, "  Disk full writing file [/dev/full]");
  }
}

// The start-up's memory check: a probe program reports how much memory lies
// above its descriptor table; then its code-size word is raised so that
// exactly 2,048 or 2,047 paragraphs remain.
TEST(Startup, MemoryCheckAtTheLimit) {
  auto probe = assemble_program(R"(
main:   MAIN
        mov es, [16h]           ; the run-time segment
        mov es, [es:16h]        ; the program segment prefix
        mov ax, [es:2]
        mov bx, [06h]
        add bx, 12              ; 48 descriptors: 12 paragraphs
        sub ax, bx
        PRINTI
        BLANK
        mov es, [16h]
        mov ax, [es:1Ah]        ; the initial stack pointer
        PRINTI
        SVC 4
)");
  ASSERT_FALSE(probe.empty());
  TempDir dir;
  ProgramLayout layout = layout_for(probe);
  auto exe = write_program(dir, probe, layout);
  RunResult first = run_on_virtual_pc(exe);
  auto lines = screen_lines(first.screen);
  ASSERT_EQ(lines.size(), 3u) << first.screen;
  // Integers print signed: the paragraph count comes back as unsigned.
  int free_paragraphs = std::stoi(lines[2]) & 0xFFFF;
  // Well above 2,048, so free_paragraphs - left stays positive below and the patched code size
  // really grows.
  ASSERT_GT(free_paragraphs, 0x2000);
  EXPECT_EQ(lines[2].substr(lines[2].find(' ') + 1), std::to_string(int16_t(0xFFF0)));

  std::vector<uint8_t> bytes(executable_bytes(layout, probe));
  size_t code_words = executable_geometry().runtime_offset + rt::kCodeParagraphs;
  for (int left : {2048, 2047}) {
    std::vector<uint8_t> patched = bytes;
    // A paragraph added to the code takes one from the free count. With 10 paragraphs of code and
    // 40,000 free, leaving 2,048 needs 10 + 40000 - 2048 = 37962. The file keeps its length; only
    // this word changes.
    uint16_t grown = uint16_t(layout.code_paragraphs + free_paragraphs - left);
    patched[code_words] = uint8_t(grown);
    patched[code_words + 1] = uint8_t(grown >> 8);
    write_file(exe, patched);
    RunResult r = run_on_virtual_pc(exe);
    EXPECT_EQ(r.end, "exited");
    auto rows = screen_lines(r.screen);
    if (left == 2048) {
      EXPECT_EQ(r.exit_code, 0);
      ASSERT_EQ(rows.size(), 3u) << r.screen;
      // At the limit the program still starts, but its stack pointer is 16384 instead of 0xFFF0:
      // half of the 32,768 bytes left.
      EXPECT_EQ(rows[2], "2048 16384");
    } else {
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.screen, "\nNot enough memory\n");
    }
  }
}

// A code size far beyond memory (the segment sums wrap round 1 MB): the
// start-up refuses before it writes anything, on both machines.
TEST(Startup, DamagedCodeSizeIsNotEnoughMemory) {
  auto code = assemble_program("main: MAIN\n SAY 'started'\n SVC 4\n");
  ASSERT_FALSE(code.empty());
  TempDir dir;
  std::vector<uint8_t> bytes = executable_bytes(layout_for(code), code);
  size_t at = executable_geometry().runtime_offset + rt::kCodeParagraphs;
  // The low byte comes first. Added to a segment of, say, 0x1100, 0xF000 gives 0x0100 in 16 bits,
  // which would pass for a low address if the carry were ignored.
  bytes[at] = 0x00;
  bytes[at + 1] = 0xF0;  // code of 0xF000 paragraphs: beyond the top of memory
  auto exe = dir.path / "PROG.EXE";
  write_file(exe, bytes);
  RunResult vpc = run_on_virtual_pc(exe);
  EXPECT_EQ(vpc.end, "exited");
  EXPECT_EQ(vpc.exit_code, 1);
  // Matching the whole screen also rules out "started". The DOSBox screen may hold other lines, so
  // there the two texts are looked for separately.
  EXPECT_EQ(vpc.screen, "\nNot enough memory\n");
  if (compare_with_dosbox()) {
    RunResult box = run_under_dosbox(exe);
    EXPECT_EQ(box.exit_code, 1);
    auto lines = screen_lines(box.screen);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Not enough memory"), lines.end()) << box.screen;
    EXPECT_EQ(box.screen.find("started"), std::string::npos);
  }
}

}  // namespace
}  // namespace kvn::test
