#include "debugger/environment_session.h"

#include "debugger/debugger_screens.h"
#include "debugger/in_memory_run.h"
#include "debugger/run_hookup.h"
#include "help/help_viewer.h"
#include "help/machine_environment.h"
#include "shell/compile_command.h"
#include "shell/environment.h"
#include "shell/machine_platform.h"

namespace kvn {

int run_environment_session(Machine& machine, const std::vector<std::string>& args,
                            const std::vector<std::string>& help_files) {
  MachinePlatform platform(machine);
  // The run keeps the run-time images in a block of its own, so it is
  // made before the environment takes all the memory that is left.
  InMemoryRun memory_run(machine);
  Environment env(platform);
  // F7, F8 and F9 belong to the compile driver; F9 runs in memory.
  CompileDriver compile(env);
  compile.install();
  attach_in_memory_run(compile, memory_run);
  HelpViewer help(env, machine_environment(machine));
  help.set_installed_files(help_files);
  help.install();
  DebuggerUi debugger(machine, env, memory_run, [&compile] { return &compile.compiler(); });
  memory_run.set_screens(&debugger);
  return env.main(args);
}

}  // namespace kvn
