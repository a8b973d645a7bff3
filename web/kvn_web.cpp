// kvn in a web page: the environment as in the terminal, with drive C: the
// page's folder /c (kept in the browser) and the help file the build put
// at /korvane/kvn.hlp.
#include <cstdio>
#include <string>
#include <vector>

#include "debugger/environment_session.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"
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

  int code = kvn::run_environment_session(machine, args, {"/korvane/kvn.hlp"});
  front.finish(machine.screen());
  if (code == 1) std::fprintf(stderr, "kvn: Not enough memory\n");
  return code;
}
