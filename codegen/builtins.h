// The built-in function tables: one for functions with a numeric result
// and one for functions with a string result. The function index is the
// selector handed to SVC_NUMERIC_FUNCTION or SVC_STRING_FUNCTION; argument
// type 3 (TYPE_NUMERIC) means a variable or array reference.
#pragma once
#include <cstdint>

namespace kvn {

struct BuiltinRecord {
  int16_t token;
  uint16_t index;
  uint16_t result_type;  // 0 ends a table
  uint16_t argument_count;
  uint16_t argument_types[4];
};

extern const BuiltinRecord kNumericBuiltins[];
extern const BuiltinRecord kStringBuiltins[];

// The record of `token` in the numeric or string half; nullptr when the
// token is not in that half.
const BuiltinRecord* find_builtin(int16_t token, bool string_result);

}  // namespace kvn
