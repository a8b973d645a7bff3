// Ported listings as a user meets them: the classic listing goes through
// kvnport, the result through kvnc, and the program runs headless on kvnrun.
#pragma once
#include <gtest/gtest.h>

#include <cctype>

#include <fstream>
#include <string>

#include "tests/support/kvnc_run_fixture.h"

class PortRunTest : public KvncRunTest {
 protected:
  PortRunTest() : KvncRunTest("port_runs") {}

  void SetUp() override {
    KvncRunTest::SetUp();
    if (!std::ifstream(bin_ + "/kvnport")) GTEST_SKIP() << "kvnport not built";
  }

  // Runs kvnport on NAME.cls written from LISTING; the ported text ("" when
  // refused) with the report in report_.
  std::string port(const std::string& name, const std::string& listing, const std::string& options = "") {
    std::ofstream(dir_ + "/" + name + ".cls") << listing;
    std::string out = dir_ + "/" + name + ".bas";
    std::remove(out.c_str());
    status_ = std::system(("cd " + dir_ + " && " + bin_ + "/kvnport " + name + ".cls -o " + name + ".bas " + options + " 2>" + name +
                           ".rep")
                              .c_str());
    report_ = slurp(dir_ + "/" + name + ".rep");
    return slurp(out);
  }

  // Compiles the ported NAME.bas and runs it with KEYS; the screen without
  // the run-time's two banner lines (when they have not scrolled away) and
  // without trailing blank lines.
  std::string compile_and_run(const std::string& name, const std::string& keys = "") {
    int rc = std::system(("cd " + dir_ + " && " + bin_ + "/kvnc --exe " + name + ".bas 2>" + name + ".err").c_str());
    if (rc != 0) return "compile failed: " + errors(name);
    std::string screen = dir_ + "/" + name + ".txt";
    std::remove(screen.c_str());
    std::string cmd = "cd " + dir_ + " && " + bin_ + "/kvnrun --headless --timeout 20 --screen " + name + ".txt";
    if (!keys.empty()) cmd += " --keys '" + keys + "'";
    (void)std::system((cmd + " " + name + ".exe >/dev/null 2>&1").c_str());
    std::string s = slurp(screen);
    for (const char* banner : {"Korvane BASIC run-time library\n", "Version 1.00\n"})
      if (s.rfind(banner, 0) == 0) s.erase(0, std::string(banner).size());
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
  }

  // The whole final screen of NAME.exe (compiled before) under kvnrun and
  // under DOSBox; "" for DOSBox when it is not installed.
  std::pair<std::string, std::string> screens_on_both(const std::string& name, const std::string& keys) {
    std::string k = keys.empty() ? "" : " --keys '" + keys + "'";
    (void)std::system(("cd " + dir_ + " && " + bin_ + "/kvnrun --headless --timeout 20 --screen " + name + ".kvn" + k + " " + name +
                       ".exe >/dev/null 2>&1")
                          .c_str());
    std::string dosbox;
    if (kvn::test::dosbox_available()) {
      // kvnc names its output as DOS does (upper case, or the spelling of
      // the file already there); dosbox-run takes the host file's own name.
      std::string exe = name + ".exe";
      if (!std::ifstream(dir_ + "/" + exe)) {
        exe = name + ".EXE";
        for (char& c : exe) c = char(std::toupper(static_cast<unsigned char>(c)));
      }
      (void)std::system(("cd " + dir_ + " && " KVN_SHARED_DIR "/tools/dosbox/dosbox-run --timeout 60 --screen " + name + ".dbx" + k + " " +
                         exe + " >/dev/null 2>&1")
                            .c_str());
      dosbox = slurp(dir_ + "/" + name + ".dbx");
    }
    return {slurp(dir_ + "/" + name + ".kvn"), dosbox};
  }

  int status_ = 0;
  std::string report_;
};
