// kvn's whole session on a machine: the environment with its compile
// driver, in-memory runs, help viewer and debugger wired together, as the
// terminal program and the web page both start it.
#pragma once
#include <string>
#include <vector>

#include "pc/machine.h"

namespace kvn {

// Runs the environment on MACHINE (its DOS process already made) with the
// command line ARGS; HELP_FILES are the installed help files to fall back
// on. The environment's exit code.
int run_environment_session(Machine& machine, const std::vector<std::string>& args,
                            const std::vector<std::string>& help_files);

}  // namespace kvn
