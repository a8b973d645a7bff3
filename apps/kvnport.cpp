// kvnport: brings a classic line-numbered listing into our language. The
// ported program goes to -o OUT (or standard output), the report of every
// change to standard error. A listing that cannot be ported without a
// change of meaning is refused and nothing is written.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "port/line_map.h"
#include "port/porter.h"

namespace {

// The caller picks the stream: `-h` prints to standard output and exits 0, while a usage error
// prints to standard error, so standard output carries no stray text when it is meant to hold the
// ported program.
void usage(FILE* to) {
  std::fprintf(to,
               "usage: kvnport IN.BAS [-o OUT.BAS] [--classic-print] [--dimmax N]\n"
               "       kvnport --where LINE OUT.BAS\n"
               "Ports a classic line-numbered BASIC listing to a program kvnc and kvn compile.\n"
               "The ported program goes to OUT.BAS (standard output without -o); every change\n"
               "is reported on standard error as: line N: rule: what changed (safe|guess).\n"
               "  -o OUT.BAS        where to write the program (never over IN.BAS)\n"
               "  --classic-print   print numbers, commas, TAB and INPUT prompts as the classic\n"
               "                    interpreters did, and skip FOR loops whose bounds say so\n"
               "  --dimmax N        bound for an array whose DIM names a variable (default 100)\n"
               "  --where LINE      the classic line that line LINE of a ported program comes\n"
               "                    from (the line a run-time error names)\n"
               "Exit status: 0 ported, 1 refused or not a listing, 2 usage or file errors.\n");
}

// Binary mode keeps the bytes as they are on disk, line ends included. An empty file reads as an
// empty string and still counts as success; `out` is untouched when the open fails.
bool read_file(const std::string& path, std::string& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::stringstream s;
  s << f.rdbuf();
  out = s.str();
  return true;
}

// The whole string must be one decimal number: "12" passes, "12x" and "" fail. `v` is overwritten
// even on failure, and a number too large for a long is clamped to its limit, so callers must do
// their own range check.
bool number_arg(const char* s, long& v) {
  char* end = nullptr;
  v = std::strtol(s, &end, 10);
  return *s && *end == 0;
}

// Returns the exit status that main passes on: 2 for a bad number or an unreadable file, 1 for a
// line that isn't in the file, 0 when an answer was printed.
int where(const std::string& line, const std::string& file) {
  long n = 0;
  std::string text;
  if (!number_arg(line.c_str(), n)) {
    std::fprintf(stderr, "kvnport: --where needs a line number, not %s\n", line.c_str());
    return 2;
  }
  if (!read_file(file, text)) {
    std::fprintf(stderr, "kvnport: cannot read %s\n", file.c_str());
    return 2;
  }
  auto o = kvn::port::where(text, n);
  if (o.kind == kvn::port::Origin::NoSuchLine) {
    std::fprintf(stderr, "kvnport: %s has no line %ld\n", file.c_str(), n);
    return 1;
  }
  // A line the porter added has no classic line, so `o.line` is used only in the other branch.
  if (o.kind == kvn::port::Origin::Added) std::printf("%s:%ld: added by kvnport\n", file.c_str(), n);
  else std::printf("%s:%ld: classic line %ld\n", file.c_str(), n, o.line);
  return 0;
}

// Writes beside the target first, so that a failed write leaves an old OUT.
bool write_file(const std::string& path, const std::string& text) {
  // The temporary file lies in the target's own folder because a rename cannot cross file systems.
  std::string tmp = path + ".kvnport-tmp";
  {
    std::ofstream f(tmp, std::ios::binary);
    // The flush brings out a full disk here, while it can still be reported; an error first met
    // when the destructor closes the file would go unnoticed.
    if (!(f << text) || !f.flush()) {
      std::remove(tmp.c_str());
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) std::remove(tmp.c_str());
  return !ec;
}

// Compares the files themselves, not the spelling of their paths, so a link to the input is caught
// too. An output that does not exist yet is never the same file.
bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::exists(b, ec) && std::filesystem::equivalent(a, b, ec);
}

}  // namespace

int main(int argc, char** argv) {
  // A write beyond the host's file-size limit is a full disk (the write
  // fails and says so), not a signal that ends the program with the work.
  std::signal(SIGXFSZ, SIG_IGN);
  kvn::port::PortOptions options;
  std::string in, out;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument and moves `i` past it, so the loop does not see it again; null when
    // there is none.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "-h" || a == "--help") {
      usage(stdout);
      return 0;
    } else if (a == "--where") {
      const char* n = value();
      // `i` now stands on LINE, and exactly one argument must follow. For `kvnport --where 120
      // OUT.BAS`, argc is 4 and `i` is 2, so 2 + 2 matches.
      if (!n || i + 2 != argc) {
        usage(stderr);
        return 2;
      }
      return where(n, argv[i + 1]);
    } else if (a == "--classic-print") {
      options.classic_print = true;
    } else if (a == "--dimmax") {
      const char* n = value();
      long v = 0;
      // The range is checked while the value is still a long, so the later cast to int cannot cut
      // it.
      if (!n || !number_arg(n, v) || v < 1 || v > 32766) {
        std::fprintf(stderr, "kvnport: --dimmax needs a bound from 1 to 32766\n");
        return 2;
      }
      options.dim_max = static_cast<int>(v);
    } else if (a == "-o") {
      const char* o = value();
      if (!o) {
        usage(stderr);
        return 2;
      }
      out = o;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "kvnport: unknown option %s\n", a.c_str());
      usage(stderr);
      return 2;
    } else if (in.empty()) {
      in = a;
    } else {
      usage(stderr);
      return 2;
    }
  }
  if (in.empty()) {
    usage(stderr);
    return 2;
  }
  std::string bytes;
  if (!read_file(in, bytes)) {
    std::fprintf(stderr, "kvnport: cannot read %s\n", in.c_str());
    return 2;
  }
  // Must come before any writing, since the rename in write_file would replace the input.
  if (!out.empty() && same_file(in, out)) {
    std::fprintf(stderr, "kvnport: %s is the input; name another file with -o\n", out.c_str());
    return 2;
  }
  auto r = kvn::port::port_listing(bytes, options);
  if (r.read_failed) {
    // A `text_line` of 0 means the error has no line to name, so only the file is given.
    if (r.read_error.text_line) std::fprintf(stderr, "%s:%d: %s\n", in.c_str(), r.read_error.text_line, r.read_error.reason.c_str());
    else std::fprintf(stderr, "%s: %s\n", in.c_str(), r.read_error.reason.c_str());
    return 1;
  }
  // Changes are listed before `ok` is tested, so a refused listing shows them along with its
  // refusals.
  for (const auto& c : r.report.changes()) std::fprintf(stderr, "%s\n", kvn::port::PortReport::format(c).c_str());
  if (!r.ok) {
    for (const auto& f : r.report.refusals()) std::fprintf(stderr, "%s\n", kvn::port::PortReport::format(f).c_str());
    std::fprintf(stderr, "kvnport: %s not ported, nothing written\n", in.c_str());
    return 1;
  }
  if (out.empty()) {
    std::fwrite(r.program.data(), 1, r.program.size(), stdout);
  } else if (!write_file(out, r.program)) {
    std::fprintf(stderr, "kvnport: cannot write %s\n", out.c_str());
    return 2;
  }
  if (r.report.changes().empty()) std::fprintf(stderr, "kvnport: no changes needed\n");
  return 0;
}
