// The executable and chain-file writer: a stand-alone DOS executable (MZ
// header, emulator code and data, the run-time with its parameter block
// filled in, the generated code) or a chain file (an 18-byte header, then
// the generated code).
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace kvn {

// What the writer takes from a compile, in paragraphs from the code base
// where they are positions.
struct ProgramLayout {
  uint16_t code_paragraphs = 0;       // code end: code and DATA block
  uint16_t entry_paragraph = 0;       // the main program
  uint16_t data_block_paragraph = 0;
  uint16_t data_size = 212;           // header plus static variables
  uint16_t kept_data_size = 212;      // header plus COMMON variables
  uint16_t string_slots = 32;         // static descriptors, reserved ones included
  uint16_t kept_string_slots = 32;    // 32 plus COMMON strings
  uint16_t file_slots = 20;
};

// Where the pieces of an executable lie with the images in this build.
struct ExecutableGeometry {
  uint32_t emulator_code_offset;  // file offsets
  uint32_t emulator_data_offset;
  uint32_t runtime_offset;
  uint32_t code_offset;
  uint16_t runtime_paragraph;     // initial CS and SS: paragraphs into the load image
  uint16_t emulator_data_paragraph;  // paragraphs into the load image
  uint16_t runtime_paragraphs;    // parameter word 0x02
};
ExecutableGeometry executable_geometry();

// One write of at most 65,520 bytes; true only when every byte was written.
using ChunkWriter = std::function<bool(const uint8_t* data, uint16_t size)>;

constexpr uint16_t kLargestChunk = 65520;

// The 32-byte executable header for a file of `file_size` bytes.
std::vector<uint8_t> executable_header(uint32_t file_size);
// The run-time image with the parameter block of a stand-alone program.
std::vector<uint8_t> filled_runtime(const ProgramLayout& layout);
// The 18-byte chain-file header: parameter words 0x04-0x14.
std::vector<uint8_t> chain_header(const ProgramLayout& layout);

// `code` holds at least code_paragraphs x 16 bytes from the code base.
// Both return 0 on success and stop at the first failed or short write.
int write_executable(const ProgramLayout& layout, std::span<const uint8_t> code, const ChunkWriter& out);
int write_chain_file(const ProgramLayout& layout, std::span<const uint8_t> code, const ChunkWriter& out);

// The whole file as bytes.
std::vector<uint8_t> executable_bytes(const ProgramLayout& layout, std::span<const uint8_t> code);
std::vector<uint8_t> chain_file_bytes(const ProgramLayout& layout, std::span<const uint8_t> code);

}  // namespace kvn
