// The run-time library and 8087 emulator images built from runtime/*.asm,
// and (from the contract table) the fixed places inside the run-time that
// the writer and the in-memory run fill in.
#pragma once
#include <cstdint>
#include <span>

#include "runtime/contract.h"

namespace kvn {

// The run-time segment as assembled: parameter block with every field
// behind the jump zero, code, and the run-time's variables in their initial
// state; its length is a whole number of paragraphs.
std::span<const uint8_t> runtime_image();
// The emulator's code segment (entry at 0x24) and its data area, each a
// whole number of paragraphs.
std::span<const uint8_t> emulator_code_image();
std::span<const uint8_t> emulator_data_image();

}  // namespace kvn
