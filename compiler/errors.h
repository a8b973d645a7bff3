// Compile errors. Every check ends in ErrorList::raise, which records the
// error at the current line and token column and leaves the statement by a
// non-local exit (a thrown CompileErrorExit) that the innermost line loop
// catches: value 1 skips the rest of the line, value 2 ends the compile.
#pragma once
#include <cstdint>

namespace kvn {

class Lexer;

constexpr int kMaxStoredErrors = 50;

// The compile error numbers; compile_error_message gives their texts.
enum CompileErrorNumber : int {
  ERR_COMMA_EXPECTED = 1,
  ERR_COLON_EXPECTED = 2,
  ERR_EQUAL_SIGN_EXPECTED = 3,
  ERR_MEMORY_OVERFLOW = 4,
  ERR_CLOSE_PAREN_EXPECTED = 5,
  ERR_TYPE_MISMATCH = 6,
  ERR_OPEN_PAREN_EXPECTED = 7,
  ERR_SYNTAX = 8,
  ERR_NOT_DIMENSIONED = 9,
  ERR_RESERVED_WORD = 10,
  ERR_LABEL_TWICE = 11,
  ERR_DEF_AFTER_START = 12,
  ERR_VARIABLE_EXPECTED = 13,
  ERR_OUT_OF_RANGE = 14,
  ERR_END_OF_FILE = 15,
  ERR_VARIABLE_TWICE = 16,
  ERR_QUOTE_EXPECTED = 17,
  ERR_NUMBER_EXPECTED = 18,
  ERR_STATEMENT_ENDS = 19,
  ERR_LABEL_EXPECTED = 20,
  ERR_TOO_MANY_WHILES = 21,
  ERR_WEND_WITHOUT_WHILE = 22,
  ERR_TOO_MANY_FORS = 23,
  ERR_NEXT_WITHOUT_FOR = 24,
  ERR_DISK_FULL = 25,
  ERR_UNRESOLVED_LABEL = 26,
  ERR_ARRAY_NOT_VALID = 27,
  ERR_TOO_MANY_DOS = 28,
  ERR_OUTSIDE_MAIN = 29,
  ERR_INTERNAL_1 = 30,
  ERR_INTERNAL_2 = 31,
  ERR_NOT_IN_PROCEDURE = 32,
  ERR_BAD_FILE_MODE = 33,
  ERR_BAD_ACCESS_MODE = 34,
  ERR_AS_EXPECTED = 35,
  ERR_SECOND_OPTION_BASE = 36,
  ERR_SUB_PROGRAM = 37,
  ERR_CONSTANT_EXPECTED = 38,
  ERR_CONSTANT_REDEFINED = 39,
  ERR_ARRAY_PARAMETER_EXPECTED = 40,
  ERR_INVALID_EXPRESSION = 41,
  ERR_GOTO_EXPECTED = 42,
  ERR_BAD_NUMBER_CONSTANT = 43,
  ERR_ON_ERROR_OPTION = 44,
  ERR_RESUME_NEXT_OPTION = 45,
  ERR_FILE_NAME_EXPECTED = 46,
  ERR_FILE_NOT_AVAILABLE = 47,
  ERR_EXTRA_CHARACTERS = 48,
  ERR_SEGMENT_OVERFLOW = 49,
  ERR_NO_EXTERNAL_SUB = 50,
  ERR_SUBSCRIPT_OUT_OF_RANGE = 51,
  ERR_ON_OR_OFF_EXPECTED = 52,
  ERR_INCLUDE_TOO_DEEP = 53,
  ERR_UNCLOSED_WHILE = 54,
  ERR_UNCLOSED_DO = 55,
  ERR_MISSING_ENDIF = 56,
  ERR_SEMICOLON_EXPECTED = 57,
  ERR_TOO_MANY_DIMENSIONS = 58,
  ERR_INTERNAL_3 = 59,
  ERR_LETTER_EXPECTED = 60,
  ERR_TRAP_OPTION = 61,
  ERR_DO_EXPECTED = 62,
  ERR_TYPE_SUFFIX = 63,
  ERR_DATA_TYPE_NEEDED = 64,
};

// Text of compile error n (1-64); "" outside that range.
const char* compile_error_message(int n);

// Thrown by raise(); caught only by the line loop of the compile driver.
struct CompileErrorExit {
  int value;  // 1 next line, 2 end the compile
};

struct CompileError {
  int16_t number;
  int16_t line;    // line counter when raised: 1-based source line + 1
  int16_t column;  // token start in the normalised text
};

class ErrorList {
 public:
  ErrorList() = default;
  // The lexer supplies the line and column of every raised error; it is
  // attached once both exist (each needs the other).
  void attach(Lexer& lexer) { lexer_ = &lexer; }

  void clear() {
    count_ = 0;
    position_depth_ = 0;
    message_ = nullptr;
  }

  // Records, counts and leaves through CompileErrorExit.
  [[noreturn]] void raise(int n);
  // The same at an explicit column (argument starts and the like).
  [[noreturn]] void raise_at(int n, int column);
  // Records and counts without leaving (checks after the line loop).
  void record(int n, int line, int column);

  int count() const { return count_; }
  int stored() const { return count_ < kMaxStoredErrors ? count_ : kMaxStoredErrors; }
  const CompileError& at(int i) const { return list_[i]; }

  // Token-position stack: a statement compiler saves the token start before
  // an argument and restores it before a check on the whole argument, so
  // the error column points at the argument's start.
  void save_token_position();
  void restore_token_position();
  void clear_token_positions() { position_depth_ = 0; }

  // A text the compile wants on the message line besides the error list
  // (the unget overflow reports); the driver shows the last one.
  void report_message(const char* text) { message_ = text; }
  const char* message() const { return message_; }

 private:
  static constexpr int kPositionDepth = 16;
  Lexer* lexer_ = nullptr;
  CompileError list_[kMaxStoredErrors] = {};
  int count_ = 0;
  int positions_[kPositionDepth] = {};
  int position_depth_ = 0;
  const char* message_ = nullptr;
};

}  // namespace kvn
