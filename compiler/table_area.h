// Accounting of the TableArea: every compiler table takes its bytes by
// moving the table top down, and the top must stay 200 bytes above the end
// of the code (error 4 otherwise). The records themselves are C++ objects;
// what is kept here is the arithmetic that decides when memory runs out and
// where the debugger's copy of the symbol table ends.
#pragma once
#include <cstdint>

namespace kvn {

class CodeBuffer;
class ErrorList;

class TableArea {
 public:
  static constexpr uint32_t kGuard = 200;

  TableArea(ErrorList& errors, CodeBuffer& code) : errors_(errors), code_(code) {}

  // The top starts at limit (a linear address in the virtual PC's memory).
  void reset(uint32_t limit) { limit_ = limit; top_ = limit; }
  // Moves the top down by size; error 4 when the guard is breached.
  uint32_t allocate(uint32_t size);
  // Checks the guard without allocating (the line loop does it per line).
  void check_guard();
  bool guard_ok() const;

  uint32_t top() const { return top_; }
  uint32_t limit() const { return limit_; }
  void set_top(uint32_t t) { top_ = t; }

 private:
  ErrorList& errors_;
  CodeBuffer& code_;
  uint32_t limit_ = 0;
  uint32_t top_ = 0;
};

}  // namespace kvn
