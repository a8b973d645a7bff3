// kvn in a web page: the environment as in the terminal, with drive C: the
// page's folder /c (kept in the browser) and the help file the build put
// at /korvane/kvn.hlp.
#include <cstdio>
#include <string>
#include <vector>

#include "debugger/debugger_screens.h"
#include "debugger/in_memory_run.h"
#include "debugger/run_hookup.h"
#include "help/help_viewer.h"
#include "help/machine_environment.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "shell/compile_command.h"
#include "shell/environment.h"
#include "shell/machine_platform.h"
#include "web/web_front_end.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  kvn::WebFrontEnd front;
  kvn::MachineConfig config;
  config.clock = kvn::ClockMode::kHost;
  config.printer_file = "PRINTER.TXT";
  kvn::Machine machine(config);
  machine.set_front_end(&front);
  machine.dos().create_host_process("KVN.EXE", args);

  kvn::MachinePlatform platform(machine);
  int code;
  {
    kvn::InMemoryRun memory_run(machine);
    kvn::Environment env(platform);
    kvn::CompileDriver compile(env);
    compile.install();
    kvn::attach_in_memory_run(compile, memory_run);
    kvn::HelpViewer help(env, kvn::machine_environment(machine));
    help.set_installed_files({"/korvane/kvn.hlp"});
    help.install();
    kvn::DebuggerUi debugger(machine, env, memory_run, [&compile] { return &compile.compiler(); });
    memory_run.set_screens(&debugger);
    code = env.main(args);
  }
  front.finish(machine.screen());
  if (code == 1) std::fprintf(stderr, "kvn: Not enough memory\n");
  return code;
}
