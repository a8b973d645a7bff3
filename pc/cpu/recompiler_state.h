// What translated code sees of the processor while it runs, and the buffer
// it lives in. Offsets in State are fixed: the host code addresses them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "pc/cpu/recompiler.h"

namespace kvn {

namespace jit {

constexpr uint16_t kArith = 0x08D5;  // OF SF ZF AF PF CF

// Why a region left (bits 16+ of State::exit).
// kFar: left for far_cs:IP.
enum : uint32_t { kLeft = 0, kUntranslated = 1, kStale = 2, kFar = 3 };

struct State {
  uint16_t regs[8];           // 0: AX CX DX BX SP BP SI DI
  uint32_t flags;             // 16: on the way out only the arithmetic bits count
  uint32_t exit;              // 20: IP to go on at; bit 16 set: at an untranslated instruction
  uint64_t rem;               // 24: instructions the budget still allows
  const uint32_t* attention;  // 32
  uint8_t* ram;               // 40
  uint32_t seg[4];            // 48: ES CS SS DS as linear bases
  // 64: the last memory operand's offset and segment register (FFh: none
  // used; 4: the CS value in ea_cs), which the interpreter's LEA-like
  // register forms read.
  uint16_t ea_off;
  uint8_t ea_seg;
  uint16_t far_cs;  // 68: CS on the way out
  uint16_t ea_cs;   // 70
  // 72: the jump of the exit taken, when it left for a fixed CS:IP and can
  // be pointed straight at the region there; else null.
  uint8_t* chain;
  // 80, 88: the inline cache of the RET or RETF the region left by.
  uint8_t* near_return;
  uint8_t* far_return;
  // 96: the segment registers' values (CS's is far_cs); translated code
  // loads ES and DS, which change seg[] with them.
  uint16_t sreg[4];
  uint32_t df;          // 104: the direction flag's bit, which CLD and STD change
  uint32_t far_target;  // 108: a far jump's target (CS:IP) on its way
  const void* table;    // 112: the recompiler's table of regions
  // 120: counts the ways into host code; a region compares its code bytes
  // once in each (see recompiler.h).
  uint64_t epoch;
  const uint8_t* code_map;  // 128: a byte per byte of memory, not 0 where translated code came from
  const uint8_t* code_lines;  // 136: the same for each 256 bytes
  // 144: the last far call's return cell, or null: the CS:IP it pushed and
  // the region there once a RETF has found it (translate_x64.cpp).
  uint8_t* far_cell;
};
#if KVN_RECOMPILER  // the layout the host code addresses
static_assert(offsetof(State, flags) == 16 && offsetof(State, exit) == 20 && offsetof(State, rem) == 24 &&
              offsetof(State, attention) == 32 && offsetof(State, ram) == 40 && offsetof(State, seg) == 48 &&
              offsetof(State, ea_off) == 64 && offsetof(State, ea_seg) == 66 && offsetof(State, far_cs) == 68 &&
              offsetof(State, ea_cs) == 70 &&
              offsetof(State, chain) == 72 && offsetof(State, near_return) == 80 &&
              offsetof(State, far_return) == 88 && offsetof(State, sreg) == 96 && offsetof(State, df) == 104 &&
              offsetof(State, far_target) == 108 && offsetof(State, table) == 112 && offsetof(State, epoch) == 120 &&
              offsetof(State, code_map) == 128 && offsetof(State, code_lines) == 136 &&
              offsetof(State, far_cell) == 144);
#endif

// The executable buffer; nullptr where the host has none (not x86-64, or
// the system refuses executable memory).
std::unique_ptr<Recompiler::Buffer> make_buffer();
void reset_buffer(Recompiler::Buffer& b);
void enter(Recompiler::Buffer& b, State& st, const uint8_t* code);
// Points the exit jump at `jump` (State::chain) to `code`.
void point_jump(uint8_t* jump, const uint8_t* code);
void set_near_return(uint8_t* site, uint16_t ip, const uint8_t* code);
void set_far_return(uint8_t* site, uint16_t cs, uint16_t ip, const uint8_t* code);

}  // namespace jit

struct Recompiler::Buffer {
  uint8_t* base = nullptr;
  size_t size = 0;
  uint8_t* free = nullptr;     // next byte for code
  uint8_t* start = nullptr;    // first byte after the fixed entry and exit code
  const uint8_t* exit = nullptr;  // where every region leaves through
  void (*enter)(jit::State*, const uint8_t*) = nullptr;
  ~Buffer();
};

}  // namespace kvn
