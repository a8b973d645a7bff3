// The screen dump must be byte for byte what dosbox-run prints, so screens
// from DOSBox and from the virtual PC can be compared as files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "pc/console/cp437.h"
#include "pc/console/screen_dump.h"
#include "tests/support/harness.h"

namespace kvn {
namespace {

// A screen that has what the format is particular about: every character
// code, blanks and 255s (no-break spaces) at row ends, a NUL at a row end,
// an empty row between full ones, and blank rows at the bottom.
std::vector<uint8_t> fixture_cells() {
  std::vector<uint8_t> cells(4000);
  auto put = [&](int r, int c, uint8_t ch, uint8_t attr) {
    cells[(r * 80 + c) * 2] = ch;
    cells[(r * 80 + c) * 2 + 1] = attr;
  };
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) put(r, c, c % 2 ? 0xFF : 0x20, uint8_t(0x07 + r));
  for (int i = 0; i < 480; ++i) put(i / 80, i % 80, uint8_t(i), uint8_t(i * 37));
  const char* abc = "ABC";
  for (int c = 0; c < 3; ++c) put(8, c, uint8_t(abc[c]), 0x1E);
  put(10, 0, 'X', 0x70);
  put(10, 1, 0x00, 0x00);
  put(12, 79, 0xB3, 0x8F);  // a character in the last column only
  return cells;
}

ScreenView view_of(const std::vector<uint8_t>& cells) {
  return ScreenView{cells.data(), 25, 80, 0, 0, true, false};
}

TEST(ScreenDump, Text) {
  std::vector<uint8_t> cells = fixture_cells();
  std::string text = screen_text(view_of(cells));
  std::vector<std::string> rows;
  std::stringstream ss(text);
  for (std::string line; std::getline(ss, line);) rows.push_back(line);
  ASSERT_EQ(rows.size(), 13u);  // rows 13-24 are blank and dropped
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.substr(text.size() - 4), "\xE2\x94\x82\n");  // U+2502, no blank after it
  EXPECT_EQ(rows[8], "ABC");
  EXPECT_EQ(rows[9], "");
  EXPECT_EQ(rows[10], std::string("X") + '\0');  // NUL is no blank
  EXPECT_EQ(rows[11], "");
  std::string row12;
  for (int c = 0; c < 79; ++c) row12 += c % 2 ? "\xC2\xA0" : " ";
  EXPECT_EQ(rows[12], row12 + "\xE2\x94\x82");  // blanks before a character stay
  // Row 3 runs from 240 to 255 and then 0..63: 255 inside a row is kept.
  std::string expect3;
  for (int i = 240; i < 320; ++i) expect3 += cp437_to_utf8(uint8_t(i));
  while (expect3.size() && expect3.back() == ' ') expect3.pop_back();
  EXPECT_EQ(rows[3], expect3);
}

TEST(ScreenDump, EmptyScreenIsOneNewline) {
  std::vector<uint8_t> cells(4000);
  for (size_t i = 0; i < cells.size(); i += 2) cells[i] = ' ';
  EXPECT_EQ(screen_text(view_of(cells)), "\n");
}

TEST(ScreenDump, Attributes) {
  std::vector<uint8_t> cells = fixture_cells();
  std::string hex = screen_attrs_hex(view_of(cells));
  ASSERT_EQ(hex.size(), 25u * (80 * 3));
  std::string row8 = hex.substr(8 * 240, 240);
  EXPECT_EQ(row8.substr(0, 12), "1E 1E 1E 0F ");
  EXPECT_EQ(row8.back(), '\n');
  EXPECT_EQ(hex.substr(12 * 240 + 79 * 3 - 1, 4), " 8F\n");
  EXPECT_EQ(hex.substr(0, 9), "00 25 4A ");
}

TEST(ScreenDump, CodePage) {
  EXPECT_EQ(cp437_to_utf8(0x41), "A");
  EXPECT_EQ(cp437_to_utf8(0x01), "\xE2\x98\xBA");  // U+263A
  EXPECT_EQ(cp437_to_utf8(0xC9), "\xE2\x95\x94");  // U+2554
  EXPECT_EQ(cp437_to_utf8(0xFF), "\xC2\xA0");
  EXPECT_EQ(cp437_to_utf8(0x00), std::string_view("\0", 1));
  for (int c = 0x20; c < 256; ++c) {
    if (c == 0x7F) continue;
    EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(uint8_t(c))), c) << c;
  }
  // The glyphs of the control codes are not typed as control keys.
  EXPECT_EQ(unicode_to_cp437(0x263A), -1);
  EXPECT_EQ(unicode_to_cp437(0x20AC), -1);  // the euro sign is not in the code page
}

// The same cells shown by a DOS program under dosbox-run must dump the same.
TEST(ScreenDump, SameAsDosboxRun) {
  KVN_REQUIRE_DOSBOX();
  namespace fs = std::filesystem;
  // Unique: other builds may run this test at the same time.
  fs::path dir = fs::path(testing::TempDir()) / ("kvn_dump_ref_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::vector<uint8_t> cells = fixture_cells();
  {
    std::ofstream f(dir / "cells.bin", std::ios::binary);
    f.write(reinterpret_cast<const char*>(cells.data()), std::streamsize(cells.size()));
    std::ofstream a(dir / "show.asm");
    a << "org 100h\n"
         "mov ax, 0B800h\nmov es, ax\nxor di, di\nmov si, cells\nmov cx, 2000\ncld\nrep movsw\n"
         "mov ax, 4C00h\nint 21h\ncells: incbin \"cells.bin\"\n";
  }
  std::string d = dir.string();
  std::string nasm = "cd '" + d + "' && nasm -f bin -o SHOW.COM show.asm";
  ASSERT_EQ(std::system(nasm.c_str()), 0);
  test::RunOptions o;
  o.attrs = true;
  o.timeout = 30;
  test::RunResult r = test::run_tool(test::dosbox_run_path(), d + "/SHOW.COM", o);
  ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
  EXPECT_EQ(r.screen, screen_text(view_of(cells)));
  EXPECT_EQ(r.attrs, screen_attrs_hex(view_of(cells)));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kvn
