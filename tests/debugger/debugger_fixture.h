// A program compiled with the Debugger option and run in memory on the
// real virtual PC, with the debugger's screens on the environment's screen
// and keys from a script. Snapshots of the screen are taken whenever the
// debugger waits for a key.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "compiler/source_text.h"
#include "debugger/debugger_screens.h"
#include "debugger/in_memory_run.h"
#include "pc/console/headless_front_end.h"
#include "pc/console/key_script.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "shell/environment.h"
#include "shell/machine_platform.h"

namespace kvn::test {

struct Snapshot {
  std::vector<std::string> rows;
  std::vector<std::vector<uint8_t>> attrs;
  int cursor_row = 0, cursor_col = 0;
  const std::string& operator[](size_t r) const { return rows[r]; }
};

inline Snapshot snapshot_of(Machine& m) {
  Snapshot s;
  // Raw cells, so that one screen column is one byte.
  uint32_t base = uint32_t(m.bios().video().segment()) << 4;
  base += uint32_t(m.bios().video().active_page()) * 0x1000;
  for (int r = 0; r < 25; ++r) {
    std::string t;
    for (int col = 0; col < 80; ++col) t += char(m.memory().read8(base + uint32_t(r * 160 + col * 2)));
    while (!t.empty() && t.back() == ' ') t.pop_back();
    s.rows.push_back(t);
    std::vector<uint8_t> a;
    for (int col = 0; col < 80; ++col) a.push_back(m.memory().read8(base + uint32_t(r * 160 + col * 2 + 1)));
    s.attrs.push_back(a);
  }
  s.cursor_row = m.bios().video().cursor_row(m.bios().video().active_page());
  s.cursor_col = m.bios().video().cursor_col(m.bios().video().active_page());
  return s;
}

struct DebugSession {
  DebugSession(const std::string& program, const std::string& keys)
      : script(parse_key_script(keys)),
        front(script.keys),
        text(program),
        source(text.data(), text.size()),
        process(machine.dos().create_host_process("KVN.EXE", {})),
        platform(machine),
        run(machine),
        env(platform),
        compiler(machine.memory(), source),
        ui(machine, env, run, [this] { return &compiler; }) {
    EXPECT_TRUE(script.ok()) << script.error;
    machine.set_front_end(&front);
    env.screen.screen_init();
    EXPECT_EQ(machine.dos().alloc(0x4000, work), DosError::kNone);
    CompileOptions o;
    o.debugger = 1;
    compiler.set_menu_options(o);
    compiler.set_work_area(uint32_t(work) << 4, uint32_t(0x4000) << 4);
    run.set_screens(&ui);
    ui.before_key = [this] { stops.push_back(snapshot_of(machine)); };
  }
  ~DebugSession() { machine.set_front_end(nullptr); }

  InMemoryRun::Outcome go() {
    int errors = compiler.compile();
    EXPECT_EQ(errors, 0) << "error " << (errors ? compiler.errors.at(0).number : 0) << " on line "
                         << (errors ? compiler.errors.at(0).line - 1 : 0);
    return run.run(compiler);
  }

  KeyScript script;
  Machine machine;
  HeadlessFrontEnd front;
  std::string text;
  MemorySourceText source;
  uint16_t process;
  MachinePlatform platform;
  InMemoryRun run;
  Environment env;
  Compiler compiler;
  DebuggerUi ui;
  uint16_t work = 0;
  std::vector<Snapshot> stops;  // the screen at every key the debugger waited for
};

}  // namespace kvn::test
