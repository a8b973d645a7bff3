// Type codes shared by the whole compiler: one 16-bit code per variable,
// constant, parameter, function and expression node. The low three bits are
// the value type; SINGLE_FLAG only changes how a real is stored.
#pragma once
#include <cstdint>

namespace kvn {

constexpr uint16_t TYPE_INTEGER = 1;
constexpr uint16_t TYPE_DOUBLE = 2;
constexpr uint16_t TYPE_NUMERIC = 3;
constexpr uint16_t TYPE_STRING = 4;
constexpr uint16_t SINGLE_FLAG = 0x80;
constexpr uint16_t TYPE_SINGLE = TYPE_DOUBLE | SINGLE_FLAG;

constexpr uint16_t value_type(uint16_t type) { return type & 7; }
constexpr bool is_real_type(uint16_t type) { return value_type(type) == TYPE_DOUBLE; }

// Bytes a scalar of this type occupies in the data segment or a frame slot
// (a variable-length string is known by a 2-byte descriptor number).
constexpr uint16_t storage_size(uint16_t type, uint16_t fixed_length = 0) {
  if (value_type(type) == TYPE_INTEGER) return 2;
  if (value_type(type) == TYPE_DOUBLE) return (type & SINGLE_FLAG) ? 4 : 8;
  return fixed_length;  // 0 for a variable-length string
}

}  // namespace kvn
