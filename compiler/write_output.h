// Writing a compiled program: the writer's layout taken from a compile's
// results and its code read from the compiler's code buffer.
#pragma once
#include <string>

#include "compiler/compile_options.h"
#include "runtime/writer.h"

namespace kvn {

class Compiler;
struct CompileResults;

ProgramLayout program_layout(const CompileResults& results);

// A compiled program, read from the compiler's code buffer in the virtual
// PC's memory, for the target Exe or Chain.
int write_compiled_program(Compiler& compiler, OutputTarget target, const ChunkWriter& out);

// Output file on the host (kvnc): creates or truncates `path` and writes the
// program. False with the message to show ("  Unable to open the output
// file [name]" or "  Disk full writing file [name]") on failure.
bool write_output_file(const std::string& path, Compiler& compiler, OutputTarget target, std::string& message);

}  // namespace kvn
