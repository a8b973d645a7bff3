/*
 * Keeps four line stores packed back to back in one memory area, so that growing or shrinking one
 * slides all those after it. Edits and reads work at the current line of the selected region,
 * which the moving methods set by scanning for the 13 that ends a line. Inserting and replacing
 * open or close a gap there and then fill it. attach must come first, since it writes the marks
 * that the scans and shifts rely on.
 */
#include "editor/text_buffer.h"

#include <algorithm>

namespace kvn {

void TextBuffer::attach(uint32_t area, uint32_t bytes) {
  area_ = area;
  capacity_ = std::min(bytes, kMaxArea);
  // An empty region takes two bytes, so the regions start at 0, 2, 4 and 6, and the first free
  // position is 8.
  for (int r = 0; r < kRegions; ++r) {
    uint32_t s = uint32_t(r) * 2;
    put(s, 13);
    put(s + 1, 0);
    reg_[r] = Region{false, s + 1, s + 1, s, 1, 0};
  }
  current_ = 0;
}

void TextBuffer::error(const char* what) {
  if (listener_) listener_->edit_error(what);
}

void TextBuffer::move_bytes(uint32_t dst, uint32_t src, uint32_t n) {
  if (n == 0 || dst == src) return;
  uint8_t* base = mem_.data();
  uint32_t a = area_;
  // The area never wraps past 1 MiB: the DOS block lies in conventional memory.
  std::memmove(base + ((a + dst) & Memory::kMask), base + ((a + src) & Memory::kMask), n);
}

bool TextBuffer::text_room(int n) const {
  // Signed 64-bit arithmetic lets a small capacity go negative instead of wrapping to a huge
  // value. With capacity 1000 and n 10, the last region's end must lie below 940.
  return int64_t(capacity_) - n - kKeepFree > int64_t(reg_[3].end);
}

int TextBuffer::make_room(uint32_t n) {
  if (!text_room(int(n))) {
    error("Buffer full.");
    return -1;
  }
  Region& c = cur();
  uint32_t from = c.current;
  // The +1 carries the last region's closing 0 along. The current position stays at the start of
  // the gap, whose bytes are stale until the caller fills them.
  move_bytes(from + n, from, reg_[3].end + 1 - from);
  c.end += n;
  for (int r = current_ + 1; r < kRegions; ++r) {
    reg_[r].start += n;
    reg_[r].current += n;
    reg_[r].end += n;
  }
  return 1;
}

// Leaves the region's current position and line count alone; the caller must set them right.
void TextBuffer::close_gap(uint32_t p, uint32_t n) {
  if (n == 0) return;
  move_bytes(p, p + n, reg_[3].end + 1 - (p + n));
  cur().end -= n;
  for (int r = current_ + 1; r < kRegions; ++r) {
    reg_[r].start -= n;
    reg_[r].current -= n;
    reg_[r].end -= n;
  }
}

int TextBuffer::text_next_line() {
  if (text_at_end()) return 1;
  Region& c = cur();
  uint32_t p = c.current;
  while (p < c.end && at(p) != 13) ++p;
  uint32_t next = p + 1;
  if (p >= c.end || next > c.end) {
    error("Overflow.");
    return -1;
  }
  c.current = next;
  ++c.line;
  return 1;
}

int TextBuffer::text_prev_line() {
  Region& c = cur();
  if (c.line <= 1) return 1;
  uint32_t p = c.current;
  if (p == 0 || at(p - 1) != 13) {
    error("Missing mark.");
    return -1;
  }
  p -= 1;  // on the 13 that ends the previous line
  while (p > c.start && at(p - 1) != 13) --p;
  if (p < c.start + 1) {
    error("Underflow.");
    return -1;
  }
  c.current = p;
  --c.line;
  return 1;
}

int TextBuffer::text_goto_line(int n) {
  Region& c = cur();
  // count + 1 is the place behind the last line, where an insert appends.
  n = std::clamp(n, 1, c.count + 1);
  while (n < c.line)
    if (text_prev_line() < 0) return -1;
  while (n > c.line)
    if (text_next_line() < 0) return -1;
  return 1;
}

int TextBuffer::text_read_line(char* buf, int n) {
  const Region& c = cur();
  if (text_at_end()) {
    if (n >= 0) buf[0] = 0;
    return 0;
  }
  int len = 0;
  uint32_t p = c.current;
  while (p < c.end && at(p) != 13) {
    if (len < n) buf[len] = char(at(p));
    ++len;
    ++p;
  }
  // buf needs n + 1 bytes. A 12-character line read with n = 5 stores five characters, puts the 0
  // at buf[5] and returns 12.
  buf[std::min(len, n)] = 0;
  return len;
}

std::string TextBuffer::text_read_line() {
  std::string s;
  if (text_at_end()) return s;
  const Region& c = cur();
  for (uint32_t p = c.current; p < c.end && at(p) != 13; ++p) s.push_back(char(at(p)));
  return s;
}

int TextBuffer::text_read_line_expanded(char* buf, int n) {
  if (text_at_end()) {
    buf[0] = 0;
    return 0;
  }
  std::memset(buf, ' ', size_t(n));
  int col = 0;
  const Region& c = cur();
  for (uint32_t p = c.current; p < c.end && at(p) != 13 && col < n; ++p) {
    uint8_t ch = at(p);
    if (ch == 9) {
      // The skipped columns already hold spaces. With a tab width of 8, column 3 goes to 8 and
      // column 8 to 16.
      col = std::min(n, (col / tab_width + 1) * tab_width);
    } else {
      buf[col++] = char(ch);
    }
  }
  buf[n] = 0;
  return col;
}

// The new line goes before the current one and becomes current itself, as the position and line
// number stay put.
int TextBuffer::text_insert_line(const char* chars, int len) {
  if (make_room(uint32_t(len) + 1) < 0) return -1;
  Region& c = cur();
  for (int i = 0; i < len; ++i) put(c.current + uint32_t(i), uint8_t(chars[i]));
  put(c.current + uint32_t(len), 13);
  ++c.count;
  text_set_modified();
  text_changed = true;
  return 1;
}

int TextBuffer::text_replace_line(const char* chars, int len) {
  if (text_at_end()) return text_insert_line(chars, len);
  Region& c = cur();
  uint32_t here = c.current;
  int line = c.line;
  if (text_next_line() < 0) return -1;
  uint32_t next = c.current;
  // Stepping back matters because make_room opens its gap at the current position.
  if (text_prev_line() < 0) {
    c.current = here;
    c.line = line;
    return -1;
  }
  // Both lengths count the closing 13: replacing "ab" with "abcde" gives 3 and 6, so three bytes
  // are opened.
  uint32_t b = next - here, nc = uint32_t(len) + 1;
  if (b < nc) {
    if (make_room(nc - b) < 0) return -1;
  } else if (nc < b) {
    close_gap(here + nc, b - nc);
  }
  for (int i = 0; i < len; ++i) put(here + uint32_t(i), uint8_t(chars[i]));
  put(here + uint32_t(len), 13);
  text_set_modified();
  text_changed = true;
  return 1;
}

// Stops early at the end of the region and leaves the modified and changed flags to the caller.
int TextBuffer::text_delete_lines(int count) {
  Region& c = cur();
  uint32_t here = c.current;
  int line = c.line, k = 0;
  while (k < count && !text_at_end()) {
    if (text_next_line() < 0) {
      c.current = here;
      c.line = line;
      return -1;
    }
    ++k;
  }
  close_gap(here, c.current - here);
  c.current = here;
  c.line = line;
  // Lowered only now, because the end test in the loop compares against the old count.
  c.count -= k;
  return 1;
}

int TextBuffer::text_delete_line() {
  if (text_delete_lines(1) < 0) return -1;
  text_set_modified();
  text_changed = true;
  return 1;
}

void TextBuffer::text_clear() {
  Region& c = cur();
  // The start sentinel stays; the closing 0 moves down to just behind it.
  uint32_t body = c.start + 1;
  close_gap(body, c.end - body);
  c.current = c.end = body;
  c.line = 1;
  c.count = 0;
  c.modified = false;
  if (current_ == 0 && listener_) listener_->modified_changed();
}

void TextBuffer::text_select(int region) {
  if (region >= 1 && region <= kRegions) current_ = region - 1;
}

void TextBuffer::text_set_modified() {
  cur().modified = true;
  if (current_ == 0 && listener_) listener_->modified_changed();
}

void TextBuffer::text_clear_modified() {
  cur().modified = false;
  if (current_ != 2 && listener_) listener_->modified_changed();
}

}  // namespace kvn
