// Find first / find next. The search state lives in the DTA's reserved
// bytes, so any number of searches can be under way: byte 0 the drive,
// 1-11 the pattern, 12 the attributes, 13-14 the next entry, 15-16 the
// directory (an index into the directories searched so far).
#include <algorithm>

#include "pc/dos/dos.h"
#include "pc/dos/dos_internal.h"

namespace kvn {

namespace {

constexpr uint8_t kSearchMark = 0x80;

void put16(FindData& d, int at, uint16_t v) {
  d.bytes[size_t(at)] = uint8_t(v);
  d.bytes[size_t(at + 1)] = uint8_t(v >> 8);
}

uint16_t get16(const FindData& d, int at) {
  return uint16_t(d.bytes[size_t(at)] | d.bytes[size_t(at + 1)] << 8);
}

}  // namespace

uint16_t Dos::search_dir_id(const DosPath& dir) {
  for (size_t i = 0; i < search_dirs_.size(); ++i)
    if (search_dirs_[i].drive == dir.drive && search_dirs_[i].parts == dir.parts) return uint16_t(i);
  if (search_dirs_.size() >= 0xFFFF) {  // never in practice
    search_dirs_.clear();
    listing_.id = -1;
  }
  search_dirs_.push_back({dir.drive, dir.parts});
  return uint16_t(search_dirs_.size() - 1);
}

DosError Dos::find_first(std::string_view pattern, uint8_t attributes, FindData& dta) {
  flush_writes();  // sizes and times as the files have them
  DosPath p;
  DosError e = drives_.parse(pattern, true, p);
  if (e == DosError::kFileNotFound) return DosError::kNoMoreFiles;  // a name DOS cannot hold
  if (e != DosError::kNone) return e;
  if (p.parts.empty()) return DosError::kNoMoreFiles;
  FcbName fcb;
  to_fcb_name(p.parts.back(), true, fcb);
  DosPath dir = p;
  dir.parts.pop_back();
  HostDirs host;
  if (DosError r = drives_.resolve_dir(dir.drive, dir.parts, host); r != DosError::kNone)
    return r == DosError::kInvalidDrive ? r : DosError::kPathNotFound;
  dta.bytes.fill(0);
  dta.bytes[0] = uint8_t(kSearchMark | dir.drive);
  for (int i = 0; i < 11; ++i) dta.bytes[size_t(1 + i)] = uint8_t(fcb[size_t(i)]);
  dta.bytes[12] = attributes;
  put16(dta, 13, 0);
  put16(dta, 15, search_dir_id(dir));
  return find_from(dta);
}

DosError Dos::find_next(FindData& dta) {
  flush_writes();
  if (!(dta.bytes[0] & kSearchMark)) return DosError::kNoMoreFiles;
  return find_from(dta);
}

DosError Dos::find_from(FindData& dta) {
  uint16_t id = get16(dta, 15);
  if (id >= search_dirs_.size()) return DosError::kNoMoreFiles;
  // Only a volume-label search asks for the label; the drives have none.
  if (dta.bytes[12] == dos_attr::kVolume) return DosError::kNoMoreFiles;
  if (listing_.id == id && listing_.generation == fs_generation_ && get16(dta, 13) != 0)
    return match_from(dta, listing_.entries);
  const SearchDir& sd = search_dirs_[id];
  HostDirs host;
  if (drives_.resolve_dir(sd.drive, sd.parts, host) != DosError::kNone) return DosError::kNoMoreFiles;
  std::vector<HostEntry> entries;
  if (!sd.parts.empty()) {
    // Subdirectories list "." and ".." first, as DOS keeps them on disk.
    HostEntry dot;
    dot.is_dir = true;
    dot.dos_name = ".";
    entries.push_back(dot);
    dot.dos_name = "..";
    entries.push_back(dot);
  }
  for (HostEntry& e : drives_.list(sd.drive, host)) entries.push_back(std::move(e));
  listing_.id = id;
  listing_.generation = fs_generation_;
  listing_.entries = std::move(entries);
  return match_from(dta, listing_.entries);
}

DosError Dos::match_from(FindData& dta, const std::vector<HostEntry>& entries) {
  FcbName pattern;
  for (int i = 0; i < 11; ++i) pattern[size_t(i)] = char(dta.bytes[size_t(1 + i)]);
  uint8_t attrs = dta.bytes[12];
  // A search goes on after the name it found last, so that deleting or
  // adding files between calls (a program deleting what it finds) never
  // makes it skip one; "." and ".." are counted by position.
  size_t dots = !entries.empty() && entries[0].dos_name == "." ? 2 : 0;
  size_t start = get16(dta, 13);
  if (start > dots) {
    std::string last = dta.name();
    start = size_t(std::upper_bound(entries.begin() + long(dots), entries.end(), last,
                                    [](const std::string& n, const HostEntry& e) {
                                      return n < e.dos_name;
                                    }) - entries.begin());
  }
  for (size_t i = start; i < entries.size(); ++i) {
    const HostEntry& e = entries[i];
    if (e.is_dir && !(attrs & dos_attr::kDirectory)) continue;
    FcbName name;
    if (e.dos_name == "." || e.dos_name == "..") {
      name.fill(' ');
      for (size_t k = 0; k < e.dos_name.size(); ++k) name[k] = '.';
    } else {
      to_fcb_name(e.dos_name, false, name);
    }
    if (!fcb_match(pattern, name)) continue;
    put16(dta, 13, uint16_t(i + 1));
    uint8_t a = e.is_dir ? dos_attr::kDirectory : dos_attr::kArchive;
    if (e.read_only) a |= dos_attr::kReadOnly;
    dta.bytes[0x15] = a;
    uint16_t t = 0, d = 0;
    dos_stamp(e.mtime ? e.mtime : std::time(nullptr), t, d);
    put16(dta, 0x16, t);
    put16(dta, 0x18, d);
    uint32_t size = e.size > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(e.size);
    put16(dta, 0x1A, uint16_t(size));
    put16(dta, 0x1C, uint16_t(size >> 16));
    for (int k = 0x1E; k < 43; ++k) dta.bytes[size_t(k)] = 0;
    for (size_t k = 0; k < e.dos_name.size() && k < 12; ++k)
      dta.bytes[0x1E + k] = uint8_t(e.dos_name[k]);
    return DosError::kNone;
  }
  put16(dta, 13, uint16_t(entries.size()));
  return DosError::kNoMoreFiles;
}

}  // namespace kvn
