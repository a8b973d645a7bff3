// The host names of a directory grouped by the DOS name they show as, so
// that finding a name costs one fstat of the directory instead of a pass
// over its entries (a directory of 20,000 files is read once, not once per
// open). An index is trusted while the directory's inode, modification and
// change times stay as they were when it was read; changes of our own are
// entered as they are made, so a program filling a directory does not read
// it again after every file.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kvn {

class DirIndex {
 public:
  using Names = std::vector<std::string>;  // host spellings of one DOS name, sorted
  using Table = std::map<std::string, Names>;

  // The index of the directory open as `dir_fd`, read again when it changed
  // (or, with `recheck`, when it changed so recently that a change in the
  // same clock tick could have gone unnoticed). Null when it cannot be read.
  const Table* of(int dir_fd, bool recheck = false);
  // The host spellings of `dos_name`, or null.
  const Names* find(int dir_fd, const std::string& dos_name, bool recheck = false);
  // After we added (or removed) the host entry `host_name` in the directory.
  void added(int dir_fd, const std::string& host_name);
  void removed(int dir_fd, const std::string& host_name);
  // Forget the directory: the next look reads it again.
  void forget(int dir_fd);

 private:
  using Key = std::pair<dev_t, ino_t>;
  struct Dir {
    timespec mtime{}, ctime{};
    timespec read_at{};  // host time the entries were read or last entered
    Table table;
  };
  void changed(int dir_fd, const std::string& host_name, bool add);
  static bool racy(const Dir& d);

  // Bounded: a program walking a large tree must not grow this without end.
  static constexpr size_t kMaxDirs = 64;
  std::map<Key, Dir> dirs_;
};

}  // namespace kvn
