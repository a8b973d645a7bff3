// The settings of the Options menu: all off at start, never saved. A toggle
// is 0 (off) or 255 (on); opt_output is 0 memory, 1 EXE file, 2 chain file.
#pragma once
#include <cstdint>

namespace kvn {

struct Options {
  uint8_t opt_autosave = 0;
  uint8_t opt_backup = 0;
  uint8_t opt_debugger = 0;
  uint8_t opt_range_check = 0;
  uint8_t opt_line_numbers = 0;
  uint8_t opt_output = 0;
  uint8_t opt_on_error = 0;
  uint8_t opt_resume_next = 0;
  uint8_t opt_event_trapping = 0;
};

}  // namespace kvn
