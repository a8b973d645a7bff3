/*
 * Traces a line of ported text back to the classic line it came from. where() splits the text and
 * walks upward from the asked line until a line tells its origin, by a marker at its end or a
 * number at its start. The helpers return -1 for "no answer here", which keeps the walk going.
 */
#include "port/line_map.h"

#include <cctype>
#include <vector>

#include "port/program.h"
#include "port/statements.h"

namespace kvn::port {

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (c == '\n') {
      out.push_back(cur);
      cur.clear();
    } else if (c != '\r') {
      cur += c;
    }
  }
  // A final line end opens no further line: "A\n" counts as one.
  if (!cur.empty()) out.push_back(cur);
  return out;
}

bool ends_with_added(const std::string& s) {
  std::string m = kAddedMarker;
  return s.size() >= m.size() && s.compare(s.size() - m.size(), m.size(), m) == 0;
}

long from_marker(const std::string& s) {
  size_t at = s.rfind(kFromMarker);
  if (at == std::string::npos) return -1;
  // Only digits may stand between the last marker and the line's end; otherwise the marker counts
  // as ordinary text.
  std::string n = s.substr(at + std::string(kFromMarker).size());
  if (n.empty() || n.find_first_not_of("0123456789") != std::string::npos) return -1;
  return line_number_value(n);
}

long leading_number(const std::string& s) {
  size_t i = s.find_first_not_of(" \t");
  if (i == std::string::npos || !std::isdigit(static_cast<unsigned char>(s[i]))) return -1;
  size_t e = s.find_first_not_of("0123456789", i);
  return line_number_value(s.substr(i, e == std::string::npos ? std::string::npos : e - i));
}

}  // namespace

Origin where(const std::string& ported, long text_line) {
  auto lines = lines_of(ported);
  if (text_line < 1 || text_line > static_cast<long>(lines.size())) return {};
  // Walk up to the line that starts the statement group: a numbered classic
  // line, or a line the porter marked.
  for (long i = text_line - 1; i >= 0; --i) {
    const std::string& s = lines[static_cast<size_t>(i)];
    // The markers are asked before the leading number, so on a line that has both the marker
    // decides.
    if (ends_with_added(s)) return {Origin::Added, 0};
    if (long m = from_marker(s); m >= 0) return {Origin::Classic, m};
    if (long n = leading_number(s); n >= 0) return {Origin::Classic, n};
  }
  return {Origin::Added, 0};
}

}  // namespace kvn::port
