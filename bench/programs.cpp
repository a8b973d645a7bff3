// Compiled BASIC against the interpreters: the five programs of
// bench/programs/ (INTLOOP, SIEVE, MANDEL, STRINGS, FILES) compiled by the
// real compiler and run under kvnrun (with a coprocessor, and without one as
// "no-fpu") and, with the same executable, under DOSBox (dynamic core,
// cycles=max); their ports (.yab, .bbc beside them)
// run under yabasic and brandy when those are installed. Every runner must
// print the same result. The runners take turns, round after round, and
// each figure is the median of the rounds less the median of a program that
// does nothing on the same runner (start-up). The last column is the faster
// interpreter's time over kvnrun's: above 1 the compiled program is faster.
//
// With --against REV every executable runs a second time with the run-time
// of git revision REV in place of this build's (bench/runtime_at.h), under
// kvnrun and DOSBox in the same rounds, and the table gains the ratios
// old time / new time of the two, and for DOSBox also the ratio of the
// processor time its runs took: with cycles=max DOSBox starts each run on a
// low cycle count and raises it as it goes, so part of a run's wall time is
// that ramp rather than work.
//
//   bench_programs [ROUNDS] [--against REV] [NAME...]     (ROUNDS default 5)
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/kvnrun_timing.h"
#include "bench/runtime_at.h"
#include "tests/runtime/runtime_fixture.h"

namespace fs = std::filesystem;

namespace {

const char* const kPrograms[] = {"intloop", "sieve", "mandel", "strings", "files"};

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool installed(const char* tool) {
  std::string cmd = "command -v ";
  cmd += tool;
  cmd += " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// The result a program printed: the words of its last non-empty line.
std::string result_of(const std::string& output) {
  std::istringstream lines(output);
  std::string line, last;
  while (std::getline(lines, line))
    if (line.find_first_not_of(" \t\r") != std::string::npos) last = line;
  std::istringstream words(last);
  std::string word, result;
  while (words >> word) {
    if (!result.empty()) result += ' ';
    result += word;
  }
  return result;
}

struct Run {
  double seconds;
  double cpu_seconds;  // of the processes the run started
  std::string result;
};

double children_cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs CMD in DIR; its result is read from OUT (a file in DIR).
Run run_in(const fs::path& dir, const std::string& cmd, const char* out) {
  fs::remove(dir / out);
  std::string line = "cd '" + dir.string() + "' && " + cmd;
  double c0 = children_cpu_seconds();
  auto t0 = std::chrono::steady_clock::now();
  int rc = std::system(line.c_str());
  auto t1 = std::chrono::steady_clock::now();
  double c1 = children_cpu_seconds();
  if (rc == -1 || !WIFEXITED(rc) || WEXITSTATUS(rc) != 0) {
    std::fprintf(stderr, "bench: '%s' failed (%d)\n", line.c_str(), rc);
    std::exit(1);
  }
  return {std::chrono::duration<double>(t1 - t0).count(), c1 - c0, result_of(read_text(dir / out))};
}

struct Runner {
  const char* name;
  // The command that runs program NAME (compiled to NAME.EXE, ported to
  // NAME.yab / NAME.bbc) in its folder, and the file its output goes to.
  std::string (*command)(const std::string& name);
  const char* out;
  const char* suffix = "";  // "o": the executable with the earlier run-time
};

// Built piece by piece: one long chain of + trips a false warning of GCC.
std::string kvnrun_command(const std::string& name) {
  std::string cmd = "'";
  cmd += kvn::bench::kvnrun_path().string();
  cmd += "' --headless --timeout 0 ";
  cmd += name;
  cmd += ".EXE >OUT.TXT";
  return cmd;
}

// The same on a PC without a coprocessor: the emulator's software form.
std::string kvnrun_no_fpu_command(const std::string& name) {
  std::string cmd = kvnrun_command(name);
  cmd.insert(cmd.find(" --headless"), " --no-fpu");
  return cmd;
}

std::string dosbox_command(const std::string& name) {
  std::string cmd = "'" KVN_SHARED_DIR "/tools/dosbox/dosbox-run' --core dynamic --cycles max --timeout 1200 ";
  cmd += name;
  cmd += ".EXE >OUT.TXT 2>/dev/null";
  return cmd;
}

std::string yabasic_command(const std::string& name) { return "yabasic " + name + ".yab >OUT.TXT"; }

// This brandy draws its screen through SDL and writes nothing to standard
// output, so the ports write their result to OUT.TXT themselves.
std::string brandy_command(const std::string& name) {
  return "SDL_VIDEODRIVER=dummy brandy -quit " + name + ".bbc </dev/null >/dev/null 2>&1";
}

using kvn::bench::median;

// Compiles SOURCE into DIR/NAME.EXE; with an earlier run-time OLD,
// NAMEo.EXE is the same program on it.
void write_exe(const fs::path& dir, const std::string& name, const std::string& source,
               const std::vector<uint8_t>& old) {
  kvn::bench::write_basic_program(dir, source.c_str());
  fs::rename(dir / "PROG.EXE", dir / (name + ".EXE"));
  if (old.empty()) return;
  std::string exe = read_text(dir / (name + ".EXE"));
  kvn::test::write_file(dir / (name + "o.EXE"),
                        kvn::bench::with_runtime(std::vector<uint8_t>(exe.begin(), exe.end()), old));
}

// Compiles bench/programs/NAME.bas (see write_exe) and copies the ports.
void prepare(const fs::path& dir, const std::string& name, const std::vector<uint8_t>& old) {
  fs::path src = fs::path(KVN_SOURCE_DIR) / "bench/programs";
  write_exe(dir, name, read_text(src / (name + ".bas")), old);
  for (const char* ext : {".yab", ".bbc"})
    fs::copy_file(src / (name + ext), dir / (name + ext), fs::copy_options::overwrite_existing);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  if (rounds < 1 || rounds > 99) {
    std::fprintf(stderr, "usage: bench_programs [ROUNDS 1..99] [--against REV] [NAME...]\n");
    return 2;
  }
  std::string against;
  std::vector<std::string> names;
  for (int i = 2; i < argc; ++i) {
    if (std::string(argv[i]) == "--against" && i + 1 < argc)
      against = argv[++i];
    else
      names.push_back(argv[i]);
  }
  if (names.empty()) names.assign(std::begin(kPrograms), std::end(kPrograms));

  std::vector<Runner> runners = {{"kvnrun", kvnrun_command, "OUT.TXT"}, {"no-fpu", kvnrun_no_fpu_command, "OUT.TXT"}};
  if (!against.empty()) runners.push_back({"kvnrun-old", kvnrun_command, "OUT.TXT", "o"});
  if (installed("dosbox")) {
    runners.push_back({"DOSBox", dosbox_command, "OUT.TXT"});
    if (!against.empty()) runners.push_back({"DOSBox-old", dosbox_command, "OUT.TXT", "o"});
  }
  if (installed("yabasic")) runners.push_back({"yabasic", yabasic_command, "OUT.TXT"});
  if (installed("brandy")) runners.push_back({"brandy", brandy_command, "OUT.TXT"});

  kvn::test::TempDir dir;
  std::vector<uint8_t> old;
  if (!against.empty()) old = kvn::bench::runtime_at(against, dir.path);
  // The program that does nothing: its time is each runner's start-up.
  {
    std::ofstream(dir.path / "empty.bas") << "END\n";
    std::ofstream(dir.path / "empty.yab") << "end\n";
    std::ofstream(dir.path / "empty.bbc") << "END\n";
    write_exe(dir.path, "empty", "END\n", old);
  }
  for (const std::string& name : names) prepare(dir.path, name, old);

  std::vector<std::string> all = names;
  all.push_back("empty");
  std::map<std::string, std::map<std::string, std::vector<double>>> times;  // program, runner
  std::map<std::string, std::map<std::string, std::vector<double>>> cpu;
  std::map<std::string, std::string> expected;                              // kvnrun's result
  for (int round = 0; round < rounds; ++round) {
    for (const std::string& name : all) {
      for (const Runner& r : runners) {
        Run run = run_in(dir.path, r.command(name + r.suffix), r.out);
        times[name][r.name].push_back(run.seconds);
        cpu[name][r.name].push_back(run.cpu_seconds);
        if (name == "empty") continue;
        auto [it, first] = expected.emplace(name, run.result);
        if (!first && run.result != it->second) {
          std::fprintf(stderr, "bench: %s under %s printed '%s', kvnrun '%s'\n", name.c_str(), r.name,
                       run.result.c_str(), it->second.c_str());
          return 1;
        }
      }
    }
  }

  std::printf("BASIC programs, median of %d interleaved rounds in seconds, start-up taken off\n", rounds);
  std::printf("%-8s", "program");
  for (const Runner& r : runners) std::printf(" %10s", r.name);
  std::printf("  interpreter/kvnrun");
  if (!against.empty()) std::printf("  kvnrun old/new  DOSBox old/new  (cpu)");
  std::printf("  result\n");
  for (const std::string& name : names) {
    std::printf("%-8s", name.c_str());
    std::map<std::string, double> t;
    double best = 0;
    for (const Runner& r : runners) {
      double s = std::max(median(times[name][r.name]) - median(times["empty"][r.name]), 1e-3);
      t[r.name] = s;
      std::printf(" %10.3f", s);
      std::string runner = r.name;
      if ((runner == "yabasic" || runner == "brandy") && (best == 0 || s < best)) best = s;
    }
    if (best > 0)
      std::printf("  %18.2f", best / t["kvnrun"]);
    else
      std::printf("  %18s", "-");
    if (!against.empty()) {
      std::printf("  %14.2f", t["kvnrun-old"] / t["kvnrun"]);
      if (t.count("DOSBox")) {
        auto net_cpu = [&](const char* runner) {
          return std::max(median(cpu[name][runner]) - median(cpu["empty"][runner]), 1e-3);
        };
        std::printf("  %14.2f  %5.2f", t["DOSBox-old"] / t["DOSBox"], net_cpu("DOSBox-old") / net_cpu("DOSBox"));
      } else {
        std::printf("  %14s  %5s", "-", "-");
      }
    }
    std::printf("  %s\n", expected[name].c_str());
  }
  std::printf("start-up:");
  for (const Runner& r : runners) std::printf(" %s %.3f s", r.name, median(times["empty"][r.name]));
  std::printf("\n");
  return 0;
}
