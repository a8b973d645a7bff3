// Key scripts must give exactly the key words of dosbox-run, so the same
// test case types the same keys on DOSBox and on the virtual PC.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pc/console/key_script.h"

namespace kvn {
namespace {

struct Case {
  std::string text;
  std::vector<KeyWord> keys;
};

// A doubled opening brace is taken before a key name: {{Enter} is a brace, five letters and a lone
// closing brace, 7 keys in all.
TEST(KeyScript, KeyWords) {
  const Case cases[] = {
      {"", {}},
      {"aZ", {0x1E61, 0x2C5A}},
      {"1 0\r", {0x0231, 0x3920, 0x0B30, 0x1C0D}},
      {"-,\n", {0x002D, 0x002C, 0x000A}},  // no scan code but letters, digits, blank, CR
      {"{Enter}{Esc}{Tab}{Bksp}", {0x1C0D, 0x011B, 0x0F09, 0x0E08}},
      {"{Up}{Down}{Left}{Right}", {0x4800, 0x5000, 0x4B00, 0x4D00}},
      {"{Home}{End}{PgUp}{PgDn}{Ins}{Del}", {0x4700, 0x4F00, 0x4900, 0x5100, 0x5200, 0x5300}},
      {"{F1}{F9}{F10}", {0x3B00, 0x4300, 0x4400}},
      {"{Ctrl-A}{Ctrl-c}{Ctrl-Z}", {0x1E01, 0x2E03, 0x2C1A}},
      {"{Alt-X}{Alt-f}{Alt-Q}", {0x2D00, 0x2100, 0x1000}},
      {"{{}}", {0x007B, 0x007D}},
      {"a}b", {0x1E61, 0x007D, 0x3062}},  // a lone closing brace is a character
      {"{{Enter}", {0x007B, 0x1245, 0x316E, 0x1474, 0x1265, 0x1372, 0x007D}},
      {"\xC3\xA9\xC3\xBF", {0x00E9, 0x00FF}},  // Latin-1 code points are the bytes
  };
  for (const Case& c : cases) {
    KeyScript s = parse_key_script(c.text);
    EXPECT_TRUE(s.ok()) << c.text << ": " << s.error;
    EXPECT_EQ(s.keys, c.keys) << c.text;
  }
}

TEST(KeyScript, Errors) {
  // Messages are compared whole. Key names are case-sensitive, so {enter} fails, while the letter
  // after Ctrl- or Alt- may be of either case, as the test above shows.
  const std::pair<std::string, std::string> cases[] = {
      {"{enter}", "unknown key name {enter}"},
      {"{}", "unknown key name {}"},
      {"{F11}", "unknown key name {F11}"},
      {"{Ctrl-1}", "unknown key name {Ctrl-1}"},
      {"{Alt-AB}", "unknown key name {Alt-AB}"},
      {"{Ctrl-\xC3\xA9}", "unknown key name {Ctrl-\xC3\xA9}"},
      {"ab{Enter", "{ without } in the keys"},
      {"\xE2\x82\xAC", "character '\xE2\x82\xAC' is outside one byte"},
      {"a\xFF", "the keys are not valid UTF-8"},
      {"\xC3", "the keys are not valid UTF-8"},
      {"\xC0\xAF", "the keys are not valid UTF-8"},  // overlong
      {std::string(4097, 'x'), "at most 4096 keys"},
      {std::string(2049, 'x') + std::string(4096, '{'), "at most 4096 keys"},
  };
  // The limit counts keys, not bytes: 4096 opening braces make 2048 keys, and with 2049 letters
  // that is 4097, one too many.
  for (const auto& [text, error] : cases) {
    KeyScript s = parse_key_script(text);
    EXPECT_EQ(s.error, error) << text.substr(0, 20);
    // A script with an error yields no keys at all, not even the a and b that stand before the
    // open brace in ab{Enter.
    EXPECT_TRUE(s.keys.empty());
  }
  EXPECT_TRUE(parse_key_script(std::string(4096, 'x')).ok());
  EXPECT_TRUE(parse_key_script(std::string(8192, '{')).ok());  // 4096 keys
}

// Runs dosbox-run's own parser on each script (one per line of a file) and
// returns, per script, the key words in hex or "error".
std::vector<std::string> reference_parse(const std::vector<std::string>& scripts) {
  // Unique names: other builds may run this test at the same time.
  std::string dir = testing::TempDir() + "/kvn_scripts_" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  std::string in = dir + "/scripts.txt", prog = dir + "/parse.py";
  {
    // A newline ends a script, so scripts must not contain one. The block closes the file, and so
    // writes it out, before Python reads it.
    std::ofstream f(in, std::ios::binary);
    for (const std::string& s : scripts) f << s << '\n';
  }
  {
    std::ofstream f(prog);
    // The tool is loaded as a module named dosbox_run, so code kept under a check for __main__
    // does not start. A script that fails prints error, which keeps one output line per script.
    f << "import sys, types\n"
         "m = types.ModuleType('dosbox_run')\n"
         "m.__file__ = sys.argv[1]\n"
         "exec(compile(open(sys.argv[1]).read(), sys.argv[1], 'exec'), m.__dict__)\n"
         "for line in open(sys.argv[2], encoding='utf-8', newline='\\n'):\n"
         "    try:\n"
         "        print(m.parse_keys(line[:-1]).hex())\n"
         "    except Exception:\n"
         "        print('error')\n";
  }
  std::string cmd = "python3 " + prog + " " KVN_SHARED_DIR "/tools/dosbox/dosbox-run " + in + " 2>/dev/null";
  std::vector<std::string> out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  // 4096 keys of 4 hex digits each are 16384 characters and a newline, so one fgets takes a whole
  // line.
  std::array<char, 65536> buf;
  while (fgets(buf.data(), int(buf.size()), p)) {
    std::string line(buf.data());
    if (!line.empty() && line.back() == '\n') line.pop_back();
    out.push_back(line);
  }
  // A failed run leaves no partial list: the caller sees the wrong size and skips.
  if (pclose(p) != 0) out.clear();
  std::filesystem::remove_all(dir);
  return out;
}

// Low byte first, the order in which the reference prints its bytes: 0x1E61 becomes 611e. Four
// digits and the NUL fill b.
std::string hex_words(const std::vector<KeyWord>& keys) {
  std::string s;
  char b[5];
  for (KeyWord k : keys) {
    std::snprintf(b, sizeof b, "%02x%02x", k & 0xFF, k >> 8);
    s += b;
  }
  return s;
}

TEST(KeyScript, SameAsDosboxRun) {
  std::vector<std::string> scripts = {
      "PRINT \"Hello, {{world}}\"{Enter}",
      "~!@#$%^&*()_+`-=[]\\;',./<>?|:\"\t",
      "{Ctrl-K}d{Ctrl-q}F{Alt-a}{Alt-Z}{F5}{PgDn}{Bksp}",
      "\xC2\xA0\xC3\x80\xC3\xA6\xC3\x9F",
      "{Alt-}", "{Ctrl-}", "{Esc", "}}{{}", "{Shift-Tab}", "\xE2\x94\x80",
      std::string(4096, 'k'), std::string(4097, 'k'),
  };
  std::vector<std::string> ref = reference_parse(scripts);
  // Results are matched by position, so a list of another length cannot be compared.
  if (ref.size() != scripts.size()) GTEST_SKIP() << "python3 cannot run dosbox-run's parser here";
  for (size_t i = 0; i < scripts.size(); ++i) {
    KeyScript s = parse_key_script(scripts[i]);
    // Only the fact of an error is compared, since the reference output carries no message text.
    EXPECT_EQ(s.ok() ? hex_words(s.keys) : "error", ref[i]) << scripts[i].substr(0, 40);
  }
}

}  // namespace
}  // namespace kvn
