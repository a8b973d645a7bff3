#include "pc/dos/drive_map.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace kvn {

namespace {

constexpr size_t kMaxDepth = 32;  // DOS paths are at most 64 characters anyway

bool real_path(const std::string& p, std::string& out) {
  char buf[PATH_MAX];
  if (!::realpath(p.c_str(), buf)) return false;
  out = buf;
  return true;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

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

bool DriveMap::map(uint8_t drive, const std::string& host_root) {
  if (drive >= kDrives) return false;
  std::string real;
  struct stat st;
  if (!real_path(host_root, real) || ::stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return false;
  roots_[drive] = real;
  cwds_[drive].clear();
  return true;
}

bool DriveMap::mapped(uint8_t drive) const { return drive < kDrives && !roots_[drive].empty(); }

const std::string& DriveMap::root(uint8_t drive) const { return roots_[drive < kDrives ? drive : 0]; }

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

bool DriveMap::inside(uint8_t drive, const std::string& host_path) const {
  std::string real;
  if (!real_path(host_path, real)) return false;
  const std::string& root = roots_[drive];
  if (real == root) return true;
  return real.size() > root.size() && real.compare(0, root.size(), root) == 0 &&
         real[root.size()] == '/';
}

bool DriveMap::make_entry(const std::string& host_dir, const char* host_name, uint8_t drive,
                          HostEntry& h) const {
  h = HostEntry{};
  h.dos_name = visible_host_name(host_name);
  if (h.dos_name.empty()) return false;
  h.host_path = host_dir + "/" + host_name;
  h.entry_path = h.host_path;
  struct stat st;
  if (::lstat(h.host_path.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) {
    // A link is as good as where it leads, and only if that is on the drive.
    std::string real;
    if (!real_path(h.host_path, real) || !inside(drive, real)) return false;
    if (::stat(real.c_str(), &st) != 0) return false;
    h.host_path = real;
  }
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return false;  // no fifos or devices
  h.is_dir = S_ISDIR(st.st_mode);
  h.read_only = (st.st_mode & 0222) == 0;
  h.size = h.is_dir ? 0 : uint64_t(st.st_size);
  h.mtime = st.st_mtime;
  return true;
}

std::vector<HostEntry> DriveMap::list(const std::string& host_dir, uint8_t drive) const {
  std::vector<HostEntry> out;
  DIR* d = ::opendir(host_dir.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    HostEntry h;
    if (make_entry(host_dir, e->d_name, drive, h)) out.push_back(std::move(h));
  }
  ::closedir(d);
  std::sort(out.begin(), out.end(), [](const HostEntry& a, const HostEntry& b) {
    return a.dos_name != b.dos_name ? a.dos_name < b.dos_name : a.entry_path < b.entry_path;
  });
  out.erase(std::unique(out.begin(), out.end(),
                        [](const HostEntry& a, const HostEntry& b) { return a.dos_name == b.dos_name; }),
            out.end());
  return out;
}

// Only the entries whose names match are examined, so that opening a file
// in a large directory costs one pass over the names and no more.
bool DriveMap::find_entry(const std::string& host_dir, uint8_t drive, const std::string& dos_name,
                          HostEntry& out) const {
  DIR* d = ::opendir(host_dir.c_str());
  if (!d) return false;
  bool found = false;
  while (dirent* e = ::readdir(d)) {
    if (std::strlen(e->d_name) != dos_name.size() || visible_host_name(e->d_name) != dos_name)
      continue;
    HostEntry h;
    if (!make_entry(host_dir, e->d_name, drive, h)) continue;
    // Names that differ only in case: the same one list() keeps.
    if (!found || h.entry_path < out.entry_path) out = std::move(h);
    found = true;
  }
  ::closedir(d);
  return found;
}

DosError DriveMap::resolve_dir(uint8_t drive, const std::vector<std::string>& parts,
                               std::string& host_dir) const {
  if (!mapped(drive)) return DosError::kInvalidDrive;
  host_dir = roots_[drive];
  for (const std::string& p : parts) {
    HostEntry e;
    if (!find_entry(host_dir, drive, p, e) || !e.is_dir) return DosError::kPathNotFound;
    host_dir = e.host_path;
  }
  return DosError::kNone;
}

DosError DriveMap::resolve(const DosPath& path, HostTarget& out) const {
  out = HostTarget{};
  if (path.parts.empty()) {
    // The root itself.
    if (!mapped(path.drive)) return DosError::kInvalidDrive;
    out.host_dir = out.host_path = roots_[path.drive];
    out.exists = true;
    out.entry.is_dir = true;
    out.entry.host_path = out.entry.entry_path = out.host_path;
    return DosError::kNone;
  }
  std::vector<std::string> dirs(path.parts.begin(), path.parts.end() - 1);
  DosError e = resolve_dir(path.drive, dirs, out.host_dir);
  if (e != DosError::kNone) return e;
  const std::string& last = path.parts.back();
  out.exists = find_entry(out.host_dir, path.drive, last, out.entry);
  out.host_path = out.exists ? out.entry.host_path : out.host_dir + "/" + last;
  return DosError::kNone;
}

}  // namespace kvn
