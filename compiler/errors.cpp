/*
 * Maps compile error numbers to their texts and keeps the errors of a compile. raise takes the
 * column from the attached lexer and hands over to raise_at, which stores the entry through record
 * and then throws; the thrown value depends on the count that record has just updated. The
 * token-position stack works by changing the lexer's own column, so a restore affects a later
 * raise.
 */
#include "compiler/errors.h"

#include "compiler/lexer.h"

namespace kvn {

namespace {

// Indexed directly by error number, so the order must match CompileErrorNumber; the empty entry 0
// keeps them aligned, as with 8, ERR_SYNTAX, giving "Syntax error".
const char* const kMessages[65] = {
    "",
    "Comma expected",
    "Colon expected",
    "Equal sign expected",
    "Memory buffer overflow",
    "Close parentheses expected",
    "Type mismatch",
    "Open parentheses expected",
    "Syntax error",
    "Variable is not dimensioned",
    "Reserved word not expected",
    "Label defined more than once",
    "DEF after program started",
    "Variable name expected",
    "Out of range",
    "Unexpected end of file",
    "Varaible defined again",
    "Quote (\") expected",
    "Number expected",
    "Unexpected end of file",
    "Label name expected",
    "Too many WHILE's",
    "BREAK, CONTINUE or WEND without WHILE",
    "Too many FOR's",
    "NEXT without FOR",
    "Disk full",
    "Unresolved label",
    "Array is not valid",
    "Too many DO's active",
    "Code is outside main program",
    "Internal compiler error #1",
    "Internal compiler error #2",
    "Command not in Func/Sub",
    "Bad file mode",
    "Bad access mode",
    "AS expected",
    "Second Option Base",
    "Sub Program error",
    "Constant expected",
    "Constant redefined",
    "Array parameter expected",
    "Invalid expression",
    "GOTO expected",
    "Incorrect number constant",
    "ON ERROR without proper compiler option",
    "RESUME NEXT without proper compiler option",
    "File name expected",
    "File not available",
    "Extra characters on the line",
    "Segment overflow. >64k",
    "No previous external sub-program",
    "Subscript out of range",
    "ON or OFF expected",
    "$INCLUDE commands nested too deep",
    "Unclosed WHILE loop",
    "Unclosed DO loop",
    "Missing ENDIF statement",
    "Semicolon (;) expected",
    "Tried to defined too many dimensions",
    "Internal Compiler Error #3",
    "Letter (A-Z) expected",
    "TRAP statement without Event Trappping option",
    "DO expected",
    "Variable can't have a $ ! % or #",
    "Data type needed.",
};

}  // namespace

const char* compile_error_message(int n) { return n >= 1 && n <= 64 ? kMessages[n] : ""; }

// Counting goes on past the 50 stored entries: a 51st error raises count_ to 51 but leaves the
// list as it is.
void ErrorList::record(int n, int line, int column) {
  if (count_ < kMaxStoredErrors) list_[count_] = {int16_t(n), int16_t(line), int16_t(column)};
  ++count_;
}

void ErrorList::raise(int n) { raise_at(n, lexer_ ? lexer_->token_column() : 0); }

void ErrorList::raise_at(int n, int column) {
  record(n, lexer_ ? lexer_->reader().line_counter() : 0, column);
  // record has already counted this error, so the 50th one gives 2, as memory overflow does at any
  // count.
  throw CompileErrorExit{count_ >= kMaxStoredErrors || n == ERR_MEMORY_OVERFLOW ? 2 : 1};
}

// The depth goes on counting beyond 16 so that saves and restores stay paired: a 17th save stores
// nothing, and its restore leaves the column alone.
void ErrorList::save_token_position() {
  if (position_depth_ < kPositionDepth) positions_[position_depth_] = lexer_ ? lexer_->token_column() : 0;
  ++position_depth_;
}

void ErrorList::restore_token_position() {
  if (position_depth_ == 0) return;
  --position_depth_;
  if (position_depth_ < kPositionDepth && lexer_) lexer_->set_token_column(positions_[position_depth_]);
}

}  // namespace kvn
