// kvnrun against DOSBox's dynamic core on the four kinds of processor work
// of bench/loops.asm: ALU with flag-dependent jumps, string moves and
// memory operands, calls and returns, 8087 arithmetic.
//
// Both machines run the same LOOPS.COM; DOSBox through the shared
// dosbox-run with --core dynamic (cycles=max). The figure is processor
// time (user + system of the child processes), not wall time: under
// cycles=max DOSBox sleeps out the rest of each millisecond it does not
// need, which wall time would count against it. Each case is also run
// with one pass, and that start-up time taken off. Runs are interleaved
// (every round runs every case once) and medians taken, so that a machine
// busy with other work affects both sides alike.
//
//   bench_kvnrun_dosbox [ROUNDS]   (default 5)
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/kvnrun_timing.h"

namespace fs = std::filesystem;

namespace {

struct Loop {
  const char* letter;
  const char* name;
  long passes;  // enough for DOSBox to spend a second or so
};

constexpr Loop kLoops[] = {
    {"A", "ALU and flag-dependent jumps", 4000},
    {"M", "REP MOVSB/STOSW and memory", 2000},
    {"C", "near and far calls, push/pop", 1000},
    {"F", "8087 fld/fmul/fadd/fdiv/fstp", 2000},
};

double children_cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  auto secs = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
  return secs(u.ru_utime) + secs(u.ru_stime);
}

// Processor time of one command, with everything it started.
double cpu_seconds_of(const std::string& cmd) {
  const double t0 = children_cpu_seconds();
  int rc = std::system(cmd.c_str());
  const double t1 = children_cpu_seconds();
  if (rc != 0) {
    std::fprintf(stderr, "bench: '%s' failed (%d)\n", cmd.c_str(), rc);
    std::exit(1);
  }
  return t1 - t0;
}

using kvn::bench::median;

struct Samples {
  std::vector<double> full, start;
  double net() const { return median(full) - median(start); }
};

}  // namespace

int main(int argc, char** argv) {
  const long rounds = argc > 1 ? std::atol(argv[1]) : 5;
  if (rounds < 1 || rounds > 100) {
    std::fprintf(stderr, "usage: bench_kvnrun_dosbox [ROUNDS 1..100]\n");
    return 2;
  }
  const fs::path program = fs::path(KVN_BINARY_DIR) / "bench/LOOPS.COM";
  const fs::path kvnrun = fs::path(KVN_BINARY_DIR) / "kvnrun";
  const fs::path dosbox_run = fs::path(KVN_SHARED_DIR) / "tools/dosbox/dosbox-run";
  if (!fs::exists(program) || !fs::exists(kvnrun)) {
    std::fprintf(stderr, "bench: build kvnrun and bench/LOOPS.COM first\n");
    return 2;
  }
  const bool have_dosbox =
      fs::exists(dosbox_run) && std::system("command -v dosbox >/dev/null 2>&1") == 0;
  std::string t = (fs::temp_directory_path() / "kvn-bench-XXXXXX").string();
  const fs::path dir = mkdtemp(t.data());
  fs::copy_file(program, dir / "LOOPS.COM");

  // kvnrun's time limit is in virtual time, which these loops spend fast:
  // none. DOSBox's is in wall seconds, where 0 would mean at once.
  auto run = [&](const fs::path& tool, const char* options, const Loop& l, long passes) {
    // Built piece by piece: one long chain of + trips a false warning of GCC.
    std::string cmd = "'";
    cmd += tool.string();
    cmd += "' ";
    cmd += options;
    cmd += " --drive '";
    cmd += dir.string();
    cmd += "' LOOPS.COM ";
    cmd += l.letter;
    cmd += " ";
    cmd += std::to_string(passes);
    cmd += " >/dev/null";
    return cpu_seconds_of(cmd);
  };
  auto kvn = [&](const Loop& l, long passes) {
    return run(kvnrun, "--headless --timeout 0", l, passes);
  };
  auto box = [&](const Loop& l, long passes) {
    return run(dosbox_run, "--core dynamic --timeout 600", l, passes);
  };

  constexpr size_t kCount = sizeof kLoops / sizeof kLoops[0];
  Samples ours[kCount], theirs[kCount];
  for (long r = 0; r < rounds; ++r) {
    for (size_t i = 0; i < kCount; ++i) {
      const Loop& l = kLoops[i];
      ours[i].full.push_back(kvn(l, l.passes));
      ours[i].start.push_back(kvn(l, 1));
      if (!have_dosbox) continue;
      theirs[i].full.push_back(box(l, l.passes));
      theirs[i].start.push_back(box(l, 1));
    }
  }

  std::printf("kvnrun vs DOSBox (dynamic core, cycles=max): processor seconds, start-up\n"
              "taken off, medians of %ld interleaved rounds\n\n", rounds);
  std::printf("%-30s %9s %9s %8s\n", "loop", "kvnrun", "DOSBox", "speed");
  for (size_t i = 0; i < kCount; ++i) {
    const double k = ours[i].net();
    if (!have_dosbox) {
      std::printf("%-30s %8.3fs %9s %8s\n", kLoops[i].name, k, "-", "-");
      continue;
    }
    const double d = theirs[i].net();
    std::printf("%-30s %8.3fs %8.3fs %7.2fx\n", kLoops[i].name, k, d, d / k);
  }
  if (have_dosbox) {
    std::printf("\nspeed: DOSBox's time over kvnrun's (target: 2 or more)\n");
  } else {
    std::printf("\nDOSBox: not installed, no comparison\n");
  }
  fs::remove_all(dir);
  return 0;
}
