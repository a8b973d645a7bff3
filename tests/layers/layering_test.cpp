// No include runs upward: a file of a library folder includes only headers
// of its own layer and of the layers below it, in the order CMakeLists.txt
// links them (KVN_LAYERS, bottom up, folders of one layer separated by
// blanks and layers by '|').
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Folder -> its layer's position, bottom 0.
std::map<std::string, int> layer_ranks(const std::string& table) {
  std::map<std::string, int> ranks;
  std::stringstream layers(table);
  std::string layer;
  for (int rank = 0; std::getline(layers, layer, '|'); ++rank) {
    std::stringstream folders(layer);
    std::string folder;
    while (folders >> folder) ranks[folder] = rank;
  }
  return ranks;
}

std::string top_folder(const std::string& path) { return path.substr(0, path.find('/')); }

// Every include of a library folder's file that names a folder of the tree
// which is not its own layer or one below, as "file:line includes header".
std::vector<std::string> upward_includes(const fs::path& root, const std::map<std::string, int>& ranks) {
  static const std::regex include_line(R"(^\s*#\s*include\s*"([^"]+)\")");
  std::vector<std::string> found;
  for (const auto& [folder, rank] : ranks) {
    if (!fs::is_directory(root / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      std::ifstream in(entry.path());
      std::string line;
      for (int n = 1; std::getline(in, line); ++n) {
        std::smatch m;
        if (!std::regex_search(line, m, include_line)) continue;
        std::string header = m[1].str();
        if (header.find('/') == std::string::npos) continue;
        std::string target = top_folder(header);
        auto it = ranks.find(target);
        bool known_folder = it != ranks.end() || fs::is_directory(root / target);
        if (!known_folder || (it != ranks.end() && it->second <= rank)) continue;
        found.push_back(fs::relative(entry.path(), root).string() + ":" + std::to_string(n) + " includes " + header);
      }
    }
  }
  return found;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

// The programs' mains (apps/) and the web build's front end (web/) sit on
// top of every library: they may include any of them, but not the tests.
TEST(Layering, NoIncludeRunsUpward) {
  auto ranks = layer_ranks(std::string(KVN_LAYERS) + "|apps web");
  ASSERT_GT(ranks.size(), 4u);
  std::vector<std::string> found = upward_includes(KVN_SOURCE_DIR, ranks);
  EXPECT_TRUE(found.empty()) << "includes running upward (layers bottom up: " << KVN_LAYERS << "):\n"
                             << joined(found);
}

// The check itself: a small tree with one include of each kind.
TEST(Layering, FindsUpwardAndOutsideIncludes) {
  fs::path root = fs::path(KVN_BINARY_DIR) / "layering_fixture";
  fs::remove_all(root);
  for (const char* dir : {"low", "mid_a", "mid_b", "high", "tests"}) fs::create_directories(root / dir);
  std::ofstream(root / "low/a.h") << "#include <vector>\n#include \"low/b.h\"\n#include \"high/c.h\"\n";
  std::ofstream(root / "mid_a/a.cpp") << "#include \"mid_b/b.h\"\n  #  include \"low/a.h\"\n";
  std::ofstream(root / "mid_b/b.cpp") << "#include \"tests/fixture.h\"\n#include \"generated_only/x.h\"\n";
  std::ofstream(root / "high/c.cpp") << "#include \"low/a.h\"\n#include \"mid_a/a.h\"\n";
  std::vector<std::string> found = upward_includes(root, layer_ranks("low|mid_a mid_b|high"));
  std::vector<std::string> expected = {"low/a.h:3 includes high/c.h", "mid_b/b.cpp:1 includes tests/fixture.h"};
  EXPECT_EQ(found, expected) << joined(found);
  fs::remove_all(root);
}

}  // namespace
