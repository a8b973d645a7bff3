// Shared by the benchmarks that time whole programs under kvnrun: each
// writes DIR/PROG.EXE, runs it headless and takes the wall time, so that a
// figure includes everything a user's run costs.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace kvn::bench {

// The kvnrun of this build; a benchmark without it cannot run at all.
inline std::filesystem::path kvnrun_path() {
  std::filesystem::path kvnrun = std::filesystem::path(KVN_BINARY_DIR) / "kvnrun";
  if (!std::filesystem::exists(kvnrun)) {
    std::fprintf(stderr, "bench: build kvnrun first\n");
    std::exit(2);
  }
  return kvnrun;
}

// Compiles BASIC source with the real compiler into DIR/PROG.EXE.
inline void write_basic_program(const std::filesystem::path& dir, const char* source) {
  std::string why;
  std::vector<uint8_t> exe = kvn::test::compile_basic(source, {}, &why);
  if (exe.empty()) {
    std::fprintf(stderr, "bench: the program does not compile: %s\n", why.c_str());
    std::exit(1);
  }
  kvn::test::write_file(dir / "PROG.EXE", exe);
}

// Seconds one headless run of DIR/PROG.EXE takes.
inline double time_kvnrun(const std::filesystem::path& kvnrun, const std::filesystem::path& dir) {
  // Built piece by piece: one long chain of + trips a false warning of GCC.
  std::string cmd = "'";
  cmd += kvnrun.string();
  cmd += "' --headless --timeout 0 --drive '";
  cmd += dir.string();
  cmd += "' PROG.EXE >/dev/null";
  auto t0 = std::chrono::steady_clock::now();
  int rc = std::system(cmd.c_str());
  auto t1 = std::chrono::steady_clock::now();
  if (rc != 0) {
    std::fprintf(stderr, "bench: '%s' failed (%d)\n", cmd.c_str(), rc);
    std::exit(1);
  }
  return std::chrono::duration<double>(t1 - t0).count();
}

// The median of a benchmark's rounds.
inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace kvn::bench
