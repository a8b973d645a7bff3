// An earlier run-time in today's executables, for old-against-new figures:
// the run-time sources of a git revision are assembled into an image, and
// an executable written by this build gets that image in place of its own.
// Everything else (header fields aside, the emulator and the generated
// code) stays byte for byte, so the two runs differ only in the run-time.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/contract.h"
#include "runtime/writer.h"
#include "tests/support/harness.h"

namespace kvn::bench {

// The run-time image of revision REV of this repository, assembled in DIR;
// with `map`, NASM also writes its symbol map there. Exits when it cannot.
inline std::vector<uint8_t> runtime_at(const std::string& rev, const std::filesystem::path& dir,
                                       const std::filesystem::path* map = nullptr) {
  namespace fs = std::filesystem;
  fs::path src = dir / ("runtime-" + rev);
  fs::create_directories(src);
  std::string cmd = "git -C '" KVN_SOURCE_DIR "' archive '";
  cmd += rev;
  cmd += "' runtime | tar -x -C '";
  cmd += src.string();
  cmd += "'";
  // The contract table's include is made by the same CMake script the
  // build runs, in script mode from the unpacked tree.
  kvn::test::write_file(src / "contract.cmake",
                        std::string("cmake_minimum_required(VERSION 3.16)\ninclude(runtime/contract.cmake)\n"));
  cmd += " && cd '";
  cmd += src.string();
  cmd += "' && cmake -P contract.cmake >/dev/null";
  fs::path wrapper = src / "image.asm";
  std::string text;
  if (map) {
    text += "[map symbols ";
    text += map->string();
    text += "]\n";
  }
  text += "%include \"runtime.asm\"\n";
  kvn::test::write_file(wrapper, text);
  cmd += " && nasm -f bin -I runtime/ -I generated/runtime/ -o image.bin image.asm 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "bench: cannot assemble the run-time of %s\n", rev.c_str());
    std::exit(1);
  }
  std::string bin = kvn::test::read_file(src / "image.bin");
  return {bin.begin(), bin.end()};
}

// EXE (written by this build) with IMAGE as its run-time: the parameter
// block is carried over, the image's size words and the file size follow
// the image.
inline std::vector<uint8_t> with_runtime(const std::vector<uint8_t>& exe, std::vector<uint8_t> image) {
  ExecutableGeometry g = executable_geometry();
  image.resize((image.size() + 15) & ~size_t(15), 0);
  const uint16_t paragraphs = uint16_t(image.size() / 16);
  std::copy(exe.begin() + g.runtime_offset + rt::kSignature, exe.begin() + g.runtime_offset + rt::kParameterBlockEnd,
            image.begin() + rt::kSignature);
  image[rt::kRuntimeParagraphs] = uint8_t(paragraphs);
  image[rt::kRuntimeParagraphs + 1] = uint8_t(paragraphs >> 8);
  std::vector<uint8_t> out(exe.begin(), exe.begin() + g.runtime_offset);
  out.insert(out.end(), image.begin(), image.end());
  out.insert(out.end(), exe.begin() + g.code_offset, exe.end());
  std::vector<uint8_t> header = executable_header(uint32_t(out.size()));
  std::copy(header.begin(), header.end(), out.begin());
  return out;
}

}  // namespace kvn::bench
