// State of one compile that the statement compilers and the code generator
// share: phase, procedure flags, the work-area layout and the results kept
// for the writer and the in-memory run.
#pragma once
#include <cstdint>

#include "compiler/lexer.h"
#include "runtime/contract.h"

namespace kvn {

enum class CompilePhase : uint8_t { NotStarted = 0, MainOpen = 1, MainClosed = 2 };

// The free space of the environment's block, as linear addresses in the
// virtual PC's memory. Code grows up from `start`, tables down from
// `table_limit`; with the Debugger option the top holds the two screen save
// areas and, below them, one flag byte per source line.
struct WorkArea {
  uint32_t start = 0;
  uint32_t size = 0;
  uint32_t screen_save = 0;  // lower of the two save areas; 0 when none
  uint32_t line_flags = 0;   // flag byte of line 1; 0 when none
  uint32_t table_limit = 0;  // where the table top starts
  uint32_t end() const { return start + size; }
};

struct CompileResults {
  uint16_t program_entry = 0;       // offset of the main program's first instruction
  bool has_main = false;            // a main program was compiled
  uint16_t main_segment = 0;        // paragraphs from the code base
  uint16_t code_end_segment = 0;    // paragraph just past the code and DATA pool
  uint16_t data_pool_segment = 0;
  uint16_t data_size = data_header::kSize;         // next free data offset
  uint16_t common_data_end = data_header::kSize;
  uint16_t string_slots = 32;
  uint16_t common_string_slots = 32;
  int error_count = 0;
  uint32_t symbols_end = 0;         // bottom of the debugger's kept table
};

struct CompileState {
  CompilePhase phase = CompilePhase::NotStarted;
  bool in_procedure = false;
  bool statement_seen = false;
  TokenCode last_statement = TOK_EOS;
  // Set when the line being compiled reached a procedure's END SUB or END
  // DEF, so that an error later on that line still ends the body.
  bool body_ended = false;
  // OPTION BASE and whether a DIM was seen (declarations).
  uint8_t option_base = 0;
  bool dim_seen = false;
  uint16_t data_pool_size = 0;  // bytes the DATA pool holds
};

}  // namespace kvn
