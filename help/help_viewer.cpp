/*
 * Finds the help file, loads its subject index into the environment's memory and runs the
 * full-screen viewer. The steps depend on each other: help_open leaves the file open after a Y,
 * help_load_index checks and sorts the index, and only then does view() show pages. Subjects are
 * looked up in that memory while page text is read from file_, so the file has to stay open as
 * long as loaded_ is true. help_view and help_topic share the key loop in view(), and history_
 * with current_ records the pages it has shown.
 */
#include "help/help_viewer.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace kvn {

namespace {

const char kHelpName[] = "kvn.hlp";

std::string expand_tabs(const std::string& line) {
  std::string out;
  for (char c : line) {
    if (c == '\t') {
      // The output's size is the current column, so with 3 characters written a tab adds 5 blanks.
      out.append(8 - out.size() % 8, ' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

uint32_t le32(const uint8_t* b) {
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

}  // namespace

HelpViewer::HelpViewer(Environment& env, EnvLookup env_var)
    : env_(env), env_var_(std::move(env_var)), file_(env.pc) {}

void HelpViewer::install() {
  // The hooks capture this object, so it must stay alive as long as the environment can call them.
  env_.hooks.help_open = [this](Environment&) { return help_open(); };
  env_.hooks.help_load_index = [this](Environment&, uint32_t p) { return help_load_index(p); };
  env_.hooks.help_view = [this](Environment&) { help_view(); };
  env_.hooks.help_topic = [this](Environment&, const std::string& line, int index) { help_topic(line, index); };
}

bool HelpViewer::open_file() {
  if (file_.open(kHelpName)) return true;
  std::string dir = env_var_ ? env_var_("KVN") : std::string();
  if (!dir.empty()) {
    // A directory given with its trailing backslash ("C:\") would otherwise
    // name "C:\\kvn.hlp", which DOS does not open.
    if (dir.back() != '\\') dir += '\\';
    if (file_.open(dir + kHelpName)) return true;
  }
  for (const std::string& path : installed_)
    if (file_.open_host(path)) return true;
  return false;
}

// Returns 0 when no file is found, 1 for Y and 2 for N. Only 1 leaves the file open, which
// help_load_index relies on.
int HelpViewer::help_open() {
  if (!open_file()) return 0;
  Screen& s = env_.screen;
  s.put_string("Load help file? (Y/N)");
  for (;;) {
    int k = env_.getkey();
    if (k >= 'a' && k <= 'z') k -= 'a' - 'A';
    if (k != 'Y' && k != 'N') continue;
    s.put_string(std::string(1, char(k)));
    if (k == 'Y') return 1;
    file_.close();
    return 2;
  }
}

void HelpViewer::drop_file() {
  file_.close();
  loaded_ = false;
}

// Copies the index to address p and returns the first address after it. Every failure returns p
// itself, so no memory counts as taken, and a failure after the file was open also closes it.
uint32_t HelpViewer::help_load_index(uint32_t p) {
  loaded_ = false;
  if (!file_.is_open()) return p;
  uint8_t head[4];
  uint32_t got = file_.read(head, 4);
  uint32_t len = file_.length();
  uint32_t at = le32(head);
  // A damaged file is treated as no help file at all: an index that lies
  // outside the file, is too large to load, or promises more records than
  // it holds would put garbage (or nothing) in the subject list.
  if (got < 4 || len < kMinFileSize || at < 4 || at >= len || len - at > kMaxIndexSize ||
      len - at < 4 || len - at > env_.block_bytes) {
    drop_file();
    return p;
  }
  uint32_t size = len - at;
  // length() has put the stream back at offset 4, just after the header, so the index must be
  // sought before it is copied.
  file_.seek(at);
  Memory& mem = env_.mem;
  uint8_t chunk[HelpStream::kBufferSize];
  for (uint32_t done = 0; done < size;) {
    uint32_t n = file_.read(chunk, std::min<uint32_t>(sizeof chunk, size - done));
    if (n == 0) {
      drop_file();
      return p;
    }
    for (uint32_t i = 0; i < n; ++i) mem.write8(p + done + i, chunk[i]);
    done += n;
  }
  // The index opens with the number of records and the width of a name field. Each record is the
  // name field followed by a 4-byte page offset, hence the w + 4 used throughout.
  int n = mem.read16(p), w = mem.read16(p + 2);
  if (w == 0 || 4 + uint32_t(n) * uint32_t(w + 4) > size) {
    drop_file();
    return p;
  }
  std::vector<std::vector<uint8_t>> records(size_t(n), std::vector<uint8_t>(size_t(w + 4)));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < w + 4; ++j) records[size_t(i)][size_t(j)] = mem.read8(p + 4 + uint32_t(i * (w + 4) + j));
  // Compares names up to their first 0, so bytes behind it do not affect the order and a name
  // sorts before a longer one that begins with it. Equal names keep their file order through the
  // stable sort.
  auto name_less = [w](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    for (int j = 0; j < w; ++j) {
      if (a[size_t(j)] != b[size_t(j)]) return a[size_t(j)] < b[size_t(j)];
      if (!a[size_t(j)]) return false;
    }
    return false;
  };
  std::stable_sort(records.begin(), records.end(), name_less);
  for (int i = 0; i < n; ++i) {
    // The picker reads a name up to its 0; a field without one would run
    // into the page offset behind it.
    records[size_t(i)][size_t(w - 1)] = 0;
    for (int j = 0; j < w + 4; ++j) mem.write8(p + 4 + uint32_t(i * (w + 4) + j), records[size_t(i)][size_t(j)]);
  }
  // Set only after the sorted records are back in memory, so find_subject and subject_list work on
  // a complete index.
  index_ = p;
  count_ = n;
  width_ = w;
  loaded_ = true;
  return p + size;
}

// Returns false only when the file ends before the first byte of a line. A last line without a
// line end is still delivered.
bool HelpViewer::read_line(std::string& out) {
  out.clear();
  int c = file_.get();
  if (c < 0) return false;
  for (;;) {
    if (c == '\r' || c == '\n') {
      // CR LF is one line end; a lone CR or LF is one too.
      if (c == '\r') {
        int d = file_.get();
        // The byte just read is still in the stream's buffer, so stepping back by one does not
        // reopen the file.
        if (d >= 0 && d != '\n') file_.seek(file_.position() - 1);
      }
      return true;
    }
    out.push_back(char(c));
    if (int(out.size()) == kMaxLineChars) {
      // The rest of a long line follows as a line of its own; a line end
      // right at the cut belongs to this line, not to an empty one after it.
      int d = file_.get();
      if (d == '\r' || d == '\n') {
        // Handing the line end to the top of the loop lets a CR LF there be consumed whole. 84
        // characters and a line end make one line; 85 characters make a line of 84 and a line of
        // 1.
        c = d;
        continue;
      }
      if (d >= 0) file_.seek(file_.position() - 1);
      return true;
    }
    c = file_.get();
    if (c < 0) return true;
  }
}

// Prints the page at `offset` below the key line in row 0, up to its *END* line or the end of the
// file. With `more` false it stops after one screenful without asking.
void HelpViewer::show_page(uint32_t offset, bool more) {
  Screen& s = env_.screen;
  file_.seek(offset);
  s.set_colour(7, 0);
  s.scroll_rect(1, 0, s.last_row(), s.last_col(), 0);
  s.win_top = 1;
  s.set_cursor(1, 0);
  int shown = 0;
  std::string line;
  while (read_line(line) && line != "*END*") {
    // Lines wider than the screen are cut at its edge.
    s.put_string(expand_tabs(line));
    s.newline();
    if (++shown < kPageLines) continue;
    if (!more) break;
    int row = s.row();
    s.set_colour(15, 0);
    s.put_string("--More--");
    s.set_colour(7, 0);
    int k = env_.getkey();
    // Wipes the prompt and goes back to its row, so the next page line takes its place.
    s.scroll_rect(row, 0, row, s.last_col(), 0);
    s.set_cursor(row, 0);
    if (k == 27) break;
    // A space leaves the count at 22, so one more line brings the prompt back; another key allows
    // a full 23 lines.
    shown = k == ' ' ? kPageLines - 1 : 0;
  }
  s.win_top = 0;
}

void HelpViewer::key_line() {
  Screen& s = env_.screen;
  s.set_colour(0, 7);
  s.scroll_rect(0, 0, 0, s.last_col(), 0);
  s.set_cursor(0, 5);
  s.put_string("F1:Edit   F2:New Subject   F3:Previous help screen  F4:Next help screen");
  s.set_colour(7, 0);
  s.hide_cursor();
}

void HelpViewer::help_view() { view(Start::kHistory, 0); }

namespace {

// Keywords are letters and digits with a type sign ("LEFT$") or the
// metacommand sign ("$INCLUDE").
bool keyword_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '$';
}

// The word that holds `index`, or ends just before it; from and to are
// its bounds, empty when there is none.
void word_at(const std::string& line, int index, int& from, int& to) {
  int n = int(line.size());
  int i = std::clamp(index, 0, n);
  // With the index on the blank after PRINT in "PRINT USING", i moves from 5 to 4 and the word
  // found is 0 to 5.
  if ((i == n || !keyword_char(line[size_t(i)])) && i > 0 && keyword_char(line[size_t(i - 1)])) --i;
  from = to = i;
  if (i >= n || !keyword_char(line[size_t(i)])) return;
  while (from > 0 && keyword_char(line[size_t(from - 1)])) --from;
  while (to < n && keyword_char(line[size_t(to)])) ++to;
}

}  // namespace

// The 64-bit result keeps -1 apart from every 32-bit page offset.
int64_t HelpViewer::find_subject(const std::string& name) const {
  if (!loaded_ || name.empty()) return -1;
  const Memory& mem = env_.mem;
  for (int i = 0; i < count_; ++i) {
    // The 4 skips the count and width words. With width 10, record 2 starts 4 + 2 * 14 = 32 bytes
    // into the index.
    uint32_t rec = index_ + 4 + uint32_t(i) * uint32_t(width_ + 4);
    size_t j = 0;
    for (; j < name.size() && int(j) < width_; ++j) {
      int a = mem.read8(rec + uint32_t(j)), b = uint8_t(name[j]);
      if (std::toupper(a) != std::toupper(b)) break;
    }
    // The field must end where the name does, otherwise PRINT would match a subject called PRINT
    // USING.
    if (j == name.size() && (int(j) == width_ || mem.read8(rec + uint32_t(j)) == 0))
      return int64_t(uint32_t(mem.read16(rec + uint32_t(width_))) |
                     uint32_t(mem.read16(rec + uint32_t(width_) + 2)) << 16);
  }
  return -1;
}

void HelpViewer::help_topic(const std::string& line, int index) {
  int from, to;
  word_at(line, index, from, to);
  std::string word = line.substr(size_t(from), size_t(to - from));
  // The neighbouring words, for the subjects of two keywords.
  int p = from - 1, n = to;
  while (p >= 0 && !keyword_char(line[size_t(p)])) --p;
  while (n < int(line.size()) && !keyword_char(line[size_t(n)])) ++n;
  // Bounds left at 0 give an empty neighbour when there is no word on that side.
  int pf = 0, pt = 0, nf = 0, nt = 0;
  if (p >= 0) word_at(line, p, pf, pt);
  if (n < int(line.size())) word_at(line, n, nf, nt);
  std::string before = line.substr(size_t(pf), size_t(pt - pf));
  std::string after = line.substr(size_t(nf), size_t(nt - nf));
  // Two-word names go first, since the single word would otherwise win. On ERROR in "ON ERROR
  // GOTO" the order is "ERROR GOTO", "ON ERROR", "ERROR".
  for (const std::string& name : {word + " " + after, before + " " + word, word}) {
    if (word.empty()) break;
    int64_t at = find_subject(name);
    if (at >= 0) {
      view(Start::kPage, uint32_t(at));
      return;
    }
  }
  view(Start::kList, 0);
}

void HelpViewer::view(Start start, uint32_t offset) {
  Screen& s = env_.screen;
  // Taken before the window opens, so that the editor's cursor can be put back on each way out
  // that touches the screen.
  int row = s.row(), col = s.col();
  if (!loaded_) {
    env_.help_not_available();
    return;
  }
  // Each opening starts from the newest history entry, or from -1 when there is none.
  current_ = history_count_ - 1;
  if (!s.openwin_full()) {
    env_.messages.message_inverse(" Not enough memory to display HELP ");
    s.set_cursor(row, col);
    return;
  }
  s.set_colour(7, 0);
  s.scroll_rect(0, 0, s.last_row(), s.last_col(), 0);
  key_line();
  if (start == Start::kPage) {
    show_page(offset, true);
    add_history(offset);
  } else {
    if (history_count_ == 0) env_.menus.editor_keys_page(false);
    else show_page(history_[current_], false);
    if (start == Start::kList) {
      subject_list();
      key_line();
    }
  }
  s.hide_cursor();
  for (;;) {
    int k = env_.next_command();
    switch (k) {
      case KEY_F2:
        subject_list();
        key_line();
        break;
      case KEY_F3:
        if (current_ > 0) {
          --current_;
          show_page(history_[current_], true);
        } else if (current_ == 0) {
          // Position -1 stands for the editor keys page in front of the oldest entry; F4 from
          // there shows entry 0.
          current_ = -1;
          s.set_colour(7, 0);
          s.scroll_rect(1, 0, s.last_row(), s.last_col(), 0);
          env_.menus.editor_keys_page(false);
        }
        break;
      case KEY_F4:
        if (current_ < history_count_ - 1) {
          ++current_;
          show_page(history_[current_], true);
        }
        break;
      case CMD_HELP:
      case CMD_ESCAPE:
      case CMD_EXIT:
        s.closewin(true);
        s.set_cursor(row, col);
        return;
      default: break;
    }
    s.hide_cursor();
  }
}

void HelpViewer::subject_list() {
  Screen& s = env_.screen;
  s.set_colour(0, 7);
  s.scroll_rect(0, 0, 0, s.last_col(), 0);
  s.set_cursor(0, 5);
  s.put_string(std::string("Esc:Exit  Enter:View subject  ") + char(24) + char(25) + ":Select subject");
  s.hide_cursor();
  s.set_colour(7, 0);
  int pick = 0;
  // The picker gets the records in place, w + 4 bytes apart and without the 4-byte index header.
  // Any result but 1 leaves the page and the history as they were.
  if (env_.prompts.list_picker(index_ + 4, count_, width_ + 4, pick, 6, 25, 20, 0, 0, width_, "", "") != 1)
    return;
  uint32_t rec = index_ + 4 + uint32_t(pick) * uint32_t(width_ + 4) + uint32_t(width_);
  Memory& mem = env_.mem;
  uint32_t offset = uint32_t(mem.read16(rec)) | uint32_t(mem.read16(rec + 2)) << 16;
  show_page(offset, true);
  add_history(offset);
}

// New pages are appended after the newest entry, even when F3 has moved current_ back.
void HelpViewer::add_history(uint32_t offset) {
  // The array has one slot more than kMaxHistory, so a tenth entry fits at index 9 before the
  // shift drops the oldest.
  history_[history_count_++] = offset;
  if (history_count_ > kMaxHistory) {
    std::memmove(history_, history_ + 1, sizeof(uint32_t) * kMaxHistory);
    history_count_ = kMaxHistory;
  }
  current_ = history_count_ - 1;
}

std::string dos_environment_value(const Memory& mem, uint16_t env_seg, const std::string& name) {
  // A segment counts 16-byte units: 0x1234 becomes address 0x12340.
  uint32_t base = uint32_t(env_seg) << 4;
  std::string entry;
  // An environment block is at most 32 KB; a block without its closing
  // empty string ends there.
  for (uint32_t i = 0; i < 0x8000; ++i) {
    uint8_t c = mem.read8(base + i);
    if (c) {
      entry.push_back(char(c));
      continue;
    }
    if (entry.empty()) break;
    // Requiring the '=' right after the name keeps KVN from matching an entry such as KVNDIR=C:\.
    // The comparison is case-sensitive.
    if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=')
      return entry.substr(name.size() + 1);
    entry.clear();
  }
  return std::string();
}

}  // namespace kvn
