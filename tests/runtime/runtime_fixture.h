// Runs hand-written "generated code" (NASM with tests/runtime/gen.inc) as
// an executable made by the writer: on the virtual PC in this process, and
// under DOSBox when it is installed, so both screens can be compared.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pc/console/headless_front_end.h"
#include "pc/console/key_script.h"
#include "pc/console/screen_dump.h"
#include "pc/machine.h"
#include "compiler/write_output.h"

namespace kvn::test {

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string t = (std::filesystem::temp_directory_path() / "kvn-rt-XXXXXX").string();
    path = mkdtemp(t.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// The exit code a stand-alone program ends with, judged by what it last
// wrote: the number of a run-time error, 1 after a floating-point error,
// else 0.
inline int exit_code_for(const std::string& screen) {
  const std::string tag = "Run-time error #";
  size_t at = screen.rfind(tag);
  if (at != std::string::npos) return std::atoi(screen.c_str() + at + tag.size());
  if (screen.find(" Floating point error.") != std::string::npos) return 1;
  return 0;
}

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& p, const std::string& data) {
  std::ofstream f(p, std::ios::binary);
  f << data;
}

inline void write_file(const std::filesystem::path& p, const std::vector<uint8_t>& data) {
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// Assembles a program written with gen.inc; empty (and the message printed)
// when NASM refuses it.
inline std::vector<uint8_t> assemble_program(const std::string& source) {
  TempDir dir;
  // Built piece by piece: one long chain of + trips a false warning of GCC.
  std::string text = "%include \"gen.inc\"\n";
  text += source;
  text += "\nCODE_END\n";
  write_file(dir.path / "p.asm", text);
  std::string cmd = "nasm -f bin -I '" KVN_SOURCE_DIR "/tests/runtime/' -o '";
  cmd += (dir.path / "p.bin").string();
  cmd += "' '";
  cmd += (dir.path / "p.asm").string();
  cmd += "' 2>'";
  cmd += (dir.path / "err").string();
  cmd += "'";
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "nasm: %s\n", read_file(dir.path / "err").c_str());
    return {};
  }
  std::string bin = read_file(dir.path / "p.bin");
  return {bin.begin(), bin.end()};
}

// The layout of such a program: main at paragraph 0, the DATA block in the
// last paragraph, `statics` string descriptors from 32 on, `data_bytes` of
// static variables behind the header.
inline ProgramLayout layout_for(const std::vector<uint8_t>& code, uint16_t statics = 16, uint16_t data_bytes = 64) {
  ProgramLayout l;
  l.code_paragraphs = uint16_t(code.size() / 16);
  l.entry_paragraph = 0;
  l.data_block_paragraph = uint16_t(l.code_paragraphs - 1);
  l.data_size = uint16_t(212 + data_bytes);
  l.kept_data_size = 212;
  l.string_slots = uint16_t(32 + statics);
  l.kept_string_slots = 32;
  return l;
}

struct RunResult {
  std::string screen;  // dosbox-run's text form
  int exit_code = -1;
  std::string end;     // how the run ended on the virtual PC
};

// `keys` in dosbox-run's script syntax.
inline RunResult run_on_virtual_pc(const std::filesystem::path& exe, double timeout = 20, const std::string& keys = "") {
  MachineConfig config;
  config.drive_root = exe.parent_path().string();
  Machine m(config);
  RunResult r;
  if (std::string why = m.start_program(exe.string(), {}); !why.empty()) {
    r.end = "not started: " + why;
    return r;
  }
  HeadlessFrontEnd front(parse_key_script(keys).keys);
  m.set_front_end(&front);
  RunLimits limits;
  limits.timeout_seconds = timeout;
  RunEnd end = m.run(limits);
  m.set_front_end(nullptr);
  r.end = run_end_name(end);
  r.exit_code = m.exit_code();
  r.screen = screen_text(m.dump_screen());
  return r;
}

inline bool dosbox_available() { return std::system("command -v dosbox >/dev/null 2>&1") == 0; }

inline RunResult run_under_dosbox(const std::filesystem::path& exe, const std::string& keys = "") {
  RunResult r;
  std::filesystem::path screen = exe.parent_path() / "dosbox-screen.txt";
  std::string cmd = KVN_SHARED_DIR "/tools/dosbox/dosbox-run --timeout 60 --screen '";
  cmd += screen.string();
  cmd += "' ";
  if (!keys.empty()) {
    cmd += "--keys '";
    cmd += keys;
    cmd += "' ";
  }
  cmd += "'";
  cmd += exe.string();
  cmd += "' >/dev/null 2>&1";
  int status = std::system(cmd.c_str());
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.screen = read_file(screen);
  r.end = "dosbox";
  return r;
}

// Writes the program as PROG.EXE in `dir`.
inline std::filesystem::path write_program(const TempDir& dir, const std::vector<uint8_t>& code,
                                           const ProgramLayout& layout) {
  std::filesystem::path exe = dir.path / "PROG.EXE";
  write_file(exe, executable_bytes(layout, code));
  return exe;
}

// The screen rows, without the trailing newline, for matching lines.
inline std::vector<std::string> screen_lines(const std::string& screen) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < screen.size()) {
    size_t nl = screen.find('\n', at);
    if (nl == std::string::npos) nl = screen.size();
    lines.push_back(screen.substr(at, nl - at));
    at = nl + 1;
  }
  return lines;
}

}  // namespace kvn::test
