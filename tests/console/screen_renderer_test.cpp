// The renderer is checked through a small terminal model that applies what
// it sends: the model must end up showing the virtual screen, and a frame
// after a change must write only the changed cells.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pc/console/cp437.h"
#include "pc/console/screen_renderer.h"

namespace kvn {
namespace {

// Understands exactly the sequences a renderer may use; anything else fails
// the test, so the renderer cannot rely on what the model does not check.
struct FakeTerminal {
  static constexpr int kRows = 25, kCols = 80;
  std::vector<std::string> glyph = std::vector<std::string>(kRows * kCols, "?");
  std::vector<std::string> pen_at = std::vector<std::string>(kRows * kCols);
  std::string pen;
  int row = 0, col = 0;
  bool cursor_shown = true;
  std::set<std::pair<int, int>> written;  // cells written by the last apply()

  void apply(const std::string& s) {
    written.clear();
    size_t i = 0;
    while (i < s.size()) {
      if (s[i] == '\x1b') {
        ASSERT_LT(i + 1, s.size());
        ASSERT_EQ(s[i + 1], '[');
        size_t j = i + 2;
        while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7E)) ++j;
        ASSERT_LT(j, s.size());
        std::string params = s.substr(i + 2, j - i - 2);
        char f = s[j];
        if (f == 'H') {
          int r = 1, c = 1;
          if (!params.empty()) {
            ASSERT_EQ(sscanf(params.c_str(), "%d;%d", &r, &c), 2);
          }
          row = r - 1;
          col = c - 1;
        } else if (f == 'J') {
          ASSERT_EQ(params, "2");
          for (auto& g : glyph) g = " ";
        } else if (f == 'm') {
          pen = s.substr(i, j - i + 1);
        } else if (params == "?25" && (f == 'h' || f == 'l')) {
          cursor_shown = f == 'h';
        } else {
          ADD_FAILURE() << "unexpected sequence " << s.substr(i + 1, j - i);
        }
        i = j + 1;
        continue;
      }
      size_t len = (uint8_t(s[i]) < 0x80) ? 1 : (uint8_t(s[i]) < 0xE0) ? 2 : 3;
      ASSERT_GE(uint8_t(s[i]), 0x20) << "control byte sent";
      ASSERT_TRUE(row >= 0 && row < kRows && col >= 0 && col < kCols) << row << "," << col;
      glyph[row * kCols + col] = s.substr(i, len);
      pen_at[row * kCols + col] = pen;
      written.insert({row, col});
      if (col < kCols - 1) ++col;  // no auto-wrap
      i += len;
    }
  }
};

struct Screen {
  std::vector<uint8_t> cells = std::vector<uint8_t>(4000);
  ScreenView view{cells.data(), 25, 80, 0, 0, true, false};
  Screen() {
    for (size_t i = 0; i < cells.size(); i += 2) {
      cells[i] = ' ';
      cells[i + 1] = 0x07;
    }
  }
  void put(int r, int c, uint8_t ch, uint8_t attr) {
    cells[(r * 80 + c) * 2] = ch;
    cells[(r * 80 + c) * 2 + 1] = attr;
  }
};

void expect_shows(const FakeTerminal& t, const Screen& s) {
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) {
      uint8_t ch = s.cells[(r * 80 + c) * 2], attr = s.cells[(r * 80 + c) * 2 + 1];
      bool blank = ch == 0 || (s.view.mono && (attr & 0x77) == 0);
      std::string want = blank ? std::string(" ") : std::string(cp437_to_utf8(ch));
      ASSERT_EQ(t.glyph[r * 80 + c], want) << r << "," << c;
      ASSERT_EQ(t.pen_at[r * 80 + c], ScreenRenderer::sgr(attr, s.view.mono)) << r << "," << c;
    }
}

TEST(ScreenRenderer, FirstFrameDrawsEverythingThenOnlyChanges) {
  Screen s;
  for (int i = 0; i < 256; ++i) s.put(i / 80, i % 80, uint8_t(i), uint8_t(i));
  s.put(24, 79, 0xDB, 0x4E);  // the bottom-right cell, without scrolling
  ScreenRenderer r;
  FakeTerminal t;
  std::string out;
  r.render(s.view, out);
  t.apply(out);
  expect_shows(t, s);
  EXPECT_EQ(t.written.size(), 2000u);

  out.clear();
  r.render(s.view, out);
  EXPECT_EQ(out, "") << "an unchanged screen sends nothing";

  s.put(3, 10, 'A', 0x1F);
  s.put(3, 11, 'B', 0x1F);
  s.put(20, 0, 'C', 0x07);
  s.put(24, 79, 0xB0, 0x4E);
  out.clear();
  r.render(s.view, out);
  t.apply(out);
  expect_shows(t, s);
  EXPECT_EQ(t.written, (std::set<std::pair<int, int>>{{3, 10}, {3, 11}, {20, 0}, {24, 79}}));
}

TEST(ScreenRenderer, Cursor) {
  Screen s;
  ScreenRenderer r;
  FakeTerminal t;
  std::string out;
  s.view.cursor_row = 5;
  s.view.cursor_col = 7;
  r.render(s.view, out);
  t.apply(out);
  EXPECT_TRUE(t.cursor_shown);
  EXPECT_EQ(std::make_pair(t.row, t.col), std::make_pair(5, 7));

  // A change elsewhere must put the cursor back where the program has it.
  s.put(0, 0, 'x', 0x07);
  out.clear();
  r.render(s.view, out);
  t.apply(out);
  EXPECT_TRUE(t.cursor_shown);
  EXPECT_EQ(std::make_pair(t.row, t.col), std::make_pair(5, 7));

  s.view.cursor_col = 8;
  out.clear();
  r.render(s.view, out);
  t.apply(out);
  EXPECT_TRUE(t.written.empty());
  EXPECT_EQ(t.col, 8);

  s.view.cursor_visible = false;
  out.clear();
  r.render(s.view, out);
  t.apply(out);
  EXPECT_FALSE(t.cursor_shown);
  out.clear();
  r.render(s.view, out);
  EXPECT_EQ(out, "");
}

TEST(ScreenRenderer, InvalidateAndModeChangeRedrawAll) {
  Screen s;
  ScreenRenderer r;
  FakeTerminal t;
  std::string out;
  r.render(s.view, out);
  t.apply(out);
  r.invalidate();
  out.clear();
  r.render(s.view, out);
  t.apply(out);
  EXPECT_EQ(t.written.size(), 2000u);

  s.view.mono = true;
  s.put(1, 1, 'h', 0x00);  // invisible on monochrome
  s.put(1, 2, 'u', 0x01);
  s.put(1, 3, 'r', 0x70);
  out.clear();
  r.render(s.view, out);
  t.apply(out);
  EXPECT_EQ(t.written.size(), 2000u);
  expect_shows(t, s);
}

TEST(ScreenRenderer, Attributes) {
  const std::pair<uint8_t, const char*> colour[] = {
      {0x07, "\x1b[0;37;40m"}, {0x1F, "\x1b[0;97;44m"}, {0x4E, "\x1b[0;93;41m"},
      {0x8C, "\x1b[0;5;91;40m"}, {0x30, "\x1b[0;30;46m"}, {0x62, "\x1b[0;32;43m"}};
  for (auto [attr, sgr] : colour) EXPECT_EQ(ScreenRenderer::sgr(attr, false), sgr) << int(attr);
  const std::pair<uint8_t, const char*> mono[] = {
      {0x07, "\x1b[0m"}, {0x0F, "\x1b[0;1m"}, {0x01, "\x1b[0;4m"}, {0x70, "\x1b[0;7m"},
      {0x87, "\x1b[0;5m"}, {0x00, "\x1b[0m"}, {0x09, "\x1b[0;4;1m"}};
  for (auto [attr, sgr] : mono) EXPECT_EQ(ScreenRenderer::sgr(attr, true), sgr) << int(attr);
}

}  // namespace
}  // namespace kvn
