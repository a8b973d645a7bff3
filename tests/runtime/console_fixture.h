// BASIC programs through the real compiler and the writer, run with typed
// keys on the virtual PC and, when it is installed, under DOSBox: the two
// screens (text and attributes) must agree, and the tests look at the rows
// behind the banner.
#pragma once
#include <gtest/gtest.h>

#include "tests/runtime/basic_fixture.h"

namespace kvn::test {

struct ConsoleRun {
  std::vector<std::string> rows;  // behind the banner, trailing blanks removed
  std::string attrs;              // all 25 rows as hex
  int exit_code = -1;
  std::string end;
};

inline CompileOptions console_options(bool on_error = false) {
  CompileOptions o;
  if (on_error) {
    o.on_error = 1;
    o.resume_next = 1;
    o.line_numbers = 1;
  }
  return o;
}

inline ConsoleRun run_console_vpc(const std::string& exe, const std::string& keys,
                                  const std::string& printer_file = "") {
  ConsoleRun r;
  MachineConfig config;
  config.drive_root = std::filesystem::path(exe).parent_path().string();
  config.printer_file = printer_file;
  Machine m(config);
  if (std::string why = m.start_program(exe, {}); !why.empty()) {
    r.end = "not started: " + why;
    return r;
  }
  HeadlessFrontEnd front(parse_key_script(keys).keys);
  m.set_front_end(&front);
  RunLimits limits;
  limits.timeout_seconds = 20;
  r.end = run_end_name(m.run(limits));
  m.set_front_end(nullptr);
  r.exit_code = m.exit_code();
  r.rows = screen_lines(screen_text(m.dump_screen()));
  r.attrs = screen_attrs_hex(m.dump_screen());
  return r;
}

inline ConsoleRun run_console_dosbox(const std::string& exe, const std::string& keys) {
  ConsoleRun r;
  std::filesystem::path dir = std::filesystem::path(exe).parent_path();
  std::string cmd = KVN_SHARED_DIR "/tools/dosbox/dosbox-run --timeout 60 --screen '";
  cmd += (dir / "box-screen.txt").string() + "' --attrs '" + (dir / "box-attrs.txt").string() + "' ";
  if (!keys.empty()) cmd += "--keys '" + keys + "' ";
  cmd += "'" + exe + "' >/dev/null 2>&1";
  int status = std::system(cmd.c_str());
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.rows = screen_lines(read_file(dir / "box-screen.txt"));
  r.attrs = read_file(dir / "box-attrs.txt");
  r.end = "dosbox";
  return r;
}

// Runs the program on both machines; the result is the virtual PC's, with
// the banner's two rows taken off.
inline ConsoleRun run_console(const std::string& source, const std::string& keys = "",
                              const CompileOptions& options = {}, bool keep_banner = false) {
  TempDir dir;
  std::string exe = compile_program(dir, source, options);
  if (exe.empty()) return {};
  ConsoleRun vpc = run_console_vpc(exe, keys);
  EXPECT_EQ(vpc.end, "exited");
  std::string all_rows;
  for (const std::string& row : vpc.rows) all_rows += row + "\n";
  EXPECT_EQ(vpc.exit_code, exit_code_for(all_rows));
  if (dosbox_available()) {
    ConsoleRun box = run_console_dosbox(exe, keys);
    EXPECT_EQ(box.exit_code, vpc.exit_code);
    EXPECT_EQ(box.rows, vpc.rows);
    EXPECT_EQ(box.attrs, vpc.attrs);
  }
  if (!keep_banner && vpc.rows.size() >= 2) vpc.rows.erase(vpc.rows.begin(), vpc.rows.begin() + 2);
  return vpc;
}

// Rows joined with "|", for compact expectations.
inline std::string joined(const std::vector<std::string>& rows) {
  std::string s;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i) s += "|";
    s += rows[i];
  }
  return s;
}

}  // namespace kvn::test
