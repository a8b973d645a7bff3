// Puts an InMemoryRun behind the compile driver's F9: the environment's
// main creates both and calls this once.
#pragma once
#include "shell/compile_command.h"
#include "debugger/in_memory_run.h"

namespace kvn {

inline void attach_in_memory_run(CompileDriver& driver, InMemoryRun& run) {
  driver.runner = [&run](Compiler& c) {
    InMemoryRun::Outcome o = run.run(c);
    CompileDriver::RunOutcome out;
    out.runtime_error = o.error_number != 0;
    out.error_number = o.error_number;
    out.line = o.line;
    out.user_break = o.user_break;
    return out;
  };
}

}  // namespace kvn
