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

inline ConsoleRun console_run(const RunResult& r) {
  ConsoleRun c;
  c.rows = screen_lines(r.screen);
  c.attrs = r.attrs;
  c.exit_code = r.exit_code;
  c.end = r.end;
  return c;
}

inline ConsoleRun run_console_vpc(const std::string& exe, const std::string& keys,
                                  const std::string& printer_file = "") {
  RunOptions o;
  o.keys = keys;
  o.attrs = true;
  o.printer_file = printer_file;
  return console_run(run_on_virtual_pc(exe, o));
}

inline ConsoleRun run_console_dosbox(const std::string& exe, const std::string& keys) {
  RunOptions o;
  o.keys = keys;
  o.attrs = true;
  return console_run(run_under_dosbox(exe, o));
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
  if (compare_with_dosbox()) {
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
