// The debugger as the user meets it: the Options menu's Debugger item, F9,
// the trace ring across stops, the source window's movement keys and the
// breakpoint table running full.
#include "shell/compile_command.h"
#include "debugger/run_hookup.h"
#include "tests/debugger/debugger_fixture.h"

namespace kvn::test {
namespace {

// The whole of kvn on the virtual PC with the debugger plugged in, typed
// to from `keys`: the screens at each debugger stop, and the last screen.
struct KvnSession {
  std::vector<Snapshot> stops;
  Snapshot last;
};

KvnSession run_kvn(const std::string& keys) {
  KvnSession out;
  KeyScript ks = parse_key_script(keys);
  EXPECT_TRUE(ks.ok()) << ks.error;
  HeadlessFrontEnd front(ks.keys);
  Machine machine;
  machine.set_front_end(&front);
  machine.dos().create_host_process("KVN.EXE", {});
  MachinePlatform pc(machine);
  {
    InMemoryRun run(machine);
    Environment env(pc);
    CompileDriver compile(env);
    compile.install();
    attach_in_memory_run(compile, run);
    DebuggerUi ui(machine, env, run, [&compile] { return &compile.compiler(); });
    ui.before_key = [&] { out.stops.push_back(snapshot_of(machine)); };
    run.set_screens(&ui);
    env.main({});
  }
  out.last = snapshot_of(machine);
  machine.set_front_end(nullptr);
  return out;
}

TEST(DebuggerSession, OptionsMenuDebuggerThenF9StopsAtTheFirstLine) {
  KvnSession s = run_kvn("{Esc}A% = 7{Enter}PRINT A%{Enter}{Alt-O}D {Esc}{F9}{F10}{F4}a%{Enter}{F10} ");
  ASSERT_EQ(s.stops.size(), 3u);
  EXPECT_EQ(s.stops[0][2], "   1: A% = 7");
  EXPECT_EQ(s.stops[0].attrs[2][0], 0x70);
  EXPECT_EQ(s.stops[2][1], "0)A%:7");
  EXPECT_EQ(s.stops[2].attrs[4][0], 0x70);  // line 2, below the watch line
}

// Leaving the debugger with Alt-X brings the editor back on the user's
// line, and row 0 says so.
TEST(DebuggerSession, AltXReturnsToTheEditorOnTheUsersLine) {
  KvnSession s = run_kvn("{Esc}A% = 7{Enter}PRINT A%{Enter}END{Up}{Alt-O}D {Esc}{F9}{Alt-X} ");
  EXPECT_EQ(s.last[2], "PRINT A%");
  EXPECT_EQ(s.last.cursor_row, 2);
  EXPECT_EQ(s.last[0].substr(62, 4), "2/3 ");
}

TEST(DebuggerSession, TraceStartsAFreshRowAfterSixteenEntries) {
  // Entries: 1, then 2 and 3 nine times; the stop on line 4 has shown 19.
  DebugSession s("FOR I% = 1 TO 9\nX% = I%\nNEXT\nPRINT X%\n",
                 "{F10}{Down}{Down}{Down}{F7}{Alt-X} ");
  s.go();
  ASSERT_EQ(s.stops.size(), 6u);
  EXPECT_EQ(s.stops[1][22], "  1");
  EXPECT_EQ(s.stops[5][22], "  3    2    3");
}

TEST(DebuggerSession, SourceWindowMovement) {
  std::string program;
  for (int i = 1; i <= 40; ++i) program += "X% = " + std::to_string(i) + "\n";
  // Window rows 2 to 20: 19 lines. End, Home, PgDn, Up at the top.
  DebugSession s(program, "{End}{Home}{PgDn}{Up}{Home}{Up}{Alt-X} ");
  s.go();
  ASSERT_EQ(s.stops.size(), 7u);
  const Snapshot& end = s.stops[1];
  EXPECT_EQ(end[20], "  40: X% = 40");
  EXPECT_EQ(end[2], "  22: X% = 22");
  EXPECT_EQ(end.cursor_row, 20);
  EXPECT_EQ(s.stops[2][2], "   1: X% = 1");
  EXPECT_EQ(s.stops[2].cursor_row, 2);
  // Page down from the top row: 19 rows down scrolls one line.
  EXPECT_EQ(s.stops[3][2], "   2: X% = 2");
  EXPECT_EQ(s.stops[3].cursor_row, 20);
  EXPECT_EQ(s.stops[4].cursor_row, 19);
  // Up on the top row with line 1 shown stays.
  EXPECT_EQ(s.stops[6][2], "   1: X% = 1");
  EXPECT_EQ(s.stops[6].cursor_row, 2);
}

TEST(DebuggerSession, TwentyFirstBreakpointIsRefusedAndCommentsBeep) {
  std::string program = "' start\n";
  // The window opens on line 2; line 1 is the comment: a beep, nothing set.
  std::string keys = "{Up}{F9}{Down}";
  for (int i = 1; i <= 21; ++i) {
    program += "X% = " + std::to_string(i) + "\n";
    keys += "{F9}{Down}";
  }
  DebugSession s(program, keys + "{Alt-X} ");
  s.go();
  const Snapshot& last = s.stops.back();
  EXPECT_EQ(last[24], "All break points allocated");
  int set = 0;
  for (uint16_t b : s.run.breakpoints) set += b != 0;
  EXPECT_EQ(set, 20);
  EXPECT_EQ(std::count(s.run.breakpoints.begin(), s.run.breakpoints.end(), uint16_t(1)), 0);
}

}  // namespace
}  // namespace kvn::test
