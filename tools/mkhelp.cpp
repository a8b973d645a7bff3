// mkhelp -o OUT SOURCE...: the build step that makes kvn.hlp from the
// readable help sources, in the order given.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "help/help_file_builder.h"

int main(int argc, char** argv) {
  std::string out;
  std::vector<kvn::HelpSource> sources;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-o" && i + 1 < argc) {
      out = argv[++i];
      continue;
    }
    std::ifstream in(a, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "mkhelp: cannot read %s\n", a.c_str());
      return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    sources.push_back({a, text.str()});
  }
  if (out.empty() || sources.empty()) {
    std::fprintf(stderr, "usage: mkhelp -o OUT SOURCE...\n");
    return 2;
  }
  std::string error;
  std::string bytes = kvn::build_help_file(sources, error);
  if (bytes.empty()) {
    std::fprintf(stderr, "mkhelp: %s\n", error.c_str());
    return 1;
  }
  // Written aside and renamed, so a failed build never leaves half a file.
  std::string tmp = out + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary);
    f << bytes;
    if (!f.flush()) {
      std::fprintf(stderr, "mkhelp: cannot write %s\n", tmp.c_str());
      return 2;
    }
  }
  if (std::rename(tmp.c_str(), out.c_str()) != 0) {
    std::fprintf(stderr, "mkhelp: cannot write %s\n", out.c_str());
    return 2;
  }
  return 0;
}
