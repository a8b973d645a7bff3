// The program text and the editor's three other line stores, kept as bytes
// in the virtual PC's memory so that the window stack and the compiler can
// borrow the free space above them.
//
// Each region is: 13 (start sentinel), lines each ended by 13, then one 0.
// Positions are 16-bit offsets from the start of the text area. Results: 1
// done, -1 refused (the listener has been told why).
#pragma once
#include <cstdint>
#include <string>

#include "pc/memory.h"

namespace kvn {

// Receives what the text buffer has to say; the environment puts it on the
// message line.
class TextListener {
 public:
  virtual ~TextListener() = default;
  // "Edit error: " followed by `what` ("Buffer full." and the like).
  virtual void edit_error(const char* what) = 0;
  // The program text's modified flag may have changed.
  virtual void modified_changed() {}
};

class TextBuffer {
 public:
  static constexpr int kRegions = 4;
  static constexpr int kMaxLine = 255;
  static constexpr uint32_t kMaxArea = 65520;
  static constexpr int kKeepFree = 50;

  explicit TextBuffer(Memory& mem) : mem_(mem) {}

  // Lays out the four empty regions at `area` (a linear address, paragraph
  // aligned by the caller) for an area of `bytes` bytes (cut to 65,520) and
  // makes region 1 current. Acquiring the DOS block is the environment's job.
  void attach(uint32_t area, uint32_t bytes);
  void set_listener(TextListener* l) { listener_ = l; }

  int text_goto_line(int n);
  int text_next_line();
  int text_prev_line();
  // Copies at most n characters and a 0; returns the line's full length.
  int text_read_line(char* buf, int n);
  std::string text_read_line();  // the whole current line
  int text_read_line_expanded(char* buf, int n);
  int text_insert_line(const char* chars, int len);
  int text_replace_line(const char* chars, int len);
  int text_delete_lines(int count);
  int text_delete_line();
  bool text_room(int n) const;
  void text_clear();
  void text_select(int region);
  int text_line_number() const { return cur().line; }
  int text_line_count() const { return cur().count; }
  bool text_at_end() const { return cur().line > cur().count; }
  uint16_t text_free_start() const { return uint16_t(reg_[3].end + 1); }
  uint16_t text_capacity_end() const { return uint16_t(capacity_); }
  void text_set_modified();
  void text_clear_modified();

  int current_region() const { return current_ + 1; }
  bool modified(int region) const { return reg_[region - 1].modified; }
  // Linear address of a text-area position (for the window stack and code).
  uint32_t linear(uint32_t pos) const { return area_ + pos; }
  uint32_t area() const { return area_; }

  // Text-wide flags read and cleared by the compiler and the run command.
  bool text_changed = true;
  bool code_invalid = false;
  int tab_width = 8;

  struct Region {
    bool modified = false;
    uint32_t current = 0, end = 0, start = 0;
    int line = 1, count = 0;
  };
  const Region& region(int r) const { return reg_[r - 1]; }

 private:
  Region& cur() { return reg_[current_]; }
  const Region& cur() const { return reg_[current_]; }
  uint8_t at(uint32_t pos) const { return mem_.read8(area_ + pos); }
  void put(uint32_t pos, uint8_t v) { mem_.write8(area_ + pos, v); }
  void move_bytes(uint32_t dst, uint32_t src, uint32_t n);
  int make_room(uint32_t n);
  void close_gap(uint32_t p, uint32_t n);
  void error(const char* what);

  Memory& mem_;
  TextListener* listener_ = nullptr;
  uint32_t area_ = 0;
  uint32_t capacity_ = 0;
  Region reg_[kRegions];
  int current_ = 0;
};

}  // namespace kvn
