// Registration of the statement compilers for declarations and
// procedures, console and file I/O, data, error handling and the system
// statements. The Compiler calls install_statement_compilers once when it
// is built; each group registers its own first tokens.
#pragma once
#include "compiler/compiler.h"

namespace kvn {

void install_statement_compilers(Compiler& c);

void install_declaration_statements(Compiler& c);  // declarations.cpp
void install_procedure_statements(Compiler& c);    // procedures.cpp
void install_console_statements(Compiler& c);      // console_statements.cpp
void install_file_statements(Compiler& c);         // file_statements.cpp
void install_data_statements(Compiler& c);         // data_statements.cpp
void install_error_statements(Compiler& c);        // error_statements.cpp
void install_system_statements(Compiler& c);       // system_statements.cpp

// AS type after a name (DIM, parameters, a DEF FN header): `bare` is
// whether the name was written without a suffix (error 63 otherwise).
void compile_as_type(Compiler& c, SymbolRecord& rec, bool bare);

}  // namespace kvn
