// Short fixed-seed rounds of the differential tester: random programs of
// every option set compiled by this build's kvnc and run on kvnrun and
// under DOSBox, or on kvnrun with and without a coprocessor, must agree
// (tools/difftest; `make difftest` runs long ones).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace {

// The tester's exit status and what it printed, for ARGS after the common
// ones.
std::pair<int, std::string> difftest_round(const std::string& args, const std::string& out) {
  std::string cmd = "KVN_DOSBOX_TOOLS='" KVN_SHARED_DIR "/tools/dosbox' python3 '" KVN_SOURCE_DIR
                    "/tools/difftest/difftest.py' --build '" KVN_BINARY_DIR
                    "' --programs 20 --batch 20 --jobs 2 --no-shrink --out '" +
                    out + "' " + args + " 2>&1";
  std::string log;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return {-1, "popen failed"};
  char buf[512];
  while (fgets(buf, sizeof buf, p)) log += buf;
  int status = pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, log};
}

TEST(DiffTest, FixedSeedRoundAgreesWithDosBox) {
  const std::string out = std::string(KVN_BINARY_DIR) + "/difftest-round";
  const auto [status, log] = difftest_round("--seed 1", out);
  if (status == 77) GTEST_SKIP() << log;
  EXPECT_EQ(status, 0) << log << "(the programs are in " << out << ")";
}

// The same programs on a PC without a coprocessor, where the emulator's
// software form computes: both runs agree exactly.
TEST(DiffTest, FixedSeedRoundAgreesWithoutACoprocessor) {
  const std::string out = std::string(KVN_BINARY_DIR) + "/difftest-no-fpu";
  const auto [status, log] = difftest_round("--seed 2 --peer no-fpu", out);
  EXPECT_EQ(status, 0) << log << "(the programs are in " << out << ")";
}

}  // namespace
