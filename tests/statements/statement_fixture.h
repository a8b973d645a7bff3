// Byte and error helpers for the statement tests: a program is compiled in
// a fresh compiler and its main program or its errors are read back.
#pragma once
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "../compiler/compile_fixture.h"

namespace kvn::test {

using Bytes = std::vector<uint8_t>;

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// The doubled number has a single byte to fit in, as the byte after it is fixed at zero, so n runs
// from 0 to 127; svc(18) starts BB 24 00.
inline Bytes svc(int n) { return {0xBB, uint8_t(2 * n), 0x00, 0xFF, 0x1E, 0x14, 0x00}; }
// The low byte goes first: ax(0x1234) gives B8 34 12, and -1 gives B8 FF FF.
inline Bytes ax(int v) { return {0xB8, uint8_t(v & 0xFF), uint8_t((v >> 8) & 0xFF)}; }
inline Bytes pushc(int v) { return {0xBA, uint8_t(v & 0xFF), uint8_t((v >> 8) & 0xFF), 0x52}; }
inline Bytes push_ax() { return {0x50}; }
// The count in front of the characters is one byte, so s may hold at most 255 of them.
inline Bytes literal(const std::string& s) {
  Bytes b = svc(18);
  b.push_back(uint8_t(s.size()));
  b.insert(b.end(), s.begin(), s.end());
  return b;
}
inline Bytes real_const(double v) {
  Bytes b = svc(5);
  b.push_back(8);
  uint8_t raw[8];
  std::memcpy(raw, &v, 8);
  b.insert(b.end(), raw, raw + 8);
  return b;
}
inline Bytes print_char(int ch) { return cat({ax(ch), svc(11)}); }
inline Bytes screen() { return cat({ax(0xFFFF), svc(10)}); }

struct FoundError {
  int number;
  int line;    // 1-based source line
  int column;  // 0-based in the normalised text
  bool operator==(const FoundError&) const = default;
};

inline std::vector<FoundError> errors_of(const std::string& src, CompileOptions o = {}) {
  CompileFixture f(src, o);
  f.compile();
  std::vector<FoundError> out;
  for (int i = 0; i < f.compiler.errors.stored(); ++i) {
    const CompileError& e = f.compiler.errors.at(i);
    out.push_back({e.number, e.line - 1, e.column});
  }
  return out;
}

inline std::string describe(const std::vector<FoundError>& list) {
  std::ostringstream s;
  for (const FoundError& e : list) s << '#' << e.number << '@' << e.line << ':' << e.column << ' ';
  return s.str();
}

}  // namespace kvn::test
