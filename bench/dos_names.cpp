// DOS names in a large directory: a program creates 20,000 files in one
// directory, then opens each of them again, and the directory is listed
// with find first/next. Prints the time of each phase and the opens per
// second, so that a lookup that scans the directory shows at once.
//
//   bench_dos_names [FILES]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "pc/dos/dos.h"
#include "pc/memory.h"

namespace {

class QuietHost : public kvn::DosHost {
 public:
  void console_out(uint8_t) override {}
  int console_read_key() override { return -1; }
  int console_peek_key() override { return -1; }
  DateTime now() override { return {2024, 1, 1, 1, 0, 0, 0, 0}; }
  void program_ended(uint8_t) override {}
};

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  int files = argc > 1 ? std::atoi(argv[1]) : 20000;
  fs::path root = fs::temp_directory_path() / ("kvn_bench_names_" + std::to_string(::getpid()));
  fs::create_directories(root / "BIG");
  kvn::Memory mem;
  QuietHost host;
  {
    kvn::Dos dos(mem, host, root.string(), "");
    dos.init_memory(0x100);
    dos.create_host_process("C:\\BENCH.EXE", {});
    auto name = [](int i) { return "C:\\BIG\\F" + std::to_string(i) + ".DAT"; };
    uint16_t h = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < files; ++i) {
      if (dos.create(name(i), 0, h) != kvn::DosError::kNone) return std::printf("create failed\n"), 1;
      dos.close(h);
    }
    double create_s = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < files; ++i) {
      if (dos.open(name(i), 0, h) != kvn::DosError::kNone) return std::printf("open failed\n"), 1;
      dos.close(h);
    }
    double open_s = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    kvn::FindData dta;
    int found = 0;
    for (kvn::DosError e = dos.find_first("C:\\BIG\\*.*", 0, dta); e == kvn::DosError::kNone;
         e = dos.find_next(dta))
      ++found;
    double find_s = seconds_since(t0);
    std::printf("%d files in one directory: create %.3f s, open %.3f s (%.0f opens/s), "
                "find first/next %.3f s (%d found)\n",
                files, create_s, open_s, files / open_s, find_s, found);
  }
  fs::remove_all(root);
  return 0;
}
