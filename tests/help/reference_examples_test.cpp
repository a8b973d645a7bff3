// The examples of the help file's pages, so that no page can drift from
// the language: every "Example:" block is compiled by kvnc, and one with an
// "Output:" block is run headless by kvnrun, its screen (below the
// run-time's banner) compared with that block. "File NAME:" blocks are
// written beside the example first, "Keys: TEXT" is typed into it, and
// "Options: A, B" names the Options menu switches it is compiled with.
// A program that clears the screen shows its rows from the top.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kvn {
namespace {

namespace fs = std::filesystem;

struct Example {
  std::string where;  // file:line, for messages
  std::string subject;
  std::string program;
  bool runs = false;
  std::vector<std::string> output;
  std::map<std::string, std::string> files;
  std::string keys;
  std::string options;  // kvnc's
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  return lines;
}

// The Options menu's switches as kvnc's options.
std::string kvnc_options(const std::string& list, std::string& error) {
  static const std::map<std::string, std::string> names = {
      {"ON ERROR", "--on-error"},         {"RESUME NEXT", "--resume-next"},
      {"Range Check", "--range-check"},   {"Save Line Numbers", "--line-numbers"},
      {"Event Trapping", "--events"},
  };
  std::string out;
  std::istringstream in(list);
  for (std::string item; std::getline(in, item, ',');) {
    item.erase(0, item.find_first_not_of(' '));
    item.erase(item.find_last_not_of(' ') + 1);
    auto it = names.find(item);
    if (it == names.end()) error = "no option " + item;
    else out += " " + it->second;
  }
  return out;
}

bool blank(const std::string& l) { return l.find_first_not_of(' ') == std::string::npos; }

// The indented block after line i: lines that start with three blanks, the
// blanks taken off; blank lines inside it are empty lines of the block.
std::vector<std::string> block(const std::vector<std::string>& lines, size_t& i) {
  std::vector<std::string> out;
  size_t end = i;  // the last indented line
  for (size_t j = i + 1; j < lines.size(); ++j) {
    if (blank(lines[j])) continue;
    if (lines[j].rfind("   ", 0) != 0) break;
    end = j;
  }
  for (++i; i <= end; ++i) out.push_back(blank(lines[i]) ? "" : lines[i].substr(3));
  --i;
  return out;
}

std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& l : v) s += l + "\n";
  return s;
}

std::vector<Example> examples_of(const fs::path& file, std::vector<std::string>& errors) {
  std::vector<Example> out;
  std::vector<std::string> lines = lines_of(slurp(file));
  std::string subject;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    std::string where = file.filename().string() + ":" + std::to_string(i + 1);
    if (l.rfind("@ ", 0) == 0) {
      subject = l.substr(2);
      continue;
    }
    if (l == " Example:") {
      Example e;
      e.where = where;
      e.subject = subject;
      e.program = joined(block(lines, i));
      out.push_back(e);
      continue;
    }
    if (out.empty() || out.back().subject != subject) continue;
    Example& e = out.back();
    std::string error;
    if (l == " Output:") {
      e.runs = true;
      e.output = block(lines, i);
    } else if (l.rfind(" File ", 0) == 0 && l.back() == ':') {
      // DOS text: lines end with CR LF.
      std::string text;
      for (const std::string& line : block(lines, i)) text += line + "\r\n";
      e.files[l.substr(6, l.size() - 7)] = text;
    } else if (l.rfind(" Keys: ", 0) == 0) {
      e.keys = l.substr(7);
    } else if (l.rfind(" Options: ", 0) == 0) {
      e.options = kvnc_options(l.substr(10), error);
    }
    if (!error.empty()) errors.push_back(where + ": " + error);
  }
  return out;
}

int shell(const std::string& cmd) {
  int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The rows of a screen below the run-time's banner (unless the program has
// cleared it away), trailing blanks and rows dropped.
std::vector<std::string> program_rows(const std::string& screen) {
  std::vector<std::string> rows = lines_of(screen);
  if (rows.size() >= 2 && rows[0].rfind("Korvane BASIC run-time library", 0) == 0 &&
      rows[1].rfind("Version 1.00", 0) == 0)
    rows.erase(rows.begin(), rows.begin() + 2);
  for (std::string& r : rows) r.erase(r.find_last_not_of(' ') + 1);
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

std::vector<fs::path> sources(const char* folder) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(std::string(KVN_SOURCE_DIR) + "/help/" + folder))
    if (e.path().extension() == ".txt") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> all_sources() {
  std::vector<std::string> names;
  for (const char* folder : {"pages", "reference"})
    for (const fs::path& p : sources(folder)) names.push_back(std::string(folder) + "/" + p.filename().string());
  return names;
}

class ReferenceExamples : public ::testing::TestWithParam<std::string> {};

TEST_P(ReferenceExamples, CompileAndPrintWhatThePageSays) {
  const std::string bin = KVN_BINARY_DIR;
  ASSERT_TRUE(fs::exists(bin + "/kvnc") && fs::exists(bin + "/kvnrun"));
  std::vector<std::string> errors;
  std::vector<Example> examples = examples_of(std::string(KVN_SOURCE_DIR) + "/help/" + GetParam(), errors);
  for (const std::string& e : errors) ADD_FAILURE() << e;
  fs::path dir = fs::temp_directory_path() / ("kvn-examples-" + std::to_string(::getpid()) + "-" +
                                              fs::path(GetParam()).stem().string());
  for (const Example& e : examples) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "EX.BAS", std::ios::binary) << e.program;
    for (const auto& [name, text] : e.files) std::ofstream(dir / name, std::ios::binary) << text;
    std::string cd = "cd '" + dir.string() + "' && ";
    int rc = shell(cd + "'" + bin + "/kvnc' --exe -o EX.EXE" + e.options + " EX.BAS 2>errors.txt");
    EXPECT_EQ(rc, 0) << e.where << " (" << e.subject << ") does not compile:\n"
                     << slurp(dir / "errors.txt") << e.program;
    if (rc != 0 || !e.runs) continue;
    std::string keys = e.keys.empty() ? "" : " --keys '" + e.keys + "'";
    rc = shell(cd + "'" + bin + "/kvnrun' --headless --timeout 20 --screen screen.txt" + keys +
               " EX.EXE >/dev/null 2>run.txt");
    std::vector<std::string> rows = program_rows(slurp(dir / "screen.txt"));
    EXPECT_EQ(joined(rows), joined(e.output)) << e.where << " (" << e.subject << ")\n" << e.program;
    // A program ended by a run-time error says so and exits with its number.
    std::string last = rows.empty() ? "" : rows.back();
    int expected = last.rfind("Run-time error #", 0) == 0 ? std::atoi(last.c_str() + 16) : 0;
    EXPECT_EQ(rc, expected) << e.where << " (" << e.subject << ") " << slurp(dir / "run.txt");
  }
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Help, ReferenceExamples, ::testing::ValuesIn(all_sources()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           std::string n = param.param;
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

// The language reference: a page for every subject, each with an example.
TEST(Reference, EveryPageHasAnExample) {
  std::vector<std::string> errors;
  size_t subjects = 0;
  for (const fs::path& p : sources("reference")) {
    std::vector<Example> examples = examples_of(p, errors);
    for (const std::string& l : lines_of(slurp(p))) {
      if (l.rfind("@ ", 0) != 0) continue;
      ++subjects;
      std::string name = l.substr(2);
      bool has = std::any_of(examples.begin(), examples.end(), [&](const Example& e) { return e.subject == name; });
      EXPECT_TRUE(has) << p.filename() << ": " << name << " has no example";
    }
  }
  EXPECT_GT(subjects, 0u);
}

}  // namespace
}  // namespace kvn
