// kvnrun: runs a DOS program on the virtual PC.
//
//   kvnrun [--drive DIR] [--keys TEXT] [--screen FILE] [--attrs FILE]
//          [--headless] [--timeout SECONDS] [--no-fpu] PROGRAM [ARGS...]
//
// The options, the key script and the final screen are those of dosbox-run,
// so that one test case runs on both. With standard output a terminal (and
// no --headless) the program runs in the terminal with the host's clock;
// otherwise headless, on virtual time, with keys only from --keys.
//
// Exit status: the program's exit code; 124 when --timeout passed (or the
// program halted for good); 130 when stopped with Ctrl-Break; 2, with one
// line on standard error, for bad arguments, a program that cannot be
// loaded, or a program still waiting for keys after the script is spent.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/console/headless_front_end.h"
#include "pc/console/key_script.h"
#include "pc/console/screen_dump.h"
#include "pc/console/terminal_front_end.h"
#include "pc/dos/dos.h"
#include "pc/dos/dos_names.h"
#include "pc/machine.h"

namespace fs = std::filesystem;

namespace {

struct Options {
  std::string drive, keys, screen, attrs, program;
  std::optional<double> timeout;
  bool headless = false;
  bool no_fpu = false;
  std::vector<std::string> args;
};

constexpr const char* kUsage =
    "usage: kvnrun [--drive DIR] [--keys TEXT] [--screen FILE] [--attrs FILE] [--headless] "
    "[--timeout SECONDS] [--no-fpu] PROGRAM [ARGS...]";

constexpr const char* kHelp =
    "Runs a DOS program (.EXE or .COM) on the virtual PC: in the terminal when\n"
    "standard input and output are one, else headless on virtual time.\n"
    "\n"
    "  --drive DIR        the host folder that is drive C: (default: PROGRAM's)\n"
    "  --keys TEXT        keys typed before any other, in dosbox-run's syntax\n"
    "  --screen FILE      write the final screen there instead of to stdout\n"
    "  --attrs FILE       write the final screen's attribute bytes there, in hex\n"
    "  --headless         no terminal: keys only from --keys, virtual time\n"
    "  --timeout SECONDS  stop the program after that long: headless in virtual\n"
    "                     time (default 60), in the terminal in host seconds\n"
    "                     (default none); 0: no limit\n"
    "  --no-fpu           a PC without a coprocessor: equipment bit 1 clear, the\n"
    "                     escape instructions do nothing\n"
    "  -h, --help         show this text\n"
    "\n"
    "Options are --name VALUE or --name=VALUE; what follows PROGRAM goes to it.\n"
    "Ctrl-\\ is Ctrl-Break. Exit status: the program's exit code; 124 time limit;\n"
    "130 Ctrl-Break; 2 bad arguments or a program that cannot be run.\n";

int fail(const std::string& message) {
  std::fprintf(stderr, "kvnrun: %s\n", message.c_str());
  return 2;
}

// Options as dosbox-run takes them: "--name VALUE" or "--name=VALUE", up to
// the program's name; everything after it belongs to the program.
bool parse_options(int argc, char** argv, Options& o, std::string& error) {
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a == "-h") a = "--help";
    if (a.rfind("--", 0) != 0 || a.size() == 2) break;
    std::string name = a, value;
    bool inline_value = false;
    if (auto eq = a.find('='); eq != std::string::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
      inline_value = true;
    }
    if (name == "--headless") {
      if (inline_value) return error = "--headless takes no value", false;
      o.headless = true;
      continue;
    }
    if (name == "--no-fpu") {
      if (inline_value) return error = "--no-fpu takes no value", false;
      o.no_fpu = true;
      continue;
    }
    if (name == "--help") {
      std::printf("%s\n\n%s", kUsage, kHelp);
      std::exit(0);
    }
    if (name != "--drive" && name != "--keys" && name != "--screen" && name != "--attrs" &&
        name != "--timeout")
      return error = "unknown option " + name + "\n" + kUsage, false;
    if (!inline_value) {
      if (i + 1 >= argc) return error = name + " needs a value", false;
      value = argv[++i];
    }
    if (name == "--drive") o.drive = value;
    if (name == "--keys") o.keys = value;
    if (name == "--screen") o.screen = value;
    if (name == "--attrs") o.attrs = value;
    if (name == "--timeout") {
      char* end = nullptr;
      errno = 0;
      double t = std::strtod(value.c_str(), &end);
      if (value.empty() || *end != '\0' || errno != 0 || !(t >= 0) || t > 1e9)
        return error = "--timeout needs a number of seconds, not '" + value + "'", false;
      o.timeout = t;
    }
  }
  if (i >= argc) return error = std::string("no program given\n") + kUsage, false;
  o.program = argv[i++];
  for (; i < argc; ++i) o.args.push_back(argv[i]);
  return true;
}

// A host path below the drive as a DOS name on C:; empty when a component
// is no 8.3 name (DOS could never open it).
std::string dos_name_of(const fs::path& below) {
  std::string dos = "C:";
  for (const fs::path& part : below) {
    kvn::FcbName fcb;
    if (!kvn::to_fcb_name(part.string(), false, fcb)) return "";
    dos.push_back('\\');
    dos.append(kvn::from_fcb_name(fcb));
  }
  return dos;
}

// A regular file of that name, or else of that name in another case (in
// the same folder); "" when there is none.
std::string host_file_ignoring_case(const fs::path& p) {
  std::error_code ec;
  if (fs::is_regular_file(p, ec)) return p.string();
  std::string want = kvn::dos_upper(p.filename().string());
  for (const auto& e : fs::directory_iterator(p.parent_path(), ec)) {
    if (kvn::dos_upper(e.path().filename().string()) == want && e.is_regular_file(ec))
      return e.path().string();
  }
  return "";
}

// The drive, and the DOS names PROGRAM may have on it, in the order tried:
// relative to DIR (as dosbox-run names it), then relative to the current
// folder, which must lie inside DIR. DOS itself then finds the file, without
// regard to case, as it finds any name on drive C:. A program whose host
// name is no 8.3 name (DOS could not name it) is read from its host path
// when that lies inside the drive, its last part matched without regard to
// case as well: `host_program`.
bool program_names(Options& o, std::vector<std::string>& names, std::string& host_program,
                   std::string& error) {
  std::error_code ec;
  fs::path prog = fs::path(o.program).lexically_normal();
  fs::path drive;
  std::vector<fs::path> below;
  if (o.drive.empty()) {
    fs::path full = fs::absolute(prog, ec).lexically_normal();
    drive = full.parent_path();
    below.push_back(full.filename());
    if (!fs::is_directory(drive, ec))
      return error = o.program + ": " + drive.string() + " is not a directory", false;
  } else {
    drive = fs::absolute(o.drive, ec);
    if (!fs::is_directory(drive, ec)) return error = o.drive + " is not a directory", false;
    if (prog.is_relative() && !prog.empty() && *prog.begin() != "..") below.push_back(prog);
    below.push_back(fs::absolute(prog, ec));
  }
  drive = fs::weakly_canonical(drive, ec);
  for (fs::path& b : below) {
    if (b.is_absolute()) {
      b = (fs::weakly_canonical(b.parent_path(), ec) / b.filename()).lexically_relative(drive);
      if (b.empty() || *b.begin() == "..") continue;
    }
    if (b.filename().empty()) continue;
    if (std::string dos = dos_name_of(b); !dos.empty()) {
      names.push_back(dos);
    } else if (host_program.empty()) {
      host_program = host_file_ignoring_case(drive / b);
    }
  }
  if (names.empty() && host_program.empty())
    return error = o.program + " is not a file inside " + drive.string(), false;
  o.drive = drive.string();
  return true;
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool write_file(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
  return bool(f);
}

// Script keys first, then the terminal's, for --keys in a terminal run.
class ScriptedTerminal : public kvn::FrontEnd {
 public:
  ScriptedTerminal(std::vector<kvn::KeyWord> keys, kvn::TerminalFrontEnd& term)
      : script_(std::move(keys)), term_(term) {}
  void service(kvn::KeySink& keys, const kvn::ScreenView& screen) override {
    if (script_.keys_left()) script_.service(keys, screen);
    term_.service(keys, screen);
  }
  bool wait_for_key(kvn::KeySink& keys, const kvn::ScreenView& screen) override {
    if (script_.keys_left() && script_.wait_for_key(keys, screen)) return true;
    return term_.wait_for_key(keys, screen);
  }
  void bell() override { term_.bell(); }
  void finish(const kvn::ScreenView& screen) override { term_.finish(screen); }
  bool headless() const override { return false; }

 private:
  kvn::HeadlessFrontEnd script_;
  kvn::TerminalFrontEnd& term_;
};

}  // namespace

int main(int argc, char** argv) {
  // A write beyond the host's file-size limit is a full disk to the program
  // (a short count), not a signal that ends kvnrun.
  std::signal(SIGXFSZ, SIG_IGN);
  Options o;
  std::string error;
  std::vector<std::string> names;
  std::string host_program;
  if (!parse_options(argc, argv, o, error)) return fail(error);
  kvn::KeyScript script = kvn::parse_key_script(o.keys);
  if (!script.ok()) return fail(script.error);
  if (!program_names(o, names, host_program, error)) return fail(error);

  bool terminal = !o.headless && isatty(STDOUT_FILENO) && isatty(STDIN_FILENO);
  kvn::MachineConfig config;
  config.drive_root = o.drive;
  config.printer_file = "PRINTER.TXT";
  config.coprocessor = !o.no_fpu;
  config.clock = terminal ? kvn::ClockMode::kHost : kvn::ClockMode::kVirtual;
  kvn::Machine machine(config);
  std::string why = "file not found", program_file = host_program;
  for (const std::string& name : names) {
    kvn::DosError e = kvn::DosError::kNone;
    why = machine.start_dos_program(name, o.args, &e);
    if (why.empty()) machine.dos().host_path(name, program_file);
    if (why.empty() || (e != kvn::DosError::kFileNotFound && e != kvn::DosError::kPathNotFound))
      break;
  }
  if (!why.empty() && names.empty()) why = machine.start_program(host_program, o.args);
  if (!why.empty()) return fail(o.program + ": " + why);
  // The screen files are written at the end: never over the program itself.
  for (const std::string* out : {&o.screen, &o.attrs}) {
    if (!out->empty() && same_file(*out, program_file))
      return fail(*out + " is the program itself; it would be replaced by the screen");
  }

  std::unique_ptr<kvn::TerminalFrontEnd> term;
  std::unique_ptr<kvn::FrontEnd> front;
  if (terminal) {
    term = kvn::TerminalFrontEnd::open(error);
    if (!term) return fail(error);
    front = std::make_unique<ScriptedTerminal>(script.keys, *term);
  } else {
    front = std::make_unique<kvn::HeadlessFrontEnd>(script.keys);
  }
  machine.set_front_end(front.get());

  kvn::RunLimits limits;
  // Headless runs count the limit in virtual time, so a run that reaches it
  // stops on the same instruction, with the same screen, every time.
  double timeout = o.timeout ? *o.timeout : (terminal ? 0.0 : 60.0);
  if (terminal) limits.timeout_seconds = timeout;
  else limits.virtual_seconds = timeout;
  kvn::RunEnd end = machine.run(limits);
  machine.set_front_end(nullptr);
  front.reset();
  if (term) term->close();

  kvn::ScreenView screen = machine.dump_screen();
  if (!o.screen.empty()) {
    if (!write_file(o.screen, kvn::screen_text(screen))) return fail("cannot write " + o.screen);
  } else {
    // In the terminal too: the program's screen went with the terminal's.
    std::string text = kvn::screen_text(screen);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
  if (!o.attrs.empty() && !write_file(o.attrs, kvn::screen_attrs_hex(screen)))
    return fail("cannot write " + o.attrs);

  switch (end) {
    case kvn::RunEnd::kExited:
      return machine.exit_code();
    case kvn::RunEnd::kTimeout:
      std::fprintf(stderr, "kvnrun: no end after %g s%s\n", timeout, terminal ? "" : " of virtual time");
      return 124;
    case kvn::RunEnd::kHung:
      std::fprintf(stderr, "kvnrun: the program halted with interrupts disabled\n");
      return 124;
    case kvn::RunEnd::kUserBreak:
      std::fprintf(stderr, "kvnrun: stopped by Ctrl-Break\n");
      return 130;
    case kvn::RunEnd::kKeysSpent:
      return fail("the program waits for a key and the key script is spent");
    case kvn::RunEnd::kStopped:
      break;
  }
  return fail(std::string("the run ended: ") + kvn::run_end_name(end));
}
