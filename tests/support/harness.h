// What the whole-program tests share: scratch folders and files, BASIC
// compiled into an executable, a program run on the virtual PC in this
// process or by a tool (kvnrun, or DOSBox through dosbox-run: both take the
// same command line), and the rule for comparisons with DOSBox.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "compiler/compile_options.h"

namespace kvn::test {

struct TempDir {
  std::filesystem::path path;
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  std::string str() const { return path.string(); }
  TempDir& operator=(const TempDir&) = delete;
};

std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const std::string& data);
void write_file(const std::filesystem::path& p, const std::vector<uint8_t>& data);

// The screen's rows without their newlines.
std::vector<std::string> screen_lines(const std::string& screen);

// The exit code a stand-alone program ends with, judged by what it last
// wrote: the number of a run-time error, 1 after a floating-point error,
// else 0.
int exit_code_for(const std::string& screen);

// The first two rows every compiled program writes.
inline const std::string kRuntimeBanner = "Korvane BASIC run-time library\nVersion 1.00\n";

// `source` compiled by the compiler and written by the writer, as the
// bytes of an executable; empty, with `errors` saying why, when it does
// not compile.
std::vector<uint8_t> compile_basic(const std::string& source, const CompileOptions& options = {},
                                   std::string* errors = nullptr);
// The same written to DIR/PROG.EXE; the path, or "" (and a test failure).
std::string compile_basic_to(const TempDir& dir, const std::string& source, const CompileOptions& options = {});

struct RunOptions {
  std::string keys;             // in dosbox-run's script syntax
  double timeout = 20;          // seconds; virtual time on the virtual PC
  bool attrs = false;           // also collect the attribute bytes
  std::string drive;            // drive C: (default: the program's folder)
  std::string printer_file;     // the virtual PC's printer file
  std::vector<std::string> args;
  std::string tool_options;     // more options for the tool, as typed
};

struct RunResult {
  std::string screen;  // dosbox-run's text form
  std::string attrs;   // in hex, when asked for
  int exit_code = -1;
  std::string end;     // how the run ended ("exited", "timeout", ...; the tool's name for tools)
  std::string stderr_text;
};

// On a virtual PC in this process.
RunResult run_on_virtual_pc(const std::filesystem::path& exe, const RunOptions& options = {});
// Through a tool: the path of kvnrun or of dosbox-run. Relative program
// names are taken in the drive folder.
RunResult run_tool(const std::string& tool, const std::string& program, const RunOptions& options = {});
std::string kvnrun_path();
std::string dosbox_run_path();
RunResult run_under_dosbox(const std::filesystem::path& exe, const RunOptions& options = {});

// Short forms of the calls above with a timeout and keys.
RunResult run_on_virtual_pc(const std::filesystem::path& exe, double timeout, const std::string& keys = "");
RunResult run_under_dosbox(const std::filesystem::path& exe, const std::string& keys);

bool dosbox_available();
// Whether a comparison with DOSBox can run. Without DOSBox a comparison is
// left out, except under CI=true, where a missing DOSBox fails the test.
bool compare_with_dosbox();
// The rule itself, for DOSBox installed or not and the value of CI.
enum class DosboxComparison { kRun, kLeaveOut, kFail };
DosboxComparison dosbox_comparison(bool installed, const char* ci);

}  // namespace kvn::test

// For a test that is nothing but a comparison with DOSBox: skips it when
// DOSBox is missing, fails it under CI=true.
#define KVN_REQUIRE_DOSBOX()                                                              \
  do {                                                                                    \
    if (!::kvn::test::compare_with_dosbox()) GTEST_SKIP() << "DOSBox is not installed"; \
  } while (0)
