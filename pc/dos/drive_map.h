// Drives of the virtual PC as host directories. Every DOS path is resolved
// here, and this is the one place that keeps a program inside its drive:
// names are matched case-insensitively against the 8.3-visible entries of
// the host directory, ".." stops at the drive's root, and an entry that is
// not a file or a directory inside the root (a link leading out, a dangling
// link, a fifo, a device) does not exist for programs.
//
// A name is resolved from a descriptor of the drive's root, one component at
// a time, each directory opened with O_NOFOLLOW|O_DIRECTORY; links are read
// and followed by us, component by component, and never by the kernel. The
// host calls act on the descriptors found (the *at calls), so a host process
// that swaps a link or a directory meanwhile cannot make them act outside
// the drive. Files with more than one hard link are not written: such a
// link may share its data with a file outside the drive.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos/dir_index.h"
#include "pc/dos/dos_error.h"
#include "pc/dos/dos_names.h"
#include "pc/dos/host_fd.h"

namespace kvn {

// A drive (0 = A) and the directories from its root, upper case.
struct DosPath {
  uint8_t drive = 2;
  std::vector<std::string> parts;
  std::string text() const;  // "C:\DIR\FILE.TXT"
  std::string dir_text() const;  // "DIR\FILE.TXT" (no drive, no leading backslash)
};

struct HostEntry {
  std::string dos_name;   // upper-case 8.3
  std::string host_name;  // the directory entry's own host name
  bool is_dir = false;
  bool read_only = false;
  uint64_t size = 0;
  std::time_t mtime = 0;
};

// Directories from a drive's root (first) down to one of them, each opened
// from the one before without following links.
using HostDirs = std::vector<HostDir>;

// Where a resolved path leads on the host.
struct HostTarget {
  HostDir dir;          // the directory that holds the entry (or would)
  std::string name;     // the entry's host name there; for a new one the DOS name
  bool exists = false;  // a visible entry
  bool hidden = false;  // the name is held by a host entry programs cannot see
  HostEntry entry;      // valid when exists
  // Where the entry leads: the same as dir and name unless it is a link.
  HostDir target_dir;
  std::string target_name;
  struct stat st {};    // of what it leads to, when exists
  std::string host_path() const;  // for messages only
};

class DriveMap {
 public:
  static constexpr int kDrives = 26;

  // Makes `host_root` drive `drive` (0 = A). False when it is not a directory.
  bool map(uint8_t drive, const std::string& host_root);
  bool mapped(uint8_t drive) const;
  const std::string& root(uint8_t drive) const;  // real path of the root
  int root_fd(uint8_t drive) const;  // the root as opened when mapped; -1 unmapped

  uint8_t current_drive() const { return current_; }
  bool set_current_drive(uint8_t drive);
  // Current directory of a drive (no drive, no leading backslash).
  const std::vector<std::string>& cwd(uint8_t drive) const;
  void set_cwd(uint8_t drive, std::vector<std::string> parts);

  // Turns DOS text into a drive and components, relative names taken from
  // the current directory. The last component may hold wildcards when
  // `allow_wildcards`; an empty last component (trailing backslash) is kept
  // out of `parts`.
  DosError parse(std::string_view text, bool allow_wildcards, DosPath& out) const;

  // Finds the host location of a path. The directories on the way must
  // exist (else kPathNotFound); the last part may be missing (exists false).
  // `recheck` reads a recently changed directory again before saying that a
  // name is missing (for opens, where a miss is an error; creates leave it).
  DosError resolve(const DosPath& path, HostTarget& out, bool recheck = false) const;
  // Resolves a directory (every part must be an existing directory); `out`
  // holds the directories from the root to it.
  DosError resolve_dir(uint8_t drive, const std::vector<std::string>& parts, HostDirs& out) const;

  // Visible entries of a resolved directory, sorted by DOS name, duplicates
  // that differ only in case dropped.
  std::vector<HostEntry> list(uint8_t drive, const HostDirs& dirs) const;

  // ---- host calls on resolved targets ----------------------------------------
  // How a file is opened: as DOS open (access 0, 1, 2), as create (an
  // existing file is emptied, a missing one made), as create-new (only a
  // missing one is made), or for appending (the printer).
  enum class Open { kRead, kWrite, kReadWrite, kCreate, kCreateNew, kAppend };
  DosError open_file(const HostTarget& t, Open how, bool read_only_new, HostFd& out) const;
  DosError remove_file(const HostTarget& t) const;
  // Renames the entry of `from` to `new_name` in the directory of `to`,
  // never replacing a host entry, visible or not, unless `replace` (then the
  // visible file `to` names is replaced in one step).
  DosError rename(const HostTarget& from, const HostTarget& to, const std::string& new_name,
                  bool replace = false) const;
  DosError make_dir(const HostTarget& t) const;
  DosError remove_dir(const HostTarget& t) const;
  DosError set_read_only(const HostTarget& t, bool read_only) const;

 private:
  DosError walk(uint8_t drive, const std::vector<std::string>& parts, HostDirs& at) const;
  bool lookup(uint8_t drive, const HostDirs& at, const std::string& dos_name, bool recheck,
              HostTarget& out, HostDirs* where = nullptr) const;
  bool visible(uint8_t drive, HostDirs& at, std::string& name, struct stat& st) const;
  bool follow(uint8_t drive, HostDirs& at, std::string& name, struct stat& st, int& links) const;
  bool under_root(uint8_t drive, std::string& target) const;
  DosError open_existing(const HostTarget& t, int access, bool writes, HostFd& out) const;
  DosError open_new(const HostTarget& t, int access, bool read_only, HostFd& out) const;

  std::string roots_[kDrives];
  std::string given_roots_[kDrives];  // as named, before links were resolved
  HostDir root_dirs_[kDrives];
  std::vector<std::string> cwds_[kDrives];
  uint8_t current_ = 2;
  mutable DirIndex index_;
};

}  // namespace kvn
