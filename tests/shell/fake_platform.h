// A small stand-in for the virtual PC for environment tests: video memory
// at B800h with the BIOS calls the environment makes, a key script, a flat
// in-memory drive with injectable write failures, and a DOS block allocator.
#pragma once
#include <algorithm>
#include <cctype>
#include <deque>
#include <functional>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "shell/platform.h"

namespace kvn::test {

// Answers the environment's BIOS and DOS calls from plain members, so a test can set up keys,
// files and failures beforehand and read the screen and drive afterwards. Screen calls write
// character and attribute pairs into mem_, while file calls work on the files map through handles
// kept in open_, returning 0 or a DOS error number. File names pass through upper() before they
// are looked up, so names that a test puts straight into files, read_only, unreadable or
// fail_rename_from must already be in that form. Successful changes to the drive end in changed(),
// which lets a test inspect the files between two steps of a command.
class FakePlatform : public Platform {
 public:
  // Bits 4 and 5 of the BIOS equipment word select the display; 0x20 means 80-column colour, so
  // seg() starts out at B800h.
  FakePlatform() { mem_.write16(0x410, 0x20); }

  Memory& memory() override { return mem_; }

  // Scripted keys answer the blocking read only; a key that should arrive
  // while the environment is busy (and polls) goes into `pressed`.
  int key_peek() override {
    // Polling is what moves the clock: a wait on ticks() that does not also poll the keyboard
    // would not end.
    ++ticks_;
    if (pressed.empty()) return -1;
    seen_pressed_ = true;
    return pressed.front();
  }
  int key_read() override {
    if (before_key) before_key();
    // A key in `pressed` is handed out only if a peek has seen it since the last read; otherwise
    // the script answers. The hook runs before this choice, so a key it adds to the script can
    // serve the same read.
    std::deque<int>& q = seen_pressed_ && !pressed.empty() ? pressed : keys;
    seen_pressed_ = false;
    if (q.empty()) return -1;
    int k = q.front();
    q.pop_front();
    return k;
  }

  int video_columns() override { return 80; }
  void video_select_page(int) override {}
  uint16_t equipment_word() override { return mem_.read16(0x410); }
  void video_set_cursor(int row, int col) override {
    cursor_row = row;
    cursor_col = col;
  }
  uint16_t seg() const { return (mem_.read16(0x410) & 0x30) == 0x30 ? 0xB000 : 0xB800; }
  // Writes from the cursor without moving it and stops at column 79 instead of wrapping. Row 1,
  // column 2 is cell 82, so its character goes to B8000h + 164 and its attribute to the byte
  // after.
  void video_write_char(uint8_t ch, uint8_t attr, int count) override {
    for (int i = 0; i < count; ++i) {
      int c = cursor_col + i;
      if (cursor_row > 24 || c > 79) return;
      uint32_t a = (uint32_t(seg()) << 4) + uint32_t(cursor_row * 80 + c) * 2;
      mem_.write8(a, ch);
      mem_.write8(a + 1, attr);
    }
  }
  // Positive n moves the window's rows up, negative n down, and 0 clears it, as does a distance of
  // at least its height. A window left empty by the clamping changes nothing.
  void video_scroll(int n, uint8_t attr, int top, int left, int bottom, int right) override {
    top = std::max(top, 0);
    left = std::max(left, 0);
    bottom = std::min(bottom, 24);
    right = std::min(right, 79);
    int h = bottom - top + 1;
    auto cell = [&](int r, int c) { return (uint32_t(seg()) << 4) + uint32_t(r * 80 + c) * 2; };
    auto blank = [&](int r) {
      for (int c = left; c <= right; ++c) mem_.write16(cell(r, c), uint16_t(attr << 8 | ' '));
    };
    if (n == 0 || n >= h || -n >= h) {
      for (int r = top; r <= bottom; ++r) blank(r);
    } else if (n > 0) {
      // Rows are copied from the top when moving up and from the bottom when moving down, so a row
      // is read before it is overwritten.
      for (int r = top; r <= bottom - n; ++r)
        for (int c = left; c <= right; ++c) mem_.write16(cell(r, c), mem_.read16(cell(r + n, c)));
      for (int r = bottom - n + 1; r <= bottom; ++r) blank(r);
    } else {
      int d = -n;
      for (int r = bottom; r >= top + d; --r)
        for (int c = left; c <= right; ++c) mem_.write16(cell(r, c), mem_.read16(cell(r - d, c)));
      for (int r = top; r < top + d; ++r) blank(r);
    }
  }

  uint32_t ticks() override { return ticks_; }
  void port_out(uint16_t port, uint8_t value) override { ports[port] = value; }
  uint8_t port_in(uint16_t port) override { return ports[port]; }

  // One block can be held at a time. A second request fails with error 8 and a largest size of 0
  // until dos_free() is called, whatever segment that is given.
  int dos_allocate(uint16_t paragraphs, uint16_t& segment, uint16_t& largest) override {
    if (allocated_ || paragraphs > free_paragraphs) {
      largest = allocated_ ? 0 : free_paragraphs;
      return 8;
    }
    allocated_ = true;
    segment = 0x1000;
    return 0;
  }
  int dos_free(uint16_t) override {
    allocated_ = false;
    return 0;
  }

  // Turns a path into a key of the files map by dropping the drive and one leading separator:
  // "c:\work\a.bas" becomes "WORK\A.BAS".
  static std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (s.size() > 2 && s[1] == ':') s = s.substr(2);
    if (!s.empty() && (s[0] == '\\' || s[0] == '/')) s = s.substr(1);
    return s;
  }
  int dos_open(const std::string& name, int mode, uint16_t& handle) override {
    auto it = files.find(upper(name));
    if (it == files.end()) return 2;
    if (unreadable.count(upper(name))) return 5;
    // The low mode bits are 0 for reading, so a read-only file still opens for reading and gives
    // error 5 for the other modes.
    if ((mode & 3) && read_only.count(upper(name))) return 5;
    handle = new_handle(upper(name));
    (void)mode;
    return 0;
  }
  int dos_create(const std::string& name, uint16_t& handle) override {
    std::string n = upper(name);
    if (read_only_dir || read_only.count(n)) return 5;
    files[n] = "";
    handle = new_handle(n);
    changed();
    return 0;
  }
  int dos_read(uint16_t handle, void* buf, uint16_t n, uint16_t& got) override {
    auto it = open_.find(handle);
    if (it == open_.end()) return 6;
    const std::string& data = files[it->second.name];
    size_t pos = it->second.pos;
    // The comparison comes before the subtraction because sizes are unsigned: a position beyond
    // the end of a file emptied meanwhile would otherwise wrap to a huge count.
    got = uint16_t(std::min<size_t>(n, data.size() > pos ? data.size() - pos : 0));
    std::memcpy(buf, data.data() + pos, got);
    it->second.pos += got;
    return 0;
  }
  int dos_write(uint16_t handle, const void* buf, uint16_t n, uint16_t& written) override {
    auto it = open_.find(handle);
    if (it == open_.end()) return 6;
    size_t room = disk_free;
    // A full disk shortens the write but still returns 0, as DOS does, so callers must compare
    // written with n. With 3 bytes free, a write of 10 stores 3. Data goes to the end of the file,
    // whatever the handle's read position.
    written = uint16_t(std::min<size_t>(n, room));
    files[it->second.name].append(static_cast<const char*>(buf), written);
    disk_free -= written;
    changed();
    return 0;
  }
  int dos_close(uint16_t handle) override { return open_.erase(handle) ? 0 : 6; }
  int dos_delete(const std::string& name) override {
    std::string n = upper(name);
    if (read_only.count(n) || read_only_dir) return files.count(n) ? 5 : 2;
    if (!files.erase(n)) return 2;
    changed();
    return 0;
  }
  // An existing target is refused with error 5; dos_replace() is the call that overwrites one.
  int dos_rename(const std::string& from, const std::string& to) override {
    std::string f = upper(from), t = upper(to);
    if (!files.count(f)) return 2;
    if (files.count(t)) return 5;
    if (read_only_dir || fail_rename_from == f) return 5;
    files[t] = files[f];
    files.erase(f);
    changed();
    return 0;
  }
  int dos_create_new(const std::string& name, uint16_t& handle) override {
    if (files.count(upper(name))) return 80;
    return dos_create(name, handle);
  }
  int dos_replace(const std::string& from, const std::string& to) override {
    std::string f = upper(from), t = upper(to);
    if (!files.count(f)) return 2;
    if (read_only_dir || fail_rename_from == f || read_only.count(t)) return 5;
    files[t] = files[f];
    files.erase(f);
    changed();
    return 0;
  }

  // Compares base name and extension separately, padding the shorter side with blanks. A star
  // accepts the rest of its part, and a question mark also matches padding, so "A?.BAS" finds
  // "A.BAS". A lone "*" has an empty extension and misses "TEST.BAS".
  static bool wild(const std::string& pat, const std::string& name) {
    auto split = [](const std::string& s, std::string& b, std::string& e) {
      size_t d = s.find('.');
      b = s.substr(0, d);
      e = d == std::string::npos ? "" : s.substr(d + 1);
    };
    auto part = [](const std::string& p, const std::string& n) {
      for (size_t i = 0; i < std::max(p.size(), n.size()); ++i) {
        char pc = i < p.size() ? p[i] : ' ', nc = i < n.size() ? n[i] : ' ';
        if (pc == '*') return true;
        if (pc != '?' && pc != nc) return false;
      }
      return true;
    };
    std::string pb, pe, nb, ne;
    split(pat, pb, pe);
    split(name, nb, ne);
    return part(pb, nb) && part(pe, ne);
  }
  int dos_find_first(const std::string& pattern, uint16_t, std::string& name) override {
    found_.clear();
    std::string p = upper(pattern);
    size_t sep = p.find_last_of("\\/");
    std::string dir = sep == std::string::npos ? "" : p.substr(0, sep + 1);
    std::string pat = p.substr(dir.size());
    for (auto& [n, d] : files) {
      if (n.compare(0, dir.size(), dir) != 0) continue;
      std::string rest = n.substr(dir.size());
      if (rest.find_first_of("\\/") == std::string::npos && wild(pat, rest)) found_.push_back(rest);
    }
    // DOS returns directory order, not sorted: reverse to prove the sort.
    std::reverse(found_.begin(), found_.end());
    // Directories exist only as prefixes of file names: a prefix that no file has gives error 3
    // (path not found), while a known one without a match gives 2.
    bool dir_known = dir.empty();
    for (auto& f : files) dir_known = dir_known || f.first.compare(0, dir.size(), dir) == 0;
    if (!dir_known) return 3;
    if (found_.empty()) return 2;
    return dos_find_next(name) == 0 ? 0 : 18;
  }
  // There is one result list, so a new dos_find_first() discards what is left of an earlier
  // search.
  int dos_find_next(std::string& name) override {
    if (found_.empty()) return 18;
    name = found_.front();
    found_.pop_front();
    return 0;
  }
  int dos_current_drive() override { return 2; }
  int dos_current_dir(std::string& dir) override {
    dir = cwd;
    return 0;
  }
  void dos_printer_out(uint8_t ch) override { printed.push_back(char(ch)); }

  // Special keys are stored as the BIOS returns them, scan code in the high byte and 0 in the low:
  // 256 + 0x41 becomes 0x4100. Values put straight into `pressed` skip this conversion and must
  // already have that form.
  void key(int k) { keys.push_back(k < 256 ? k : (k - 256) << 8); }

  std::string cwd = "WORK";
  std::deque<int> keys, pressed;
  std::map<std::string, std::string> files;
  std::set<std::string> read_only, unreadable;
  bool read_only_dir = false;
  std::string fail_rename_from;
  // Shrinks with each write and is not given back when a file is deleted or emptied.
  size_t disk_free = size_t(1) << 30;
  uint16_t free_paragraphs = 0x8000;
  std::string printed;
  // Called after every change to the drive: a test can look at the files
  // between the steps of a command.
  std::function<void()> on_change;
  // Called whenever the environment waits for a key: a test can look at
  // the screen as the user sees it then.
  std::function<void()> before_key;
  std::map<uint16_t, uint8_t> ports;
  int cursor_row = 0, cursor_col = 0;

 private:
  struct Open {
    std::string name;
    size_t pos = 0;
  };
  uint16_t new_handle(const std::string& n) {
    open_[next_] = Open{n, 0};
    return next_++;
  }
  void changed() {
    if (on_change) on_change();
  }
  Memory mem_;
  uint32_t ticks_ = 0;
  bool allocated_ = false;
  bool seen_pressed_ = false;
  std::map<uint16_t, Open> open_;
  // DOS gives handles 0 to 4 to its standard devices, so files start at 5. Closed numbers are not
  // reused, so a stale handle gets error 6.
  uint16_t next_ = 5;
  std::deque<std::string> found_;
};

}  // namespace kvn::test
