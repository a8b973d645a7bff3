// File programs in hand-written generated code, run on the virtual PC and
// under DOSBox in fresh directories: the screens and every file the program
// leaves behind must agree, and the files must hold the expected bytes.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <future>
#include <map>
#include <span>

#include "tests/runtime/files_macros.h"
#include "tests/runtime/runtime_fixture.h"

namespace kvn::test {

struct FileRun {
  std::string screen;
  int exit_code = -1;
  std::map<std::string, std::string> files;  // upper-cased name -> bytes
};

inline std::string upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

inline std::map<std::string, std::string> collect_files(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::string name = upper(e.path().filename().string());
    if (!e.is_regular_file() || name == "PROG.EXE" || name == "DOSBOX-SCREEN.TXT") continue;
    files[name] = read_file(e.path());
  }
  return files;
}

// Files placed in the directory before the run; a name ending in "!" is
// made read-only (the "!" dropped).
using FileSet = std::map<std::string, std::string>;

inline void place_files(const std::filesystem::path& dir, const FileSet& given) {
  for (const auto& [name, bytes] : given) {
    bool read_only = !name.empty() && name.back() == '!';
    std::string n = read_only ? name.substr(0, name.size() - 1) : name;
    write_file(dir / n, bytes);
    if (read_only) chmod((dir / n).c_str(), 0444);
  }
}

inline FileRun run_file_program(const std::vector<uint8_t>& code, const ProgramLayout& layout,
                                const FileSet& given, bool dosbox) {
  TempDir dir;
  auto exe = write_program(dir, code, layout);
  place_files(dir.path, given);
  RunResult r = dosbox ? run_under_dosbox(exe) : run_on_virtual_pc(exe);
  FileRun out;
  out.screen = r.screen;
  out.exit_code = r.exit_code;
  out.files = collect_files(dir.path);
  // TempDir must be able to remove what the program could not write
  for (const auto& [name, bytes] : given)
    if (!name.empty() && name.back() == '!') chmod((dir.path / name.substr(0, name.size() - 1)).c_str(), 0644);
  return out;
}

constexpr const char* kFileBanner = "Korvane BASIC run-time library\nVersion 1.00\n";

struct FileCase {
  const char* name;
  const char* source;
  std::string screen;           // behind the banner
  FileSet expected_files;       // every file the run leaves (inputs included)
  FileSet given = {};
  uint16_t file_slots = 20;
  bool dosbox = true;  // false where DOSBox cannot show it (it writes read-only files as root)
};

// Runs each case on the virtual PC and, when it is installed, under DOSBox.
// The DOSBox runs take most of the time, so a few go at once.
inline void check_file_cases(std::span<const FileCase> cases, bool with_dosbox = true) {
  struct Job {
    const FileCase* c;
    std::vector<uint8_t> code;
    ProgramLayout layout;
    FileRun vpc;
  };
  std::vector<Job> jobs;
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = kFileMacros;
    text += c.source;
    auto code = assemble_program(text);
    EXPECT_FALSE(code.empty());
    if (code.empty()) continue;
    ProgramLayout layout = layout_for(code);
    layout.file_slots = c.file_slots;
    FileSet expected;
    for (const auto& [n, b] : c.expected_files) expected[upper(n)] = b;
    FileRun vpc = run_file_program(code, layout, c.given, false);
    EXPECT_EQ(vpc.exit_code, exit_code_for(c.screen));
    EXPECT_EQ(vpc.screen, kFileBanner + c.screen);
    EXPECT_EQ(vpc.files, expected);
    if (with_dosbox && c.dosbox) jobs.push_back({&c, std::move(code), layout, std::move(vpc)});
  }
  if (!compare_with_dosbox()) return;
  constexpr size_t kAtOnce = 4;
  for (size_t at = 0; at < jobs.size(); at += kAtOnce) {
    std::vector<std::future<FileRun>> runs;
    for (size_t i = at; i < std::min(at + kAtOnce, jobs.size()); ++i)
      runs.push_back(std::async(std::launch::async, [&j = jobs[i]] {
        return run_file_program(j.code, j.layout, j.c->given, true);
      }));
    for (size_t i = at; i < std::min(at + kAtOnce, jobs.size()); ++i) {
      SCOPED_TRACE(jobs[i].c->name);
      FileRun box = runs[i - at].get();
      EXPECT_EQ(box.screen, jobs[i].vpc.screen) << "dosbox";
      EXPECT_EQ(box.files, jobs[i].vpc.files) << "dosbox";
    }
  }
}

inline void check_file_case(const FileCase& c, bool with_dosbox = true) {
  check_file_cases(std::span<const FileCase>(&c, 1), with_dosbox);
}

}  // namespace kvn::test
