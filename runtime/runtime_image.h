// The run-time library and 8087 emulator images built from runtime/*.asm,
// and the fixed places inside the run-time that the writer and the
// in-memory run fill in.
#pragma once
#include <cstdint>
#include <span>

namespace kvn {

// The run-time segment as assembled: parameter block with every field
// behind the jump zero, code, and the run-time's variables in their initial
// state; its length is a whole number of paragraphs.
std::span<const uint8_t> runtime_image();
// The emulator's code segment (entry at 0x24) and its data area, each a
// whole number of paragraphs.
std::span<const uint8_t> emulator_code_image();
std::span<const uint8_t> emulator_data_image();

// Offsets in the run-time segment.
namespace rt {
constexpr uint16_t kRuntimeParagraphs = 0x02;
constexpr uint16_t kSignature = 0x04;
constexpr uint16_t kStaticDescriptorBytes = 0x06;
constexpr uint16_t kDataSize = 0x08;
constexpr uint16_t kKeptDescriptorBytes = 0x0A;
constexpr uint16_t kKeptDataSize = 0x0C;
constexpr uint16_t kCodeParagraphs = 0x0E;
constexpr uint16_t kEntryParagraph = 0x10;
constexpr uint16_t kDataBlockParagraph = 0x12;
constexpr uint16_t kFileSlots = 0x14;
constexpr uint16_t kPsp = 0x16;
constexpr uint16_t kCodeSegment = 0x18;
constexpr uint16_t kInitialSp = 0x1A;
constexpr uint16_t kEmulatorEntry = 0x1C;
constexpr uint16_t kEmulatorData = 0x20;
constexpr uint16_t kStandAlone = 0x24;
constexpr uint16_t kChained = 0x25;
constexpr uint16_t kParameterBlockEnd = 0x26;

// Far pointers the environment stores for the debugger and the end of a run.
constexpr uint16_t kDebuggerStartEntry = 0x74;
constexpr uint16_t kDebuggerStepEntry = 0x78;
constexpr uint16_t kEndOfRunEntry = 0x7C;
// Words holding the offsets of the service entry and of the RUN restart.
constexpr uint16_t kServiceEntryOffset = 0x80;
constexpr uint16_t kRestartOffset = 0x82;
// Word holding the offset where the environment enters a run in memory.
constexpr uint16_t kMemoryRunOffset = 0x84;

constexpr uint16_t kSignatureValue = 0x5A51;  // "QZ"
constexpr uint16_t kEmulatorEntryOffset = 0x0024;
constexpr uint16_t kStartupStackPointer = 0x006E;
constexpr uint16_t kFileSlotCount = 20;
}  // namespace rt

}  // namespace kvn
