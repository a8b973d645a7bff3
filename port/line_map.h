// The way back from a line of a ported program (as a run-time error names
// it, counted from 1) to the classic line it came from.
#pragma once
#include <string>

namespace kvn::port {

struct Origin {
  enum Kind { Classic, Added, NoSuchLine } kind = NoSuchLine;
  long line = 0;  // the classic line number for Classic
};

Origin where(const std::string& ported, long text_line);

}  // namespace kvn::port
