// The rewrites of the porter, applied in this order by port_listing. Each
// records what it changed in the program's report and refuses, through the
// report, what it cannot rewrite without changing the program's meaning.
#pragma once
#include "port/program.h"

namespace kvn::port {

void fix_words_run_together(Program& p);   // REMARKABLE, TO3, 120 E1=E, GO TO, =<, FN A, IF..GOTO
void rename_keyword_variables(Program& p);  // DO = 1 -> DO_ = 1
void note_two_letter_names(Program& p);     // SCORE and SC: one variable in some classic BASICs
void rename_def_parameters(Program& p);     // DEF FNA(X) = X * 2 -> DEF FNA(X_FNA) = X_FNA * 2
void fix_arrays(Program& p);                // same name, no DIM, DIM first, variable bounds
void hoist_def_fn(Program& p);              // one-line DEF FN -> DEF ... END DEF before the main program
void fix_for_next(Program& p);              // loops the compiler cannot pair -> IF ... GOTO
void fix_small_traps(Program& p);           // missing line numbers, ": REM" inside THEN
void apply_classic_print(Program& p);       // --classic-print: PRINT layout and zero-trip FOR
void split_long_lines(Program& p);          // lines over 255 characters after the rewrites

}  // namespace kvn::port
