#include "compiler/table_area.h"

#include "codegen/code_buffer.h"
#include "compiler/errors.h"

namespace kvn {

bool TableArea::guard_ok() const {
  uint32_t end = code_.linear();
  return top_ >= end && top_ - end >= kGuard;
}

uint32_t TableArea::allocate(uint32_t size) {
  if (size > top_) {
    errors_.raise(ERR_MEMORY_OVERFLOW);
  }
  top_ -= size;
  // The code may not grow into the tables either.
  code_.set_limit(top_);
  check_guard();
  return top_;
}

void TableArea::check_guard() {
  if (!guard_ok() || code_.overflowed()) errors_.raise(ERR_MEMORY_OVERFLOW);
}

}  // namespace kvn
