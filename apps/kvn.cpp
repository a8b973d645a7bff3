// kvn [FILE] [/M]: the environment in the terminal. Drive C: is the
// directory kvn was started in.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "debugger/environment_session.h"
#include "pc/console/terminal_front_end.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"

namespace {

// An argument that begins with "/" is a switch unless it is plainly a host
// path (one more "/" in it, or an existing file). Any other argument is a
// host path, which must lie inside the start directory (drive C:) and
// becomes the DOS name of the same file there. Names typed the DOS way
// (C:\X.BAS, WORK\X.BAS) pass unchanged.
bool is_switch(const std::string& arg) {
  std::error_code ec;
  return arg[0] == '/' && arg.find('/', 1) == std::string::npos &&
         !std::filesystem::exists(arg, ec);
}

bool dos_name_of(const std::string& arg, std::string& out) {
  out = arg;
  if (arg.empty() || is_switch(arg) || arg.find('\\') != std::string::npos ||
      (arg.size() >= 2 && arg[1] == ':'))
    return true;
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  fs::path p = fs::absolute(arg, ec).lexically_normal();
  std::string rel = p.lexically_relative(cwd).string();
  if (ec || rel.empty() || rel == "." || rel.rfind("..", 0) == 0) return false;
  for (char& c : rel)
    if (c == '/') c = '\\';
  out = rel;
  return true;
}

// The help file installed with kvn: beside the program (the build tree,
// or a folder it was copied to), else in the install's data folder.
std::vector<std::string> installed_help_files() {
  namespace fs = std::filesystem;
  std::vector<std::string> paths;
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    paths.push_back((exe.parent_path() / "kvn.hlp").string());
    paths.push_back((exe.parent_path().parent_path() / "share" / "korvane" / "kvn.hlp").string());
  }
#ifdef KVN_DATA_DIR
  paths.push_back(std::string(KVN_DATA_DIR) + "/kvn.hlp");
#endif
  return paths;
}

}  // namespace

int main(int argc, char** argv) {
  // A write beyond the host's file-size limit is a full disk (the write
  // fails and says so), not a signal that ends the program with the work.
  std::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string name;
    if (!dos_name_of(argv[i], name)) {
      std::fprintf(stderr, "kvn: %s is outside drive C: (the directory kvn was started in)\n", argv[i]);
      return 2;
    }
    args.push_back(name);
  }

  std::string error;
  auto front = kvn::TerminalFrontEnd::open(error);
  if (!front) {
    std::fprintf(stderr, "kvn: %s\n", error.c_str());
    return 2;
  }
  kvn::MachineConfig config;
  config.clock = kvn::ClockMode::kHost;
  // Printed listings and LPRINT output land here, as for kvnrun.
  config.printer_file = "PRINTER.TXT";
  kvn::Machine machine(config);
  machine.set_front_end(front.get());
  // KVN names the help file's directory as a DOS path (C:\HELP); it is
  // handed on to the environment's DOS process, where the viewer reads it.
  if (const char* help_dir = std::getenv("KVN"))
    machine.dos().set_environment({"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\", std::string("KVN=") + help_dir});
  machine.dos().create_host_process("KVN.EXE", args);

  int code = kvn::run_environment_session(machine, args, installed_help_files());
  front->finish(machine.screen());
  front->close();
  // The terminal is given back with the screen, so say it once more.
  if (code == 1) std::fprintf(stderr, "kvn: Not enough memory\n");
  if (code == 2) std::fprintf(stderr, "kvn: the terminal gave no more keys; left without saving\n");
  return code;
}
