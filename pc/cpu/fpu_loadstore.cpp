// Loads, stores and register moves. Loads widen exactly and need no host
// help; stores to the shorter formats round under the guest's rounding
// control on the host unit.
#include <cstring>

#include "pc/cpu/fpu_host.h"
#include "pc/cpu/fpu_state.h"

namespace kvn::fpu_ops {

using namespace fpu_bits;
using namespace fpu_format;

void push_checked(Fpu::State& s, Real v) {
  // A push onto a full stack is a stack fault; the masked response still
  // pushes, the indefinite in place of the value.
  if (!s.empty(7)) {
    if (!s.stack_fault()) return;
    v = indefinite();
  }
  s.push(v);
}

void load(Fpu::State& s, Real v, uint16_t ex) {
  if (!s.raise(ex)) return;
  push_checked(s, v);
}

void fld_st(Fpu::State& s, int i) {
  Real v;
  if (s.empty(i)) {
    if (!s.stack_fault()) return;
    v = indefinite();
  } else {
    v = s.get(i);
  }
  push_checked(s, v);
}

void fst_st(Fpu::State& s, int i, bool pop) {
  if (s.empty(0)) {
    if (!s.stack_fault()) return;
    s.set(i, indefinite());
  } else {
    s.set(i, s.get(0));
  }
  if (pop) s.pop();
}

void fxch(Fpu::State& s, int i) {
  if (s.empty(0) || s.empty(i)) {
    if (!s.stack_fault()) return;
    if (s.empty(0)) s.set(0, indefinite());
    if (s.empty(i)) s.set(i, indefinite());
  }
  const Real a = s.get(0);
  s.set(0, s.get(i));
  s.set(i, a);
}

namespace {

uint64_t little_endian(const uint8_t* raw, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | raw[i];
  return v;
}

void put_little_endian(uint8_t* raw, uint64_t v, int n) {
  for (int i = 0; i < n; ++i, v >>= 8) raw[i] = uint8_t(v);
}

constexpr int kSize[] = {4, 8, 10, 2, 4, 8};

// What the masked invalid response leaves in each memory format.
void indefinite_bytes(int format, uint8_t raw[10]) {
  switch (format) {
    case kSingle: put_little_endian(raw, 0xFFC00000u, 4); break;
    case kDouble: put_little_endian(raw, 0xFFF8000000000000ull, 8); break;
    case kExtended:
      put_little_endian(raw, 0xC000000000000000ull, 8);
      put_little_endian(raw + 8, 0xFFFF, 2);
      break;
    case kInt16: put_little_endian(raw, 0x8000, 2); break;
    case kInt32: put_little_endian(raw, 0x80000000u, 4); break;
    default: put_little_endian(raw, 0x8000000000000000ull, 8); break;
  }
}

}  // namespace

void load_memory(Fpu::State& s, int format, const FpuOperand& m) {
  uint8_t raw[10];
  m.read(raw, unsigned(kSize[format]));
  bool denormal = false;
  Real v;
  switch (format) {
    case kSingle: v = from_single(uint32_t(little_endian(raw, 4)), denormal); break;
    case kDouble: v = from_double(little_endian(raw, 8), denormal); break;
    case kExtended:
      v = from_bits(little_endian(raw, 8), uint16_t(little_endian(raw + 8, 2)));
      break;
    case kInt16: v = from_integer(int16_t(little_endian(raw, 2))); break;
    case kInt32: v = from_integer(int32_t(little_endian(raw, 4))); break;
    default: v = from_integer(int64_t(little_endian(raw, 8))); break;
  }
  load(s, v, denormal ? kDE : 0);
}

void store_memory(Fpu::State& s, int format, const FpuOperand& m, bool pop) {
  uint8_t raw[10];
  const unsigned n = unsigned(kSize[format]);
  if (s.empty(0)) {
    if (!s.stack_fault()) return;
    indefinite_bytes(format, raw);
  } else {
    const Real v = s.get(0);
    const Real x = normalized(v);
    const uint16_t cw = s.host_cw();
    uint16_t hsw = 0;
    switch (format) {
      case kSingle: put_little_endian(raw, fpu_host::to_single(x, cw, hsw), 4); break;
      case kDouble: put_little_endian(raw, fpu_host::to_double(x, cw, hsw), 8); break;
      case kExtended: std::memcpy(raw, &v, 10); break;
      case kInt16: put_little_endian(raw, uint16_t(fpu_host::to_int16(x, cw, hsw)), 2); break;
      case kInt32: put_little_endian(raw, uint32_t(fpu_host::to_int32(x, cw, hsw)), 4); break;
      default: put_little_endian(raw, uint64_t(fpu_host::to_int64(x, cw, hsw)), 8); break;
    }
    uint16_t ex = hsw & kExceptions;
    // A NaN moves into a shorter real format as a NaN (the host sets its
    // top fraction bit, so that no truncation can turn it into an
    // infinity); only an integer format has no room for it.
    if (is_nan(x) && (format == kSingle || format == kDouble)) ex &= uint16_t(~kIE);
    if (!s.raise_for_store(ex)) return;
  }
  m.write(raw, n);
  if (pop) s.pop();
}

}  // namespace kvn::fpu_ops
