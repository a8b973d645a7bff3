// A small JSON reader for the processor test vectors: numbers, strings,
// arrays and objects, nothing the vectors do not use (no escapes beyond the
// simple ones, numbers as 64-bit integers or doubles).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvn::test {

struct Json {
  enum class Type { kNull, kBool, kNumber, kString, kArray, kObject };
  Type type = Type::kNull;
  double number = 0;
  bool boolean = false;
  std::string string;
  std::vector<Json> items;                           // arrays
  std::vector<std::pair<std::string, Json>> fields;  // objects, in order

  // Object field by name, nullptr when absent or not an object.
  const Json* find(std::string_view key) const;
  int64_t as_int() const { return int64_t(number); }
};

// Parses `text`; on malformed input returns false and says where in `error`.
bool parse_json(std::string_view text, Json& out, std::string& error);

// Reads a whole gzip (or plain) file; false when it cannot be read.
bool read_gzip_file(const std::string& path, std::string& out);

}  // namespace kvn::test
