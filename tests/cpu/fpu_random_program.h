// Random coprocessor programs over a fixed data area: loads of every
// format (NaNs, infinities, denormals, unnormals among the values),
// arithmetic, compares, stores, control and status words, environment
// stores. The tests of the held host unit and of translated code share them.
#pragma once
#include <cstdint>
#include <random>
#include <vector>

#include "pc/memory.h"

namespace kvn::fpu_program {

constexpr uint16_t kCode = 0x1000, kData = 0x2000;
constexpr uint16_t kDoubles = 0x100, kSingles = 0x200, kWords = 0x280, kLongs = 0x2A0;
constexpr uint16_t kControls = 0x2C0, kExtendeds = 0x300, kResults = 0x400, kResultsEnd = 0x700;

inline void put_data(Memory& mem) {
  const uint64_t doubles[] = {
      0x3FF0000000000000ull,  // 1
      0xC004000000000000ull,  // -2.5
      0x3FB999999999999Aull,  // 0.1
      0x7E37E43C8800759Cull,  // 1e300
      0x01A56E1FC2F8F359ull,  // 1e-300
      0x0000000000000001ull,  // the smallest denormal
      0x0000000000000000ull,  // 0
      0x8000000000000000ull,  // -0
      0x7FF0000000000000ull,  // infinity
      0xFFF0000000000000ull,  // -infinity
      0x7FF8000000000000ull,  // quiet NaN
      0x7FF4000000000000ull,  // signalling NaN
      0x3FF00000D6BF94D6ull,  // 1.0000001
      0x401C000000000000ull,  // 7
      0x4202A05F20000000ull,  // 1e10
      0x3FEFFFFFFFFFFFFFull,  // just below 1
  };
  for (unsigned i = 0; i < 16; ++i) {
    mem.write_block(Memory::linear(kData, uint16_t(kDoubles + 8 * i)), &doubles[i], 8);
  }
  const uint32_t singles[] = {0x3F800000, 0xC0200000, 0x3DCCCCCD, 0x7F7FFFFF, 0x00000001, 0x00000000,
                              0x7F800000, 0x7FC00000, 0x3F7FFFFF, 0x4B000001, 0x80000000, 0x42F6E979,
                              0x00800000, 0xFF800000, 0x7FA00000, 0x40490FDB};
  for (unsigned i = 0; i < 16; ++i) {
    mem.write_block(Memory::linear(kData, uint16_t(kSingles + 4 * i)), &singles[i], 4);
  }
  const int16_t words[] = {0, 1, -1, 32767, -32768, 1000, 7, -300};
  for (unsigned i = 0; i < 8; ++i) mem.write16(kData, uint16_t(kWords + 2 * i), uint16_t(words[i]));
  const int32_t longs[] = {0, 123456789, -2147483647 - 1, 2147483647, -5, 65536, 3, 99};
  for (unsigned i = 0; i < 8; ++i) {
    mem.write_block(Memory::linear(kData, uint16_t(kLongs + 4 * i)), &longs[i], 4);
  }
  // 80-bit values, among them the encodings only such a load brings in.
  const uint8_t extendeds[8][10] = {
      {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F},        // 1
      {0x35, 0xC2, 0x68, 0x21, 0xA2, 0xDA, 0x0F, 0xC9, 0x00, 0x40},  // pi
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80},              // -0
      {0, 0, 0, 0, 0, 0, 0, 0x40, 0xFF, 0x3F},        // an unnormal
      {1, 0, 0, 0, 0, 0, 0, 0x80, 0, 0},              // a pseudo-denormal
      {1, 0, 0, 0, 0, 0, 0, 0, 0, 0},                 // a denormal
      {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F},        // infinity
      {0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0xFF},        // the indefinite
  };
  for (unsigned i = 0; i < 8; ++i) {
    mem.write_block(Memory::linear(kData, uint16_t(kExtendeds + 10 * i)), extendeds[i], 10);
  }
  // All masked in each rounding and precision, affine and projective, and
  // a few with exceptions unmasked.
  const uint16_t controls[] = {0x03FF, 0x07FF, 0x0BFF, 0x0FFF, 0x00FF, 0x02FF, 0x137F, 0x1F7F,
                               0x03FE, 0x03FB, 0x03F7, 0x03EF, 0x03DF, 0x037F, 0x0C3F, 0x03FD};
  for (unsigned i = 0; i < 16; ++i) mem.write16(kData, uint16_t(kControls + 2 * i), controls[i]);
}

struct Instruction {
  uint8_t opcode, modrm;
  uint16_t disp;  // memory forms: [disp16]
};

inline Instruction memory(uint8_t opcode, int reg, uint16_t disp) {
  return {opcode, uint8_t(reg << 3 | 6), disp};
}

inline Instruction random_instruction(std::mt19937& rng) {
  auto pick = [&](unsigned n) { return unsigned(rng() % n); };
  const int kinds[] = {0, 1, 4, 5, 6, 7};
  const int kind = kinds[pick(6)];
  const uint16_t result = uint16_t(kResults + 8 * pick(64));
  switch (pick(27)) {
    case 0: case 1: case 2: return memory(0xDD, 0, uint16_t(kDoubles + 8 * pick(16)));  // FLD m64
    case 3: return memory(0xD9, 0, uint16_t(kSingles + 4 * pick(16)));                  // FLD m32
    case 4: return pick(2) ? memory(0xDF, 0, uint16_t(kWords + 2 * pick(8)))             // FILD
                           : memory(0xDB, 0, uint16_t(kLongs + 4 * pick(8)));
    case 5: case 6: return memory(0xDC, kind, uint16_t(kDoubles + 8 * pick(16)));       // op m64
    case 7: return memory(0xD8, kind, uint16_t(kSingles + 4 * pick(16)));               // op m32
    case 8: case 9: case 10: {                                                          // op registers
      const uint8_t ops[] = {0xD8, 0xDC, 0xDE};
      return {ops[pick(3)], uint8_t(0xC0 | kind << 3 | pick(pick(2) ? 2 : 8)), 0};
    }
    case 11: {  // stores, popping or not
      const Instruction stores[] = {memory(0xDD, 2, result), memory(0xDD, 3, result),
                                    memory(0xD9, 2, result), memory(0xD9, 3, result),
                                    memory(0xDF, 2, result), memory(0xDF, 3, result),
                                    memory(0xDB, 2, result), memory(0xDB, 3, result),
                                    memory(0xDF, 7, result), memory(0xDB, 7, result)};
      return stores[pick(10)];
    }
    case 12: case 13: return memory(0xDD, 7, uint16_t(kResults + 0x200 + 2 * pick(64)));  // FSTSW
    case 14: return memory(0xD9, 5, uint16_t(kControls + 2 * pick(16)));              // FLDCW
    case 15: return {0xDB, uint8_t(pick(8) ? 0xE2 : 0xE3), 0};                          // FCLEX, FINIT
    case 16: case 17: {  // register moves, sign, constants, test, root, rounding
      const Instruction moves[] = {
          {0xD9, 0xC0, 0}, {0xD9, 0xC8, 0}, {0xD9, 0xD8, 0}, {0xDD, 0xC0, 0}, {0xDD, 0xC8, 0},
          {0xDD, 0xD0, 0}, {0xDD, 0xD8, 0}, {0xDF, 0xC8, 0}, {0xDF, 0xD0, 0}, {0xDF, 0xD8, 0}};
      const uint8_t single[] = {0xE0, 0xE1, 0xE4, 0xE8, 0xE9, 0xEB, 0xEE, 0xFA, 0xFC};
      if (pick(3)) {
        Instruction in = moves[pick(10)];
        in.modrm = uint8_t(in.modrm | pick(8));
        return in;
      }
      return {0xD9, single[pick(9)], 0};
    }
    case 18: case 19: {  // compares with registers, and their aliases
      const Instruction compares[] = {{0xD8, 0xD0, 0}, {0xD8, 0xD8, 0}, {0xDC, 0xD0, 0},
                                      {0xDC, 0xD8, 0}, {0xDE, 0xD0, 0}, {0xDE, 0xD8, 0}};
      Instruction in = compares[pick(6)];
      in.modrm = uint8_t(in.modrm | pick(pick(2) ? 2 : 8));
      return in;
    }
    case 20: return pick(2) ? memory(0xDC, 2 + int(pick(2)), uint16_t(kDoubles + 8 * pick(16)))
                            : memory(0xD8, 2 + int(pick(2)), uint16_t(kSingles + 4 * pick(16)));
    case 21: return memory(0xD9, 7, uint16_t(kResults + 0x200 + 2 * pick(64)));  // FSTCW
    case 22: return pick(2) ? memory(0xDB, 5, uint16_t(kExtendeds + 10 * pick(8)))  // FLD m80
                            : memory(0xDB, 5, uint16_t(kResults + 8 * pick(60)));
    case 23: return memory(0xD9, 5, uint16_t(kControls + 2 * pick(8)));  // FLDCW, all masked
    case 24: return memory(0xD9, 6, uint16_t(kResults + 0x280));  // FSTENV: the pointers too
    default: return {0xDE, 0xD9, 0};  // FCOMPP
  }
}

inline std::vector<uint8_t> encode(const std::vector<Instruction>& program) {
  std::vector<uint8_t> code;
  for (const Instruction& in : program) {
    code.push_back(in.opcode);
    code.push_back(in.modrm);
    if (in.modrm < 0xC0) {
      code.push_back(uint8_t(in.disp));
      code.push_back(uint8_t(in.disp >> 8));
    }
  }
  code.push_back(0xF4);  // HLT
  return code;
}

}  // namespace kvn::fpu_program
