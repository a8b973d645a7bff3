// Option bytes that steer one compile. The Options menu keeps its own
// bytes; every compile starts from a copy, and the metacommands $DEBUG,
// $RANGE, $ERROR and $EVENT change only the copy (and only when the menu
// byte itself is on), so a compile never leaks into the menu.
#pragma once
#include <cstdint>

namespace kvn {

enum class OutputTarget : uint8_t { Memory = 0, Exe = 1, Chain = 2 };

struct CompileOptions {
  uint8_t debugger = 0;      // INT 18h per line, line flags, kept symbol table
  uint8_t range_check = 0;   // subscript checks
  uint8_t line_numbers = 0;  // line records (Save Line Numbers)
  uint8_t on_error = 0;      // current-statement address for ON ERROR
  uint8_t resume_next = 0;   // next-statement address for RESUME NEXT
  uint8_t events = 0;        // INT 48h per statement (Event Trapping)
};

}  // namespace kvn
