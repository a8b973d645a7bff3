// Drives of the virtual PC as host directories. Every DOS path is resolved
// here, and this is the one place that keeps a program inside its drive:
// names are matched case-insensitively against the 8.3-visible entries of
// the host directory, ".." stops at the drive's root, and an entry whose real
// location (symbolic links followed) lies outside the root does not exist.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos/dos_error.h"
#include "pc/dos/dos_names.h"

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
  std::string host_path;  // absolute host path (where a link leads)
  std::string entry_path;  // the directory entry itself (a link stays a link)
  bool is_dir = false;
  bool read_only = false;
  uint64_t size = 0;
  std::time_t mtime = 0;
};

// Where a resolved path leads on the host.
struct HostTarget {
  std::string host_path;  // the entry, or where it would be created
  std::string host_dir;   // the directory that holds it
  bool exists = false;
  HostEntry entry;        // valid when exists
};

class DriveMap {
 public:
  static constexpr int kDrives = 26;

  // Makes `host_root` drive `drive` (0 = A). False when it is not a directory.
  bool map(uint8_t drive, const std::string& host_root);
  bool mapped(uint8_t drive) const;
  const std::string& root(uint8_t drive) const;  // real path of the root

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
  DosError resolve(const DosPath& path, HostTarget& out) const;
  // Resolves a directory (every part must be an existing directory).
  DosError resolve_dir(uint8_t drive, const std::vector<std::string>& parts,
                       std::string& host_dir) const;

  // Visible entries of a host directory, sorted by DOS name, duplicates that
  // differ only in case dropped.
  std::vector<HostEntry> list(const std::string& host_dir, uint8_t drive) const;

 private:
  bool inside(uint8_t drive, const std::string& host_path) const;
  bool make_entry(const std::string& host_dir, const char* host_name, uint8_t drive,
                  HostEntry& out) const;
  bool find_entry(const std::string& host_dir, uint8_t drive, const std::string& dos_name,
                  HostEntry& out) const;

  std::string roots_[kDrives];
  std::vector<std::string> cwds_[kDrives];
  uint8_t current_ = 2;
};

}  // namespace kvn
