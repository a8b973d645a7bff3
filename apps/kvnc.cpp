// kvnc: the compile command of the environment without the screen. The
// source goes through the same text buffer and compiler as in kvn; errors
// are listed as FILE:LINE:COLUMN: error N: MESSAGE on standard error, and
// an error-free compile for --exe or --chain is written by the writer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "editor/text_buffer_source.h"
#include "editor/text_buffer.h"
#include "compiler/write_output.h"
#include "pc/dos/dir_index.h"
#include "pc/dos/dos_names.h"
#include "pc/memory.h"

namespace {

// Where kvnc puts things in its virtual PC's memory: the text area low, the
// compiler's work area above it up to the end of conventional memory, much
// as the environment's one DOS block would lie.
constexpr uint32_t kTextArea = 0x01000;
constexpr uint32_t kWorkStart = kTextArea + kvn::TextBuffer::kMaxArea + 16;
constexpr uint32_t kWorkEnd = 0x9F000;

constexpr const char* kUsage =
    "usage: kvnc [--exe|--chain] [-o OUT] [--range-check] [--line-numbers]\n"
    "            [--on-error] [--resume-next] [--events] FILE.BAS\n";

constexpr const char* kHelp =
    "Compiles a BASIC program as F7 does in kvn. Without --exe or --chain only\n"
    "the errors are reported, as FILE.BAS:LINE:COLUMN: error N: MESSAGE.\n"
    "\n"
    "  --exe           write a DOS program, FILE.exe (or OUT)\n"
    "  --chain         write a chain file for CHAIN, FILE.chn (or OUT)\n"
    "  -o OUT          the name of the file written\n"
    "  --range-check   check subscripts and string positions (Range Check)\n"
    "  --line-numbers  keep line numbers for run-time errors and ERL\n"
    "  --on-error      allow ON ERROR GOTO (the ON ERROR option)\n"
    "  --resume-next   allow RESUME NEXT (the RESUME NEXT option)\n"
    "  --events        check for events between statements (Event Trapping)\n"
    "  -h, --help      show this text\n"
    "\n"
    "Exit status: 0 compiled (and written), 1 compile errors, 2 usage or file\n"
    "errors.\n";

void usage() { std::fputs(kUsage, stderr); }

std::string folder_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : slash == 0 ? "/" : path.substr(0, slash);
}

// The source as the compiler reads it, with include files ($INCLUDE,
// EXTERNAL, INLINE) named relative to the source's own folder, so that a
// program compiles the same from wherever kvnc is started.
class SourceFile : public kvn::TextBufferSource {
 public:
  SourceFile(kvn::TextBuffer& text, std::string folder)
      : TextBufferSource(text), folder_(std::move(folder)) {}
  kvn::IncludeFile* open_include(const char* name) override {
    std::string path = name[0] == '/' || name[0] == 0 ? std::string(name) : folder_ + "/" + name;
    kvn::IncludeFile* f = SourceText::open_include(path.c_str());
    struct stat st;
    if (f && ::stat(path.c_str(), &st) == 0) read_.push_back(st);
    return f;
  }
  // Every file read besides the source itself.
  const std::vector<struct stat>& included() const { return read_; }

 private:
  std::string folder_;
  std::vector<struct stat> read_;
};

// The file written for FILE.BAS: FILE.EXE or FILE.CHN beside it, named as
// F7 names it on drive C:, so that the two never leave two files that DOS
// cannot tell apart. An 8.3 name is the upper-case DOS spelling, or the
// host file that already has that DOS name, whatever its case.
std::string default_output(const std::string& source, const char* ext) {
  std::string out = kvn::output_file_name(source, ext);
  size_t slash = out.find_last_of('/');
  std::string name = slash == std::string::npos ? out : out.substr(slash + 1);
  std::string dos = kvn::visible_host_name(name);
  if (dos.empty()) return out;
  std::string folder = slash == std::string::npos ? std::string() : out.substr(0, slash + 1);
  int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    kvn::DirIndex index;
    const kvn::DirIndex::Names* names = index.find(dir, dos);
    ::close(dir);
    if (names) return folder + names->front();
  }
  return folder + dos;
}

// True when writing `out` would overwrite one of the files read (the same
// file by another name, through a link, or a hard link of it).
bool is_read(const std::string& out, const std::vector<struct stat>& read) {
  struct stat st;
  if (::stat(out.c_str(), &st) != 0) return false;
  for (const struct stat& r : read)
    if (st.st_dev == r.st_dev && st.st_ino == r.st_ino) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // A write beyond the host's file-size limit is a full disk (the write
  // fails and says so), not a signal that ends the program with the work.
  std::signal(SIGXFSZ, SIG_IGN);
  using namespace kvn;
  CompileOptions menu;
  OutputTarget target = OutputTarget::Memory;
  std::string out, file;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--exe") target = OutputTarget::Exe;
    else if (a == "--chain") target = OutputTarget::Chain;
    else if (a == "--range-check") menu.range_check = 1;
    else if (a == "--line-numbers") menu.line_numbers = 1;
    else if (a == "--on-error") menu.on_error = 1;
    else if (a == "--resume-next") menu.resume_next = 1;
    else if (a == "--events") menu.events = 1;
    else if (a == "-o") {
      if (++i >= argc) {
        usage();
        return 2;
      }
      out = argv[i];
    } else if (a == "-h" || a == "--help") {
      std::printf("%s\n%s", kUsage, kHelp);
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "kvnc: unknown option %s\n", a.c_str());
      usage();
      return 2;
    } else if (file.empty()) {
      file = a;
    } else {
      std::fprintf(stderr, "kvnc: only one source file\n");
      usage();
      return 2;
    }
  }
  if (file.empty()) {
    usage();
    return 2;
  }

  Memory memory;
  TextBuffer text(memory);
  text.attach(kTextArea, TextBuffer::kMaxArea);
  const char* why = nullptr;
  int cut = 0, first_cut = 0;
  if (!load_text_file(text, file.c_str(), why, &cut, &first_cut)) {
    std::fprintf(stderr, "kvnc: %s: %s\n", file.c_str(), why);
    return 2;
  }
  // The editor keeps at most 255 characters of a line; say so rather than
  // compile a shortened line unannounced.
  if (cut > 0)
    std::fprintf(stderr, "%s:%d: warning: %d line(s) cut to %d characters\n", file.c_str(), first_cut, cut,
                 TextBuffer::kMaxLine);

  SourceFile source(text, folder_of(file));
  Compiler compiler(memory, source);
  compiler.set_menu_options(menu);
  compiler.set_target(target);
  compiler.set_work_area(kWorkStart, kWorkEnd - kWorkStart);
  int errors = compiler.compile();
  if (errors > 0) {
    for (int i = 0; i < compiler.errors.stored(); ++i) {
      const CompileError& e = compiler.errors.at(i);
      // The error list keeps the line counter, one past the line itself;
      // columns are shown counted from 1.
      int line = e.line - 1 < 1 ? 1 : e.line - 1;
      std::fprintf(stderr, "%s:%d:%d: error %d: %s\n", file.c_str(), line, e.column + 1, e.number,
                   compile_error_message(e.number));
    }
    if (errors > compiler.errors.stored())
      std::fprintf(stderr, "%s: %d more error(s) not listed\n", file.c_str(), errors - compiler.errors.stored());
    std::fprintf(stderr, "%3d Error(s) found.\n", errors);
    return 1;
  }
  if (target == OutputTarget::Memory) return 0;
  if (out.empty()) out = default_output(file, target == OutputTarget::Exe ? "EXE" : "CHN");
  std::vector<struct stat> read = source.included();
  struct stat source_st;
  if (::stat(file.c_str(), &source_st) == 0) read.push_back(source_st);
  if (is_read(out, read)) {
    std::fprintf(stderr, "kvnc: %s: the output would replace the source file or one it includes\n",
                 out.c_str());
    return 2;
  }
  std::string message;
  if (!write_output_file(out, compiler, target, message)) {
    std::fprintf(stderr, "kvnc:%s\n", message.c_str());
    return 2;
  }
  return 0;
}
