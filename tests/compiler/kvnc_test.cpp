#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

struct ToolRun {
  int status;
  std::string err;
};

// Runs kvnc with the arguments and collects its standard error.
ToolRun kvnc(const std::string& args) {
  std::string cmd = std::string(KVN_BINARY_DIR) + "/kvnc " + args + " 2>&1 >/dev/null";
  ToolRun r{-1, {}};
  std::FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) r.err += buf;
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

class Kvnc : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream probe(std::string(KVN_BINARY_DIR) + "/kvnc");
    if (!probe) GTEST_SKIP() << "kvnc is not built";
    dir_ = std::string(KVN_BINARY_DIR) + "/kvnc_test_files";
    ASSERT_EQ(std::system(("mkdir -p " + dir_).c_str()), 0);
  }
  std::string file(const std::string& name, const std::string& text) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string dir_;
};

TEST_F(Kvnc, ReportsErrorsWithTrueLinesAndExitsOne) {
  std::string p = file("errs.bas", "X = 1\r\n\r\nBREAK\r\nGOTO NOWHERE\r\n");
  ToolRun r = kvnc(p);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(p + ":3:1: error 8: Syntax error\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(p + ":4:5: error 26: Unresolved label\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("  2 Error(s) found."), std::string::npos) << r.err;
}

TEST_F(Kvnc, CleanSourceExitsZero) {
  std::string p = file("ok.bas", "x% = 1\nwhile x%\n  x% = x% - 1\nwend\nend\n");
  ToolRun r = kvnc("--range-check --line-numbers --on-error --resume-next --events " + p);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

TEST_F(Kvnc, LongLinesAreCutWithAWarning) {
  std::string p = file("long.bas", "X = 1\nY = 2 ' " + std::string(300, 'c') + "\nEND\n");
  ToolRun r = kvnc(p);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find(p + ":2: warning: 1 line(s) cut to 255 characters"), std::string::npos) << r.err;
}

TEST_F(Kvnc, UsageAndFileProblemsExitTwo) {
  EXPECT_EQ(kvnc("").status, 2);
  EXPECT_EQ(kvnc("--frobnicate x.bas").status, 2);
  EXPECT_EQ(kvnc("-o").status, 2);
  EXPECT_EQ(kvnc(dir_ + "/does-not-exist.bas").status, 2);
  // A directory is not a source, and no executable is written for it.
  ToolRun d = kvnc("--exe -o " + dir_ + "/from-dir.exe " + dir_);
  EXPECT_EQ(d.status, 2) << d.err;
  EXPECT_FALSE(std::ifstream(dir_ + "/from-dir.exe"));
  std::string big;
  while (big.size() < 70000) big += "X = 1\n";
  EXPECT_EQ(kvnc(file("big.bas", big)).status, 2);
  // An output file that cannot be made.
  ToolRun w = kvnc("--exe -o " + dir_ + "/no/such/dir/w.exe " + file("w.bas", "END\n"));
  EXPECT_EQ(w.status, 2);
  EXPECT_NE(w.err.find("Unable to open the output file ["), std::string::npos) << w.err;
}

TEST_F(Kvnc, WritesExecutablesAndChainFiles) {
  std::string p = file("prog.bas", "X% = 1\nEND\n");
  EXPECT_EQ(kvnc("--exe " + p).status, 0);
  std::ifstream exe(dir_ + "/prog.exe", std::ios::binary);
  char mz[2] = {};
  exe.read(mz, 2);
  EXPECT_EQ(std::string(mz, 2), "MZ");
  EXPECT_EQ(kvnc("--chain -o " + dir_ + "/other.chn " + p).status, 0);
  EXPECT_TRUE(std::ifstream(dir_ + "/other.chn").good());
  // A source with errors writes nothing.
  std::remove((dir_ + "/bad.exe").c_str());
  EXPECT_EQ(kvnc("--exe " + file("bad.bas", "BREAK\n")).status, 1);
  EXPECT_FALSE(std::ifstream(dir_ + "/bad.exe").good());
}

}  // namespace
