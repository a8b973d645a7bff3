#include "pc/dos/drive_map.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace kvn {

namespace {

constexpr size_t kMaxDepth = 32;  // DOS paths are at most 64 characters anyway
constexpr int kMaxLinks = 16;     // links followed for one name, as a loop guard

bool real_path(const std::string& p, std::string& out) {
  char buf[PATH_MAX];
  if (!::realpath(p.c_str(), buf)) return false;
  out = buf;
  return true;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

std::string last_name(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

bool stat_entry(const HostDirs& at, const std::string& name, struct stat& st) {
  return ::fstatat(at.back().get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Opens the directory `name` of the last directory in `at`, itself and not
// where a link would lead, and adds it to `at`.
bool step_into(HostDirs& at, const std::string& name) {
  int fd = ::openat(at.back().get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  at.push_back(HostDir{std::make_shared<HostFd>(fd), at.back().path + "/" + name});
  return at.size() <= kMaxDepth * 2;
}

}  // namespace

std::string DosPath::dir_text() const {
  std::string s;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) s += '\\';
    s += parts[i];
  }
  return s;
}

std::string DosPath::text() const {
  std::string s;
  s += char('A' + drive);
  s += ":\\";
  return s + dir_text();
}

std::string HostTarget::host_path() const {
  if (target_name.empty()) return target_dir.path;
  return target_dir.path + "/" + target_name;
}

bool DriveMap::map(uint8_t drive, const std::string& host_root) {
  if (drive >= kDrives) return false;
  std::string real;
  if (!real_path(host_root, real)) return false;
  int fd = ::open(real.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  roots_[drive] = real;
  // Links may name the root as it was given (through a linked folder, say).
  std::error_code ec;
  std::string given = std::filesystem::absolute(host_root, ec).lexically_normal().string();
  while (given.size() > 1 && given.back() == '/') given.pop_back();
  given_roots_[drive] = ec ? real : given;
  root_dirs_[drive] = HostDir{std::make_shared<HostFd>(fd), real};
  cwds_[drive].clear();
  return true;
}
bool DriveMap::mapped(uint8_t drive) const { return drive < kDrives && !roots_[drive].empty(); }

const std::string& DriveMap::root(uint8_t drive) const { return roots_[drive < kDrives ? drive : 0]; }

int DriveMap::root_fd(uint8_t drive) const {
  return drive < kDrives ? root_dirs_[drive].get() : -1;
}

bool DriveMap::set_current_drive(uint8_t drive) {
  if (!mapped(drive)) return false;
  current_ = drive;
  return true;
}

const std::vector<std::string>& DriveMap::cwd(uint8_t drive) const {
  return cwds_[drive < kDrives ? drive : 0];
}

void DriveMap::set_cwd(uint8_t drive, std::vector<std::string> parts) {
  if (drive < kDrives) cwds_[drive] = std::move(parts);
}

DosError DriveMap::parse(std::string_view text, bool allow_wildcards, DosPath& out) const {
  out = DosPath{};
  out.drive = current_;
  if (text.size() >= 2 && text[1] == ':') {
    char d = text[0];
    if (d >= 'a' && d <= 'z') d = char(d - 'a' + 'A');
    if (d < 'A' || d > 'Z') return DosError::kInvalidDrive;
    out.drive = uint8_t(d - 'A');
    text.remove_prefix(2);
  }
  if (!mapped(out.drive)) return DosError::kInvalidDrive;
  if (text.empty()) {
    out.parts = cwds_[out.drive];
    return DosError::kNone;
  }
  if (is_separator(text[0])) {
    text.remove_prefix(1);
  } else {
    out.parts = cwds_[out.drive];
  }
  // Split, then judge each piece; only the last may be a pattern.
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || is_separator(text[i])) {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  for (size_t i = 0; i < pieces.size(); ++i) {
    bool last = i + 1 == pieces.size();
    std::string_view p = pieces[i];
    DosError bad = last ? DosError::kFileNotFound : DosError::kPathNotFound;
    if (p.empty()) {
      if (last) break;  // trailing backslash names the directory itself
      return DosError::kPathNotFound;
    }
    if (p == ".") continue;
    if (p == "..") {
      if (!out.parts.empty()) out.parts.pop_back();
      continue;
    }
    for (unsigned char c : p)
      if (c >= 0x80) return bad;
    FcbName fcb;
    if (!to_fcb_name(p, allow_wildcards && last, fcb)) return bad;
    out.parts.push_back(from_fcb_name(fcb));
    if (out.parts.size() > kMaxDepth) return DosError::kPathNotFound;
  }
  return DosError::kNone;
}

// An absolute link target inside the root, made relative to it.
bool DriveMap::under_root(uint8_t drive, std::string& target) const {
  for (const std::string* root : {&roots_[drive], &given_roots_[drive]}) {
    if (*root == "/") {
      target.erase(0, 1);
      return true;
    }
    if (target.compare(0, root->size(), *root) != 0) continue;
    if (target.size() == root->size() || target[root->size()] == '/') {
      target.erase(0, root->size());
      return true;
    }
  }
  return false;
}

// `name` in the last directory of `at` is a link (`st` its own status):
// follows it, and the links its target passes through, the way the kernel
// would but one component at a time and never out of the root. On success
// `at` and `name` say where it leads and `st` is that entry's status.
bool DriveMap::follow(uint8_t drive, HostDirs& at, std::string& name, struct stat& st,
                      int& links) const {
  while (S_ISLNK(st.st_mode)) {
    if (++links > kMaxLinks) return false;
    char buf[PATH_MAX];
    ssize_t n = ::readlinkat(at.back().get(), name.c_str(), buf, sizeof buf);
    if (n <= 0 || size_t(n) >= sizeof buf) return false;
    std::string target(buf, size_t(n));
    if (target[0] == '/') {
      if (!under_root(drive, target)) return false;
      at.resize(1);
    }
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= target.size(); ++i) {
      if (i == target.size() || target[i] == '/') {
        parts.push_back(target.substr(start, i - start));
        start = i + 1;
      }
    }
    std::string last = ".";
    for (size_t i = 0; i < parts.size(); ++i) {
      const std::string& p = parts[i];
      bool final = i + 1 == parts.size();
      if (p.empty() || p == ".") continue;
      if (p == "..") {
        if (at.size() == 1) return false;  // above the root
        at.pop_back();
        continue;
      }
      if (final) {
        last = p;
        break;
      }
      struct stat ps;
      std::string dir = p;
      if (!stat_entry(at, dir, ps)) return false;
      if (S_ISLNK(ps.st_mode) && !follow(drive, at, dir, ps, links)) return false;
      if (!S_ISDIR(ps.st_mode) || !step_into(at, dir)) return false;
    }
    if (last == ".") {
      // The target is a directory already open: name it from its parent.
      // The root itself is not followed (it has no name in a parent).
      if (at.size() == 1) return false;
      last = last_name(at.back().path);
      at.pop_back();
    }
    name = last;
    if (!stat_entry(at, name, st)) return false;
  }
  return true;
}

// Whether `name` in the last directory of `at` is something programs see: a
// file or a directory, directly or through links that stay on the drive.
// Where it leads is left in `at` and `name`.
bool DriveMap::visible(uint8_t drive, HostDirs& at, std::string& name, struct stat& st) const {
  if (!stat_entry(at, name, st)) return false;
  int links = 0;
  if (S_ISLNK(st.st_mode) && !follow(drive, at, name, st, links)) return false;
  return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
}

namespace {

void fill_entry(const std::string& dos_name, const std::string& host_name, const struct stat& st,
                HostEntry& e) {
  e.dos_name = dos_name;
  e.host_name = host_name;
  e.is_dir = S_ISDIR(st.st_mode);
  e.read_only = (st.st_mode & 0222) == 0;
  e.size = e.is_dir ? 0 : uint64_t(st.st_size);
  e.mtime = st.st_mtime;
}

}  // namespace

bool DriveMap::lookup(uint8_t drive, const HostDirs& at, const std::string& dos_name, bool recheck,
                      HostTarget& out, HostDirs* where) const {
  out = HostTarget{};
  out.dir = out.target_dir = at.back();
  out.name = out.target_name = dos_name;
  const DirIndex::Names* names = index_.find(at.back().get(), dos_name, recheck);
  if (!names) return false;
  // Spellings that differ only in case: the first visible one, as list() keeps.
  for (const std::string& host : *names) {
    HostDirs led = at;
    std::string name = host;
    struct stat st;
    if (!visible(drive, led, name, st)) {
      // A missing entry is one the index has not caught up with; anything
      // else holds the name without being visible.
      struct stat own;
      if (stat_entry(at, host, own)) out.hidden = true;
      continue;
    }
    out.exists = true;
    out.hidden = false;
    out.name = host;
    out.target_dir = led.back();
    out.target_name = name;
    out.st = st;
    fill_entry(dos_name, host, st, out.entry);
    if (where) *where = std::move(led);
    return true;
  }
  return false;
}

DosError DriveMap::walk(uint8_t drive, const std::vector<std::string>& parts, HostDirs& at) const {
  if (!mapped(drive)) return DosError::kInvalidDrive;
  at.assign(1, root_dirs_[drive]);
  for (const std::string& p : parts) {
    HostTarget t;
    HostDirs led;
    // A missing directory is always an error, so a miss is worth a second look.
    if (!lookup(drive, at, p, true, t, &led) || !t.entry.is_dir) return DosError::kPathNotFound;
    at = std::move(led);
    if (!step_into(at, t.target_name)) return DosError::kPathNotFound;
  }
  return DosError::kNone;
}

DosError DriveMap::resolve_dir(uint8_t drive, const std::vector<std::string>& parts,
                               HostDirs& out) const {
  return walk(drive, parts, out);
}

DosError DriveMap::resolve(const DosPath& path, HostTarget& out, bool recheck) const {
  out = HostTarget{};
  HostDirs at;
  if (path.parts.empty()) {
    // The root itself.
    if (DosError e = walk(path.drive, {}, at); e != DosError::kNone) return e;
    out.dir = out.target_dir = at.back();
    out.exists = true;
    out.entry.is_dir = true;
    ::fstat(at.back().get(), &out.st);
    return DosError::kNone;
  }
  std::vector<std::string> dirs(path.parts.begin(), path.parts.end() - 1);
  if (DosError e = walk(path.drive, dirs, at); e != DosError::kNone) return e;
  lookup(path.drive, at, path.parts.back(), recheck, out);
  return DosError::kNone;
}

std::vector<HostEntry> DriveMap::list(uint8_t drive, const HostDirs& dirs) const {
  std::vector<HostEntry> out;
  const DirIndex::Table* table = index_.of(dirs.back().get());
  if (!table) return out;
  // The table is ordered by DOS name, so the list comes out sorted.
  for (const auto& [dos, names] : *table) {
    for (const std::string& host : names) {
      HostDirs led = dirs;
      std::string name = host;
      struct stat st;
      if (!visible(drive, led, name, st)) continue;
      HostEntry e;
      fill_entry(dos, host, st, e);
      out.push_back(std::move(e));
      break;
    }
  }
  return out;
}

}  // namespace kvn
