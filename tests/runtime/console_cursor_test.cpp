// The hardware cursor: parked off the screen while the program has it
// hidden, on the run-time's cursor while it is shown or while the line
// editor reads, and the shape that LOCATE's last two arguments set. Looked
// at on the virtual PC while the program waits for a key that never comes.
#include <gtest/gtest.h>

#include "pc/bios_data.h"
#include "tests/runtime/console_fixture.h"

namespace kvn::test {
namespace {

struct CursorState {
  int row = -1, col = -1;
  bool visible = false;
  uint16_t shape = 0;
};

CursorState cursor_while_waiting(const std::string& source) {
  CursorState s;
  TempDir dir;
  std::string exe = compile_program(dir, source);
  if (exe.empty()) return s;
  MachineConfig config;
  config.drive_root = dir.path.string();
  Machine m(config);
  EXPECT_EQ(m.start_program(exe, {}), "");
  HeadlessFrontEnd front(parse_key_script("").keys);
  m.set_front_end(&front);
  RunLimits limits;
  limits.timeout_seconds = 20;
  EXPECT_STREQ(run_end_name(m.run(limits)), "keys spent");
  m.set_front_end(nullptr);
  ScreenView v = m.screen();
  s.row = v.cursor_row;
  s.col = v.cursor_col;
  s.visible = v.cursor_visible;
  s.shape = m.memory().read16(bda::addr(bda::kCursorShape));
  return s;
}

TEST(ConsoleCursor, ParkedShownAndShaped) {
  // Hidden at program start: INPUT$ reads without showing it.
  CursorState hidden = cursor_while_waiting("PRINT \"x\"\nK$ = INPUT$(1)\n");
  EXPECT_EQ(hidden.row, 24);
  EXPECT_EQ(hidden.col, 89);
  EXPECT_FALSE(hidden.visible);

  CursorState shown = cursor_while_waiting("LOCATE 5, 10, 1\nPRINT \"ab\";\nK$ = INPUT$(1)\n");
  EXPECT_EQ(shown.row, 4);
  EXPECT_EQ(shown.col, 11);
  EXPECT_TRUE(shown.visible);

  // The line editor shows it at the end of the line while it reads.
  CursorState editing = cursor_while_waiting("LOCATE 3, 7, 0\nINPUT A$\n");
  EXPECT_EQ(editing.row, 2);
  EXPECT_EQ(editing.col, 7);
  EXPECT_TRUE(editing.visible);

  CursorState shaped = cursor_while_waiting("LOCATE , , 1, 3, 9\nK$ = INPUT$(1)\n");
  EXPECT_EQ(shaped.shape, 0x0309);
  EXPECT_TRUE(shaped.visible);

  // A line left out keeps its value; an omitted start line must not switch
  // the cursor off.
  CursorState end_only = cursor_while_waiting("LOCATE , , 1, 3, 9\nLOCATE , , , , 5\nK$ = INPUT$(1)\n");
  EXPECT_EQ(end_only.shape, 0x0305);
  EXPECT_TRUE(end_only.visible);
  CursorState start_only = cursor_while_waiting("LOCATE , , 1, 3, 9\nLOCATE , , , 1\nK$ = INPUT$(1)\n");
  EXPECT_EQ(start_only.shape, 0x0109);
}

}  // namespace
}  // namespace kvn::test
