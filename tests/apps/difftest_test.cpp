// A short fixed-seed round of the differential tester: random programs of
// every option set compiled by this build's kvnc and run on kvnrun and
// under DOSBox must agree (tools/difftest; `make difftest` runs long ones).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

TEST(DiffTest, FixedSeedRoundAgreesWithDosBox) {
  std::string out = std::string(KVN_BINARY_DIR) + "/difftest-round";
  std::string cmd = "KVN_DOSBOX_TOOLS='" KVN_SHARED_DIR "/tools/dosbox' python3 '" KVN_SOURCE_DIR
                    "/tools/difftest/difftest.py' --build '" KVN_BINARY_DIR
                    "' --programs 20 --batch 20 --seed 1 --jobs 2 --no-shrink --out '" +
                    out + "' 2>&1";
  std::string log;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[512];
  while (fgets(buf, sizeof buf, p)) log += buf;
  int status = pclose(p);
  ASSERT_TRUE(WIFEXITED(status)) << log;
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << log;
  EXPECT_EQ(WEXITSTATUS(status), 0) << log << "(the programs are in " << out << ")";
}

}  // namespace
