/*
 * Maps DOS names to the host names behind them, caching one table per directory keyed by device
 * and inode. A lookup goes through find to of, which compares the stored time stamps with a fresh
 * fstat and rereads the directory when they differ. The added and removed calls edit a cached
 * table in place, so the program's own changes need no reread.
 */
#include "pc/dos/dir_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "pc/dos/dos_names.h"

namespace kvn {

namespace {

// File systems stamp directories from a coarse clock (a few milliseconds,
// two seconds on some); a change within this much of the last read may
// carry the same stamp.
constexpr long kRacyNanoseconds = 2'000'000'000;

bool same_time(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

long long nanoseconds(const timespec& t) { return (long long)t.tv_sec * 1'000'000'000 + t.tv_nsec; }

timespec now() {
  timespec t{};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return t;
}

// Opening "." gives the copy its own read position; a dup would share the caller's offset and
// could start partway through the listing.
bool read_names(int dir_fd, DirIndex::Table& table) {
  // fdopendir takes the descriptor over, so give it a copy of its own.
  int copy = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) return false;
  DIR* d = ::fdopendir(copy);
  if (!d) {
    ::close(copy);
    return false;
  }
  table.clear();
  while (dirent* e = ::readdir(d)) {
    std::string dos = visible_host_name(e->d_name);
    if (!dos.empty()) table[dos].push_back(e->d_name);
  }
  ::closedir(d);
  // changed() finds names by binary search, so each list must stay sorted.
  for (auto& [dos, names] : table) std::sort(names.begin(), names.end());
  return true;
}

}  // namespace

// A directory stamped at 10.0 s and read at 11.5 s is racy, as 1.5 s is under the limit; read at
// 13 s, it is not.
bool DirIndex::racy(const Dir& d) {
  long long newest = std::max(nanoseconds(d.mtime), nanoseconds(d.ctime));
  return nanoseconds(d.read_at) - newest < kRacyNanoseconds;
}

// The returned table belongs to the cache: a later reread, eviction or forget may empty or destroy
// it.
const DirIndex::Table* DirIndex::of(int dir_fd, bool recheck) {
  struct stat st;
  if (::fstat(dir_fd, &st) != 0) return nullptr;
  Key key{st.st_dev, st.st_ino};
  auto it = dirs_.find(key);
  if (it != dirs_.end() && same_time(it->second.mtime, st.st_mtim) &&
      same_time(it->second.ctime, st.st_ctim) && !(recheck && racy(it->second)))
    return &it->second.table;
  if (it == dirs_.end()) {
    if (dirs_.size() >= kMaxDirs) dirs_.clear();
    it = dirs_.emplace(key, Dir{}).first;
  }
  Dir& d = it->second;
  d.read_at = now();
  if (!read_names(dir_fd, d.table)) {
    dirs_.erase(it);
    return nullptr;
  }
  // These stamps predate the read, so a change made during it shows up as a mismatch next time.
  d.mtime = st.st_mtim;
  d.ctime = st.st_ctim;
  return &d.table;
}

const DirIndex::Names* DirIndex::find(int dir_fd, const std::string& dos_name, bool recheck) {
  const Table* t = of(dir_fd);
  if (!t) return nullptr;
  auto it = t->find(dos_name);
  // Only a miss pays for the second look, and of() rereads then only if the stamps moved or are
  // racy.
  if (it == t->end() && recheck) {
    t = of(dir_fd, true);
    if (!t) return nullptr;
    it = t->find(dos_name);
  }
  return it == t->end() ? nullptr : &it->second;
}

// Call this after the host directory has changed, since the stamps taken here become the table's
// own.
void DirIndex::changed(int dir_fd, const std::string& host_name, bool add) {
  struct stat st;
  if (::fstat(dir_fd, &st) != 0) return;
  auto it = dirs_.find(Key{st.st_dev, st.st_ino});
  if (it == dirs_.end()) return;
  Dir& d = it->second;
  std::string dos = visible_host_name(host_name);
  if (!dos.empty()) {
    Names& names = d.table[dos];
    auto at = std::lower_bound(names.begin(), names.end(), host_name);
    bool there = at != names.end() && *at == host_name;
    if (add && !there) names.insert(at, host_name);
    if (!add && there) names.erase(at);
    // An empty list would make find() report a name that no longer exists.
    if (names.empty()) d.table.erase(dos);
  }
  d.mtime = st.st_mtim;
  d.ctime = st.st_ctim;
  d.read_at = now();
}

void DirIndex::added(int dir_fd, const std::string& host_name) { changed(dir_fd, host_name, true); }

void DirIndex::removed(int dir_fd, const std::string& host_name) { changed(dir_fd, host_name, false); }

void DirIndex::forget(int dir_fd) {
  struct stat st;
  if (::fstat(dir_fd, &st) == 0) dirs_.erase(Key{st.st_dev, st.st_ino});
}

}  // namespace kvn
