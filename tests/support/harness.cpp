/*
 * Turns BASIC source into an executable in memory or in a scratch folder, then runs a program
 * either inside this process or through a shell command, and gives both kinds of run back as a
 * RunResult. Compilation reports failure by an empty result, which the file-writing form turns
 * into a test failure. The shell route collects the screen, attributes and error text from files
 * in a scratch folder that lasts only for the call. The DOSBox decision is kept apart from the
 * probing of the machine, so it can be tested with given values.
 */
#include "tests/support/harness.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "compiler/compiler.h"
#include "compiler/source_text.h"
#include "compiler/write_output.h"
#include "pc/console/headless_front_end.h"
#include "pc/console/key_script.h"
#include "pc/console/screen_dump.h"
#include "pc/machine.h"

namespace kvn::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  // mkdtemp replaces the X's in place, so the template has to be a writable string of its own.
  std::string t = (fs::temp_directory_path() / "kvn-test-XXXXXX").string();
  path = mkdtemp(t.data());
}

TempDir::~TempDir() {
  // With an error code remove_all reports a failed deletion there instead of throwing, which a
  // destructor must not do.
  std::error_code ec;
  fs::remove_all(path, ec);
}

// A file that cannot be opened reads as an empty string, so callers cannot tell it from an empty
// file.
std::string read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& p, const std::string& data) {
  std::ofstream f(p, std::ios::binary);
  f << data;
}

void write_file(const fs::path& p, const std::vector<uint8_t>& data) {
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// A final newline adds no empty row, but newlines in a row do: "A\n\nB\n" gives "A", "" and "B".
std::vector<std::string> screen_lines(const std::string& screen) {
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

// The last error message on the screen wins, and atoi stops at the first character after the
// number. A run-time error takes precedence over the floating-point message.
int exit_code_for(const std::string& screen) {
  const std::string tag = "Run-time error #";
  size_t at = screen.rfind(tag);
  if (at != std::string::npos) return std::atoi(screen.c_str() + at + tag.size());
  if (screen.find(" Floating point error.") != std::string::npos) return 1;
  return 0;
}

std::vector<uint8_t> compile_basic(const std::string& source, const CompileOptions& options, std::string* errors) {
  std::string text = source;
  Memory memory;
  // The text, memory and source are declared ahead of the compiler, so they outlive it.
  MemorySourceText src(text.data(), text.size());
  Compiler compiler(memory, src);
  compiler.set_work_area(0x20000, 0x40000);
  compiler.set_menu_options(options);
  compiler.set_target(OutputTarget::Exe);
  // The error count goes into the message; the line is lowered by one to match the source's own
  // numbering. The writer below is reached only after a compilation without errors.
  if (int n = compiler.compile(); n != 0) {
    if (errors) {
      *errors = std::to_string(n) + " compile errors, the first: error " +
                std::to_string(compiler.errors.at(0).number) + " in line " +
                std::to_string(compiler.errors.at(0).line - 1);
    }
    return {};
  }
  std::vector<uint8_t> bytes;
  // The program arrives in pieces of at most 65535 bytes, which are joined in the order they come.
  write_compiled_program(compiler, OutputTarget::Exe, [&bytes](const uint8_t* d, uint16_t n) {
    bytes.insert(bytes.end(), d, d + n);
    return true;
  });
  return bytes;
}

// The file lives in dir, so the returned path is good only as long as that TempDir. ADD_FAILURE
// does not end the test, so the caller still has to deal with an empty path.
std::string compile_basic_to(const TempDir& dir, const std::string& source, const CompileOptions& options) {
  std::string why;
  std::vector<uint8_t> exe = compile_basic(source, options, &why);
  if (exe.empty()) {
    ADD_FAILURE() << why << ":\n" << source;
    return {};
  }
  fs::path path = dir.path / "PROG.EXE";
  write_file(path, exe);
  return path.string();
}

RunResult run_on_virtual_pc(const fs::path& exe, const RunOptions& o) {
  MachineConfig config;
  config.drive_root = o.drive.empty() ? exe.parent_path().string() : o.drive;
  config.printer_file = o.printer_file;
  Machine m(config);
  RunResult r;
  // A non-empty answer is the reason the program did not start; exit_code then keeps its default
  // of -1.
  if (std::string why = m.start_program(exe.string(), o.args); !why.empty()) {
    r.end = "not started: " + why;
    return r;
  }
  HeadlessFrontEnd front(parse_key_script(o.keys).keys);
  m.set_front_end(&front);
  RunLimits limits;
  limits.timeout_seconds = o.timeout;
  RunEnd end = m.run(limits);
  // The front end is declared after the machine and destroyed before it, so it is detached here to
  // leave no dangling pointer.
  m.set_front_end(nullptr);
  r.end = run_end_name(end);
  r.exit_code = m.exit_code();
  r.screen = screen_text(m.dump_screen());
  if (o.attrs) r.attrs = screen_attrs_hex(m.dump_screen());
  return r;
}

namespace {

// Makes one shell word of s. A single quote cannot stand inside single quotes, so each one closes
// the word, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

}  // namespace

RunResult run_tool(const std::string& tool, const std::string& program, const RunOptions& o) {
  TempDir work;
  std::string cmd = quote(tool);
  auto arg = [&cmd](const std::string& a) { cmd += " " + a; };
  if (!o.drive.empty()) arg("--drive " + quote(o.drive));
  arg("--screen " + quote((work.path / "screen").string()));
  if (o.attrs) arg("--attrs " + quote((work.path / "attrs").string()));
  // Rounded to whole seconds, so 4.6 becomes 5; a timeout of zero or less leaves the option out.
  if (o.timeout > 0) arg("--timeout " + std::to_string(int(o.timeout + 0.5)));
  if (!o.keys.empty()) arg("--keys " + quote(o.keys));
  // Left unquoted on purpose of splitting: the shell breaks this text into separate options, while
  // paths, keys and arguments stay whole.
  if (!o.tool_options.empty()) arg(o.tool_options);
  arg(quote(program));
  for (const std::string& a : o.args) arg(quote(a));
  arg("</dev/null >/dev/null 2>" + quote((work.path / "stderr").string()));
  RunResult r;
  int status = std::system(cmd.c_str());
  // -1 stands for a command that did not exit normally or could not be started.
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.screen = read_file(work.path / "screen");
  if (o.attrs) r.attrs = read_file(work.path / "attrs");
  r.stderr_text = read_file(work.path / "stderr");
  r.end = fs::path(tool).filename().string();
  return r;
}

std::string kvnrun_path() { return KVN_BINARY_DIR "/kvnrun"; }
std::string dosbox_run_path() { return KVN_SHARED_DIR "/tools/dosbox/dosbox-run"; }

RunResult run_under_dosbox(const fs::path& exe, const RunOptions& options) {
  RunOptions o = options;
  // DOSBox starts slowly on a busy machine: its limit is the tool's own.
  o.timeout = 60;
  return run_tool(dosbox_run_path(), exe.string(), o);
}

RunResult run_on_virtual_pc(const fs::path& exe, double timeout, const std::string& keys) {
  RunOptions o;
  o.timeout = timeout;
  o.keys = keys;
  return run_on_virtual_pc(exe, o);
}

RunResult run_under_dosbox(const fs::path& exe, const std::string& keys) {
  RunOptions o;
  o.keys = keys;
  return run_under_dosbox(exe, o);
}

bool dosbox_available() { return std::system("command -v dosbox >/dev/null 2>&1") == 0; }

// Only the exact text "true" demands DOSBox: CI=1, or CI unset (a null pointer), leaves the
// comparison out.
DosboxComparison dosbox_comparison(bool installed, const char* ci) {
  if (installed) return DosboxComparison::kRun;
  if (ci && std::string(ci) == "true") return DosboxComparison::kFail;
  return DosboxComparison::kLeaveOut;
}

bool compare_with_dosbox() {
  DosboxComparison c = dosbox_comparison(dosbox_available(), std::getenv("CI"));
  if (c == DosboxComparison::kFail) ADD_FAILURE() << "DOSBox is not installed and CI=true: the comparison must run";
  return c == DosboxComparison::kRun;
}

}  // namespace kvn::test
