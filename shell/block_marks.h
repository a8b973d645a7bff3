// The marked block: whole lines first..last of the program text, 0 when
// unmarked; a first mark alone (last 0) waits for the second. Every command
// that adds or removes lines moves the marks with the lines they name.
#pragma once

namespace kvn {

struct BlockMarks {
  int first = 0, last = 0;

  bool contains(int n) const { return last && n >= first && n <= last; }
  // Loading and New keep the marks, but a mark past the new text's end
  // names lines that are not there: copying them would make up empty lines.
  void drop_past_end(int line_count) {
    if (first > line_count || last > line_count) first = last = 0;
  }
};

}  // namespace kvn
