// After every editing command the screen shows the text as it is: a table
// of command sequences, each checked against the text afterwards.
#include "tests/shell/env_fixture.h"

namespace kvn::test {
namespace {

constexpr int kUp = 0x148, kDown = 0x150, kLeft = 0x14B, kRight = 0x14D;
constexpr int kPgUp = 0x149, kPgDn = 0x151, kHome = 0x147, kEnd = 0x14F;
constexpr int kDel = 0x153, kF5 = 0x13F, kF6 = 0x140, kF10 = 0x144, kAltF10 = 0x171;
constexpr int kAltD = 0x120, kAltU = 0x116, kAltI = 0x117, kAltK = 0x125, kAltM = 0x132;
constexpr int kAltC = 0x12E, kAltV = 0x12F, kAltA = 0x11E, kAltT = 0x114, kAltE = 0x112;
constexpr int kCtrlLeft = 0x173, kCtrlRight = 0x174;

class InStep : public EnvTest {};

TEST_F(InStep, EveryCommandLeavesTheScreenShowingTheText) {
  std::string wide(120, 'w');  // wider than the screen: sideways scrolling
  struct Case {
    const char* what;
    std::vector<int> keys;
    std::string typed;  // typed after the keys (prompt answers and text)
  } cases[] = {
      {"down and up", {kDown, kDown, kUp}, ""},
      {"page down, page up", {kPgDn, kPgDn, kPgUp}, ""},
      {"end, home", {kEnd, kHome}, ""},
      {"words", {kCtrlRight, kCtrlRight, kCtrlLeft}, ""},
      {"line end, start", {kF6, kF5}, ""},
      {"split and join", {kRight, 13, kLeft, kDel, 8}, ""},
      {"delete, undelete", {kAltD, kAltD, kAltU}, ""},
      {"insert lines", {kAltI, kAltK}, "typed"},
      {"sideways", {kDown}, wide},
      {"block copy", {kAltM, kDown, kAltM, kDown, kDown, kAltC}, ""},
      {"block move", {kAltM, kDown, kAltM, kPgDn, kAltV}, ""},
      {"search", {kF10}, "L50\n"},
      {"search again", {kF10}, "L5\n"},
      {"search not found", {kF10}, "NOWHERE\n"},
      {"read a file in", {kAltA}, "THREE\n"},
      {"replace from the menu", {kAltE, 'R', 13}, "L4\nM4\nYNA"},
      {"replace, quit", {kAltT}, "L2\nM\nQ"},
      {"menu opened and closed", {0x121, kRight, 27}, ""},
      {"save", {0x111}, ""},
      {"print from the menu", {0x121, 'P', 13}, ""},
      {"new name", {0x131}, "OTHER\n"},
      {"help without a help file", {0x13B}, ""},
      {"editor help page", {kAltE, 'H', 13, ' '}, ""},
      {"option toggled", {0x118, kDown, ' ', 27}, ""},
      {"delete the last lines", {kEnd, kAltD, kAltD, kUp}, ""},
  };
  for (auto& c : cases) {
    SetUp();
    write_file("TEST.BAS", file_of(numbered(60)));
    write_file("THREE.BAS", "x\r\ny\r\nz\r\n");
    start();
    for (int i = 0; i < 20; ++i) key(kDown);
    for (int k : c.keys) key(k);
    type(c.typed);
    if (std::string(c.what) == "search again") key(kAltF10);
    drive();
    expect_in_step(c.what);
    type("Z");
    drive();
    expect_in_step(std::string(c.what) + ", then Z");
  }
}

}  // namespace
}  // namespace kvn::test
