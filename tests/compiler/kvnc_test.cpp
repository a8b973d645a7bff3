#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct ToolRun {
  int status;
  std::string err;
};

// Runs kvnc with the arguments and collects its standard error; a kvnc
// that hangs is stopped (status 124) rather than hanging the test.
ToolRun kvnc(const std::string& args) {
  std::string cmd = "timeout 20 " + std::string(KVN_BINARY_DIR) + "/kvnc " + args + " 2>&1 >/dev/null";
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
    // A folder of its own per test, so that no test sees another's outputs.
    dir_ = std::string(KVN_BINARY_DIR) + "/kvnc_test_files/" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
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
  std::ifstream exe(dir_ + "/PROG.EXE", std::ios::binary);
  char mz[2] = {};
  exe.read(mz, 2);
  EXPECT_EQ(std::string(mz, 2), "MZ");
  EXPECT_EQ(kvnc("--chain -o " + dir_ + "/other.chn " + p).status, 0);
  EXPECT_TRUE(std::ifstream(dir_ + "/other.chn").good());
  // A source with errors writes nothing.
  EXPECT_EQ(kvnc("--exe " + file("bad.bas", "BREAK\n")).status, 1);
  EXPECT_FALSE(std::ifstream(dir_ + "/BAD.EXE").good());
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Outputs are named as F7 names them on drive C: (the DOS spelling, or the
// file already there under that DOS name), beside the source however long
// its host path.
TEST_F(Kvnc, OutputsAreNamedAsDosNamesThemBesideTheSource) {
  std::string deep = dir_ + "/" + std::string(40, 'a') + "/" + std::string(40, 'b');
  std::filesystem::create_directories(deep);
  std::string p = deep + "/prog.bas";
  std::ofstream(p) << "END\n";
  ToolRun r = kvnc("--exe " + p);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(deep + "/PROG.EXE"));
  size_t beside = 0;
  for (auto& e : std::filesystem::directory_iterator(deep)) beside += e.path().filename() != "prog.bas";
  EXPECT_EQ(beside, 1u);  // nothing else there, and nothing written higher up
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_ + "/" + std::string(40, 'a')),
                          std::filesystem::directory_iterator()),
            1);
  // A file of that DOS name in another case is the one written.
  std::string q = file("other.bas", "END\n");
  file("Other.Chn", "old");
  EXPECT_EQ(kvnc("--chain " + q).status, 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/OTHER.CHN"));
  EXPECT_NE(slurp(dir_ + "/Other.Chn"), "old");
  // A name DOS cannot hold keeps its host spelling.
  std::string l = file("long name.bas", "END\n");
  EXPECT_EQ(kvnc("--exe '" + l + "'").status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/long name.EXE"));
}

TEST_F(Kvnc, AnOutputOverAFileItReadsIsRefused) {
  std::string src = "X = 1\nEND\n";
  std::string p = file("same.bas", src);
  std::filesystem::create_symlink(p, dir_ + "/link.bas");
  std::filesystem::create_hard_link(p, dir_ + "/hard.bas");
  file("prog.exe", src);
  struct Case {
    std::string args, source;
  } cases[] = {
      {"--exe -o " + p + " " + p, p},
      {"--chain -o " + dir_ + "/./same.bas " + p, p},
      {"--exe -o " + dir_ + "/link.bas " + p, p},
      {"--exe -o " + dir_ + "/hard.bas " + p, p},
      {"--exe " + dir_ + "/prog.exe", dir_ + "/prog.exe"},  // PROG.EXE is prog.exe
      {"--exe -o " + dir_ + "/part.inc " + file("whole.bas", "$INCLUDE \"part.inc\"\n"),
       file("part.inc", src)},
  };
  for (const Case& c : cases) {
    ToolRun r = kvnc(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find("replace the source"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(c.source), src) << c.args;
  }
}

// Devices, fifos and directories are no source and no include file; reading
// them must end at once with the file or include error.
TEST_F(Kvnc, OnlyRegularFilesAreRead) {
  std::string fifo = dir_ + "/fifo.bas";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  struct Case {
    std::string args;
    int status;
  } cases[] = {
      {"/dev/zero", 2},
      {fifo, 2},
      {"--exe " + file("inc_zero.bas", "$INCLUDE \"/dev/zero\"\nEND\n"), 1},
      {file("inc_fifo.bas", "$INCLUDE \"fifo.bas\"\nEND\n"), 1},
      {file("inline_zero.bas", "INLINE \"/dev/zero\"\nEND\n"), 1},
      {file("ext_fifo.bas", "SUB S EXTERNAL \"fifo.bas\"\nEND\n"), 1},
  };
  for (const Case& c : cases) {
    ToolRun r = kvnc(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
    if (c.status == 1) {
      EXPECT_NE(r.err.find("error 47"), std::string::npos) << r.err;
    }
  }
}

// Include files are named relative to the source's folder, wherever kvnc
// is started.
TEST_F(Kvnc, IncludeFilesAreFoundBesideTheSource) {
  std::filesystem::create_directories(dir_ + "/src");
  file("src/part.bas", "X% = 2\n");
  file("src/code.bin", std::string("\x90\x90", 2));
  std::string p = file("src/main.bas", "$INCLUDE \"part.bas\"\nINLINE \"code.bin\"\nEND\n");
  ToolRun r = kvnc("--exe " + p);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/src/MAIN.EXE"));
}

}  // namespace
