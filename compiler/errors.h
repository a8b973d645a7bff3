// Compile errors. Every check ends in ErrorList::raise, which records the
// error at the current line and token column and leaves the statement by a
// non-local exit (a thrown CompileErrorExit) that the innermost line loop
// catches: value 1 skips the rest of the line, value 2 ends the compile.
#pragma once
#include <cstdint>

namespace kvn {

class Lexer;

constexpr int kMaxStoredErrors = 50;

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
