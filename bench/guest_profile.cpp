// Where a compiled program's instructions go: runs it on the virtual PC one
// slice of STRIDE instructions at a time and charges each stop's CS:IP to
// the generated code, the emulator, the BIOS and DOS, or the run-time
// routine around it (the labels of a NASM map of the run-time image).
// STRIDE 1 counts every instruction, charged to where it starts, and shows
// a repeated string instruction once among the instructions with its
// iterations in a column of their own (on the 8086 each costs about what an
// instruction does; on a host that does them as one block move almost
// nothing). Larger strides sample, every iteration counted as one. With
// --no-fpu the PC has no coprocessor, and the emulator's time goes to its
// routines.
//
//   bench_guest_profile [--no-fpu] [FILE.BAS [STRIDE]]
//   (no FILE: bench/programs/mandel.bas, files.bas and strings.bas)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/kvnrun_timing.h"
#include "pc/machine.h"
#include "tests/runtime/runtime_fixture.h"

namespace fs = std::filesystem;

namespace {

// Routine start offsets of an image (runtime or emulator), from a map NASM
// writes for it.
std::map<uint16_t, std::string> image_symbols(const fs::path& dir, const std::string& image) {
  fs::path wrapper = dir / "map.asm", map = dir / (image + ".map");
  std::ofstream(wrapper) << "[map symbols " << map.string() << "]\n%include \"" << image << ".asm\"\n";
  std::string cmd = "nasm -f bin -I '" KVN_SOURCE_DIR "/runtime/' -I '" KVN_BINARY_DIR "/generated/runtime/' -o '";
  cmd += (dir / "map.bin").string();
  cmd += "' '";
  cmd += wrapper.string();
  cmd += "'";
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "profile: nasm failed\n");
    std::exit(1);
  }
  std::map<uint16_t, std::string> symbols;
  std::ifstream in(map);
  std::string line;
  bool text = false;
  while (std::getline(in, line)) {
    if (line.find("Section .text") != std::string::npos) text = true;
    if (!text) continue;
    std::istringstream words(line);
    std::string real, virt, name;
    if (!(words >> real >> virt >> name) || real.find_first_not_of("0123456789ABCDEF") != std::string::npos)
      continue;
    if (name.find('.') != std::string::npos) continue;  // a local label belongs to its routine
    symbols[uint16_t(std::stoul(real, nullptr, 16))] = name;
  }
  return symbols;
}

// Whether the instruction at CS:IP is a string instruction under a REP
// prefix (other prefixes may stand before and between).
bool repeated_string_op(const kvn::Memory& memory, uint16_t cs, uint16_t ip) {
  bool rep = false;
  for (int i = 0; i < 4; ++i) {
    uint8_t op = memory.read8(cs, uint16_t(ip + i));
    if (op == 0xF2 || op == 0xF3) {
      rep = true;
    } else if (op != 0x26 && op != 0x2E && op != 0x36 && op != 0x3E) {
      return rep && ((op >= 0xA4 && op <= 0xA7) || (op >= 0xAA && op <= 0xAF));
    }
  }
  return false;
}

// The name of the routine at IP.
std::string routine(const std::map<uint16_t, std::string>& symbols, uint16_t ip, const char* none) {
  auto it = symbols.upper_bound(ip);
  return it == symbols.begin() ? none : std::prev(it)->second;
}

int profile(const fs::path& source, uint64_t stride, bool coprocessor) {
  kvn::test::TempDir dir;
  std::ifstream in(source);
  std::stringstream text;
  text << in.rdbuf();
  kvn::bench::write_basic_program(dir.path, text.str().c_str());
  auto symbols = image_symbols(dir.path, "runtime");
  auto emulator = image_symbols(dir.path, "emulator");

  kvn::MachineConfig config;
  config.drive_root = dir.path.string();
  config.coprocessor = coprocessor;
  kvn::Machine m(config);
  if (std::string why = m.start_program((dir.path / "PROG.EXE").string(), {}); !why.empty()) {
    std::fprintf(stderr, "profile: %s\n", why.c_str());
    return 1;
  }
  const uint16_t runtime_seg = m.cpu().sreg(kvn::CS);  // the executable's entry is the run-time's
  struct Count {
    uint64_t instructions = 0, iterations = 0;
  };
  uint64_t repeated_count = 0;  // repeated string instructions
  std::map<std::string, Count> counts;
  uint64_t service_calls = 0;
  const uint16_t service_entry = [&] {
    for (auto& [offset, name] : symbols)
      if (name == "service_entry") return offset;
    return uint16_t(0);
  }();
  auto where_is = [&](uint16_t cs, uint16_t ip) -> std::string {
    if (cs >= 0xF000) return "(BIOS and DOS)";
    if (cs == runtime_seg) return routine(symbols, ip, "(run-time)");
    if (cs < runtime_seg && cs + 0x400 > runtime_seg) return "(emulator) " + routine(emulator, ip, "");
    return "(generated code)";
  };
  kvn::RunLimits limits;
  limits.max_instructions = stride;
  // A repeated instruction the budget stopped leaves IP on it: the next
  // slice goes on with the same instruction.
  bool resuming = false;
  for (;;) {
    kvn::Cpu& cpu = m.cpu();
    const uint16_t cs = cpu.sreg(kvn::CS), ip = cpu.ip(), cx = cpu.reg(kvn::CX);
    const bool repeated = stride == 1 && repeated_string_op(m.memory(), cs, ip);
    kvn::RunEnd end = m.run(limits);
    if (end != kvn::RunEnd::kTimeout) break;
    if (stride == 1) {
      Count& c = counts[where_is(cs, ip)];
      if (cs == runtime_seg && ip == service_entry) ++service_calls;
      if (!repeated) {
        ++c.instructions;
        resuming = false;
        continue;
      }
      if (!resuming) {
        ++c.instructions;
        ++repeated_count;
      }
      c.iterations += uint16_t(cx - cpu.reg(kvn::CX));
      resuming = cpu.sreg(kvn::CS) == cs && cpu.ip() == ip && cpu.reg(kvn::CX) != 0;
    } else {
      counts[where_is(cpu.sreg(kvn::CS), cpu.ip())].instructions += stride;
    }
  }
  Count total;
  for (auto& [name, c] : counts) {
    total.instructions += c.instructions;
    total.iterations += c.iterations;
  }
  std::vector<std::pair<uint64_t, std::string>> order;
  for (auto& [name, c] : counts) order.push_back({c.instructions, name});
  std::sort(order.rbegin(), order.rend());
  std::printf("%s: %.1f million instructions", source.filename().c_str(), double(total.instructions) / 1e6);
  if (stride != 1) {
    std::printf(" (sampled every %llu)\n", static_cast<unsigned long long>(stride));
    for (size_t i = 0; i < order.size() && i < 16; ++i)
      std::printf("  %5.1f%%  %s\n", 100.0 * double(order[i].first) / double(total.instructions),
                  order[i].second.c_str());
    return 0;
  }
  const uint64_t runtime = total.instructions - counts["(generated code)"].instructions;
  std::printf(" (a repeated string instruction once: %.2f million of them, with %.1f million\n"
              "iterations); %llu service calls, %.1f instructions per call in the run-time\n",
              double(repeated_count) / 1e6, double(total.iterations) / 1e6, static_cast<unsigned long long>(service_calls),
              service_calls ? double(runtime) / double(service_calls) : 0.0);
  std::printf("  instructions        iterations\n");
  for (size_t i = 0; i < order.size() && i < 20; ++i) {
    const Count& c = counts[order[i].second];
    std::printf("  %5.1f%% %8.2fM  %8.2fM  %s\n", 100.0 * double(c.instructions) / double(total.instructions),
                double(c.instructions) / 1e6, double(c.iterations) / 1e6, order[i].second.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool coprocessor = true;
  if (argc > 1 && std::string(argv[1]) == "--no-fpu") {
    coprocessor = false;
    --argc;
    ++argv;
  }
  uint64_t stride = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  if (stride < 1) {
    std::fprintf(stderr, "usage: bench_guest_profile [--no-fpu] [FILE.BAS [STRIDE]]\n");
    return 2;
  }
  if (argc > 1) return profile(argv[1], stride, coprocessor);
  int rc = 0;
  for (const char* name : {"mandel", "strings", "files"})
    rc |= profile(fs::path(KVN_SOURCE_DIR) / "bench/programs" / (std::string(name) + ".bas"), 7, coprocessor);
  return rc;
}
