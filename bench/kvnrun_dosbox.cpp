// kvnrun against DOSBox on the same ALU loop (tests/asm/alu.asm): wall time
// of each, less the time of a run that does next to nothing (start-up), as
// millions of emulated instructions per second, and their ratio. DOSBox runs
// with its fastest settings (dynamic core, cycles=max) from a configuration
// of our own, since dosbox-run fixes the normal core.
//
//   bench_kvnrun_dosbox [OUTER]   (OUTER x 65536 x 8 instructions, default 2000)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

double seconds_of(const std::string& cmd) {
  auto t0 = std::chrono::steady_clock::now();
  int rc = std::system(cmd.c_str());
  auto t1 = std::chrono::steady_clock::now();
  if (rc != 0) {
    std::fprintf(stderr, "bench: '%s' failed (%d)\n", cmd.c_str(), rc);
    std::exit(1);
  }
  return std::chrono::duration<double>(t1 - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  long outer = argc > 1 ? std::atol(argv[1]) : 2000;
  if (outer < 2 || outer > 65535) {
    std::fprintf(stderr, "usage: bench_kvnrun_dosbox [OUTER 2..65535]\n");
    return 2;
  }
  fs::path program = fs::path(KVN_BINARY_DIR) / "tests/asm/ALU.COM";
  fs::path kvnrun = fs::path(KVN_BINARY_DIR) / "kvnrun";
  if (!fs::exists(program) || !fs::exists(kvnrun)) {
    std::fprintf(stderr, "bench: build kvnrun and the test programs first\n");
    return 2;
  }
  std::string t = (fs::temp_directory_path() / "kvn-bench-XXXXXX").string();
  fs::path dir = mkdtemp(t.data());
  fs::copy_file(program, dir / "ALU.COM");
  const double instructions = double(outer) * 65536 * 8;

  auto kvn = [&](long n) {
    return seconds_of("'" + kvnrun.string() + "' --headless --timeout 600 --drive '" + dir.string() +
                      "' ALU.COM " + std::to_string(n) + " >/dev/null");
  };
  double kvn_time = kvn(outer) - kvn(1);
  double kvn_mips = instructions / kvn_time / 1e6;
  std::printf("kvnrun vs DOSBox, ALU loop of %.0f million instructions\n", instructions / 1e6);
  std::printf("kvnrun:                    %6.2f s  %7.1f million instructions per second\n",
              kvn_time, kvn_mips);

  if (std::system("command -v dosbox >/dev/null 2>&1") != 0) {
    std::printf("DOSBox: not installed, no comparison\n");
    fs::remove_all(dir);
    return 0;
  }
  {
    std::ofstream conf(dir / "bench.conf");
    conf << "[sdl]\noutput=surface\n[dosbox]\nmachine=svga_s3\n[cpu]\ncore=dynamic\n"
            "cycles=max\n[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n"
            "[dos]\nkeyboardlayout=none\n";
  }
  auto dosbox = [&](long n) {
    return seconds_of("cd '" + dir.string() + "' && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME='" +
                      dir.string() + "' dosbox -conf bench.conf -c 'mount c \"" + dir.string() +
                      "\"' -c c: -c 'ALU.COM " + std::to_string(n) +
                      "' -c exit >/dev/null 2>&1");
  };
  double box_time = dosbox(outer) - dosbox(1);
  double box_mips = instructions / box_time / 1e6;
  std::printf("DOSBox (dynamic, max):     %6.2f s  %7.1f million instructions per second\n",
              box_time, box_mips);
  std::printf("kvnrun / DOSBox speed:     %6.2f (target: 2 or more)\n", kvn_mips / box_mips);
  fs::remove_all(dir);
  return 0;
}
