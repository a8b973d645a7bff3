// Runs the recorded 8086 test vectors: each opcode file is one test case,
// and every vector in it must leave the registers and memory as the real
// processor did (flags the chip leaves undefined masked by the metadata).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pc/cpu/cpu.h"
#include "pc/memory.h"
#include "tests/cpu/json_reader.h"

namespace kvn {
namespace {

namespace fs = std::filesystem;

const std::string kDir = std::string(KVN_SHARED_DIR) + "/cpu-tests/8086";

struct VectorFile {
  std::string stem;  // "00", "80.3"
  uint16_t flags_mask;
};

// Status and flag mask of an opcode file from the metadata; false for files
// whose status is not one the processor must reproduce.
bool classify(const test::Json& opcodes, const std::string& stem, uint16_t& mask) {
  std::string op = stem.substr(0, 2), reg = stem.size() > 3 ? stem.substr(3) : "";
  const test::Json* entry = opcodes.find(op);
  if (!entry) return false;
  if (!reg.empty()) {
    const test::Json* regs = entry->find("reg");
    if (!regs || !(entry = regs->find(reg))) return false;
  }
  const test::Json* status = entry->find("status");
  if (!status) return false;
  const std::string& s = status->string;
  if (s != "normal" && s != "undocumented" && s != "alias") return false;
  const test::Json* m = entry->find("flags-mask");
  mask = m ? uint16_t(m->as_int()) : 0xFFFF;
  return true;
}

std::vector<VectorFile> vector_files() {
  std::vector<VectorFile> files;
  std::string text, error;
  test::Json meta;
  if (!test::read_gzip_file(kDir + "/metadata.json", text) || !test::parse_json(text, meta, error)) return files;
  const test::Json* opcodes = meta.find("opcodes");
  if (!opcodes) return files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(kDir, ec)) {
    std::string name = e.path().filename().string();
    const std::string suffix = ".json.gz";
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
    std::string stem = name.substr(0, name.size() - suffix.size());
    uint16_t mask;
    if (classify(*opcodes, stem, mask)) files.push_back({stem, mask});
  }
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.stem < b.stem; });
  return files;
}

const char* const kRegNames[] = {"ax", "bx", "cx", "dx", "cs", "ss", "ds", "es", "sp", "bp", "si", "di", "ip", "flags"};

uint16_t get(const Cpu& c, int i) {
  switch (i) {
    case 0: return c.reg(AX);
    case 1: return c.reg(BX);
    case 2: return c.reg(CX);
    case 3: return c.reg(DX);
    case 4: return c.sreg(CS);
    case 5: return c.sreg(SS);
    case 6: return c.sreg(DS);
    case 7: return c.sreg(ES);
    case 8: return c.reg(SP);
    case 9: return c.reg(BP);
    case 10: return c.reg(SI);
    case 11: return c.reg(DI);
    case 12: return c.ip();
    default: return c.flags();
  }
}

void set(Cpu& c, int i, uint16_t v) {
  switch (i) {
    case 0: c.set_reg(AX, v); break;
    case 1: c.set_reg(BX, v); break;
    case 2: c.set_reg(CX, v); break;
    case 3: c.set_reg(DX, v); break;
    case 4: c.set_sreg(CS, v); break;
    case 5: c.set_sreg(SS, v); break;
    case 6: c.set_sreg(DS, v); break;
    case 7: c.set_sreg(ES, v); break;
    case 8: c.set_reg(SP, v); break;
    case 9: c.set_reg(BP, v); break;
    case 10: c.set_reg(SI, v); break;
    case 11: c.set_reg(DI, v); break;
    case 12: c.set_ip(v); break;
    default: c.set_flags(v); break;
  }
}

std::string hex(unsigned v, int digits) {
  std::ostringstream s;
  s << std::hex << std::uppercase;
  s.width(digits);
  s.fill('0');
  s << v;
  return s.str();
}

// Runs one vector; returns an empty string when it matches, otherwise what
// differs first.
std::string run_vector(Cpu& cpu, Memory& mem, const test::Json& t, uint16_t flags_mask) {
  const test::Json& init = *t.find("initial");
  const test::Json& fin = *t.find("final");
  uint16_t expect[14];
  for (int i = 0; i < 14; ++i) {
    const test::Json* v = init.find("regs")->find(kRegNames[i]);
    expect[i] = v ? uint16_t(v->as_int()) : 0;
    set(cpu, i, expect[i]);
  }
  for (const auto& cell : init.find("ram")->items) mem.write8(uint32_t(cell.items[0].as_int()), uint8_t(cell.items[1].as_int()));
  if (const test::Json* regs = fin.find("regs")) {
    for (int i = 0; i < 14; ++i) {
      if (const test::Json* v = regs->find(kRegNames[i])) expect[i] = uint16_t(v->as_int());
    }
  }

  cpu.step();

  for (int i = 0; i < 14; ++i) {
    uint16_t mask = i == 13 ? flags_mask : 0xFFFF;
    uint16_t got = get(cpu, i);
    if ((got & mask) != (expect[i] & mask)) {
      return std::string(kRegNames[i]) + " is " + hex(got, 4) + ", expected " + hex(expect[i], 4);
    }
  }
  // A divide error pushes flags whose undefined bits are whatever the
  // division left: mask them in the pushed copy too.
  uint32_t pushed_flags = ~0u;
  if (cpu.sreg(CS) == mem.read16(2) && cpu.ip() == mem.read16(0) && flags_mask != 0xFFFF) {
    pushed_flags = Memory::linear(cpu.sreg(SS), uint16_t(cpu.reg(SP) + 4));
  }
  for (const auto& cell : fin.find("ram")->items) {
    uint32_t a = uint32_t(cell.items[0].as_int());
    uint8_t want = uint8_t(cell.items[1].as_int()), got = mem.read8(a);
    uint8_t mask = 0xFF;
    if (a == pushed_flags) mask = uint8_t(flags_mask);
    if (a == ((pushed_flags + 1) & Memory::kMask)) mask = uint8_t(flags_mask >> 8);
    if ((got & mask) != (want & mask)) {
      return "byte " + hex(a, 5) + " is " + hex(got, 2) + ", expected " + hex(want, 2);
    }
  }
  return "";
}

class Conformance : public ::testing::TestWithParam<VectorFile> {};

TEST_P(Conformance, MatchesRecordedProcessor) {
  const VectorFile& vf = GetParam();
  std::string text, error;
  ASSERT_TRUE(test::read_gzip_file(kDir + "/" + vf.stem + ".json.gz", text)) << "cannot read " << vf.stem;
  test::Json tests;
  ASSERT_TRUE(test::parse_json(text, tests, error)) << vf.stem << ": " << error;
  ASSERT_EQ(tests.type, test::Json::Type::kArray);
  auto mem = std::make_unique<Memory>();
  Cpu cpu(*mem);
  int failures = 0;
  for (size_t i = 0; i < tests.items.size(); ++i) {
    const test::Json& t = tests.items[i];
    std::string diff = run_vector(cpu, *mem, t, vf.flags_mask);
    if (!diff.empty()) {
      const test::Json* name = t.find("name");
      ADD_FAILURE() << vf.stem << " #" << i << " \"" << (name ? name->string : "?") << "\": " << diff;
      if (++failures >= 5) break;  // the first few show the fault
    }
  }
}

TEST(ConformanceVectors, ArePresent) { EXPECT_FALSE(vector_files().empty()) << "no vectors under " << kDir; }

INSTANTIATE_TEST_SUITE_P(Vectors8086, Conformance, ::testing::ValuesIn(vector_files()),
                         [](const ::testing::TestParamInfo<VectorFile>& p) {
                           std::string n = "op" + p.param.stem;
                           for (char& c : n) {
                             if (c == '.') c = '_';
                           }
                           return n;
                         });

}  // namespace
}  // namespace kvn
