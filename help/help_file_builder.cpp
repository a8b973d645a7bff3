#include "help/help_file_builder.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace kvn {

namespace {

void put16(std::string& out, uint32_t v) {
  out.push_back(char(v & 0xFF));
  out.push_back(char((v >> 8) & 0xFF));
}

void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

}  // namespace

std::string build_help_file(const std::string& source, std::string& error) {
  constexpr size_t kMaxName = 40;  // the subject list's box must fit the screen
  std::vector<std::pair<std::string, uint32_t>> subjects;
  std::string out(4, '\0');
  bool in_page = false;
  size_t start = 0;
  int line_no = 0;
  while (start < source.size()) {
    size_t end = source.find('\n', start);
    if (end == std::string::npos) end = source.size();
    std::string line = source.substr(start, end - start);
    start = end + 1;
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("@ ", 0) == 0) {
      if (in_page) out += "*END*\r\n";
      std::string name = line.substr(2);
      if (name.empty() || name.size() > kMaxName) {
        error = "line " + std::to_string(line_no) + ": a subject name needs 1 to 40 characters";
        return std::string();
      }
      subjects.emplace_back(name, uint32_t(out.size()));
      in_page = true;
      continue;
    }
    if (!in_page) continue;
    if (line == "*END*") {
      error = "line " + std::to_string(line_no) + ": *END* would end the page early";
      return std::string();
    }
    out += line + "\r\n";
  }
  if (subjects.empty()) {
    error = "no subject";
    return std::string();
  }
  out += "*END*\r\n";
  size_t width = 0;
  for (auto& s : subjects) width = std::max(width, s.first.size() + 1);
  uint32_t index = uint32_t(out.size());
  out[0] = char(index & 0xFF);
  out[1] = char((index >> 8) & 0xFF);
  out[2] = char((index >> 16) & 0xFF);
  out[3] = char((index >> 24) & 0xFF);
  put16(out, uint32_t(subjects.size()));
  put16(out, uint32_t(width));
  for (auto& s : subjects) {
    std::string field = s.first;
    field.resize(width, '\0');
    out += field;
    put32(out, s.second);
  }
  return out;
}

}  // namespace kvn
