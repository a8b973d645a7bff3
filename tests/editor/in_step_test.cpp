// After every editing command the screen shows the text as it is: a table
// of command sequences, each checked against the text afterwards.
#include "tests/shell/env_fixture.h"

namespace kvn::test {
namespace {

constexpr int kUp = KEY_UP, kDown = KEY_DOWN, kLeft = KEY_LEFT, kRight = KEY_RIGHT;
constexpr int kPgUp = KEY_PGUP, kPgDn = KEY_PGDN, kHome = KEY_HOME, kEnd = KEY_END;
constexpr int kDel = KEY_DEL, kF5 = KEY_F5, kF6 = KEY_F6, kF10 = KEY_F10, kAltF10 = KEY_ALT_F10;
constexpr int kAltD = KEY_ALT_D, kAltU = KEY_ALT_U, kAltI = KEY_ALT_I, kAltK = KEY_ALT_K, kAltM = KEY_ALT_M;
constexpr int kAltC = KEY_ALT_C, kAltV = KEY_ALT_V, kAltA = KEY_ALT_A, kAltT = KEY_ALT_T, kAltE = KEY_ALT_E;
constexpr int kCtrlLeft = KEY_CTRL_LEFT, kCtrlRight = KEY_CTRL_RIGHT;

class InStep : public EnvTest {};

TEST_F(InStep, EveryCommandLeavesTheScreenShowingTheText) {
  // At 120 letters, the "sideways" case types past the right edge, so the row has to scroll
  // sideways to keep the cursor in view.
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
      {"menu opened and closed", {KEY_ALT_F, kRight, 27}, ""},
      {"save", {KEY_ALT_W}, ""},
      {"print from the menu", {KEY_ALT_F, 'P', 13}, ""},
      {"new name", {KEY_ALT_N}, "OTHER\n"},
      {"help without a help file", {KEY_F1}, ""},
      {"editor help page", {kAltE, 'H', 13, ' '}, ""},
      {"option toggled", {KEY_ALT_O, kDown, ' ', 27}, ""},
      {"delete the last lines", {kEnd, kAltD, kAltD, kUp}, ""},
      {"load cancelled", {0x126}, "\x1b"},
      {"file picker left", {0x126}, "\n\x1b\x1b"},
      {"help topic without help", {0x15E}, ""},
  };
  for (auto& c : cases) {
    // The framework has already called SetUp once before the body; calling it again for each case
    // keeps the edits, options and queued keys of one row out of the next.
    SetUp();
    write_file("TEST.BAS", file_of(numbered(60)));
    // Answers the prompt of the "read a file in" case, which types THREE without an extension.
    write_file("THREE.BAS", "x\r\ny\r\nz\r\n");
    start();
    for (int i = 0; i < 20; ++i) key(kDown);
    for (int k : c.keys) key(k);
    type(c.typed);
    if (std::string(c.what) == "search again") key(kAltF10);
    drive();
    expect_in_step(c.what);
    // A matching screen alone does not prove that the cursor belongs to the line it stands on.
    // Typing a letter shows it: if the editor's current line and the screen row had drifted apart,
    // the Z would go into one line and appear in another.
    type("Z");
    drive();
    expect_in_step(std::string(c.what) + ", then Z");
  }
}

}  // namespace
}  // namespace kvn::test
