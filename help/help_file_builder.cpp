/*
 * Lays out a help file in one string: four bytes for the index offset, then the pages, then the
 * subject index. A subject line closes the page before it and records the current output size as
 * the new page's offset, so names and offsets are collected in the same pass that writes the
 * pages. The index position is known only after the last page, so the leading bytes are patched
 * then. A failure returns an empty string with the reason in `error`.
 */
#include "help/help_file_builder.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>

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

// The width of a line on the screen, tabs expanded as the viewer does.
size_t screen_width(const std::string& line) {
  size_t col = 0;
  // A tab goes to the next multiple of 8: from column 3 it adds 5, from column 8 a full 8.
  for (char c : line) col = c == '\t' ? col + 8 - col % 8 : col + 1;
  return col;
}

}  // namespace

std::string build_help_file(const std::vector<HelpSource>& sources, std::string& error, bool fit_screen) {
  std::vector<std::pair<std::string, uint32_t>> subjects;
  // Kept across all sources, so a name repeated in a second source is refused as well.
  std::set<std::string> names;
  std::string out(4, '\0');
  // Unlike in_source_page this outlives a source: its last page stays open until the next subject,
  // or the end of the build, writes the *END*.
  bool in_page = false;
  for (const HelpSource& src : sources) {
    const std::string& text = src.text;
    bool in_source_page = false;  // remarks open every source
    size_t start = 0;
    int line_no = 0;
    auto fail = [&](const std::string& why) {
      error = src.name + ":" + std::to_string(line_no) + ": " + why;
      return std::string();
    };
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      start = end + 1;
      ++line_no;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind("@ ", 0) == 0) {
        if (in_page) out += "*END*\r\n";
        std::string name = line.substr(2);
        if (name.empty() || name.size() > kHelpMaxName) return fail("a subject name needs 1 to 40 characters");
        if (!names.insert(name).second) return fail("subject " + name + " is named twice");
        subjects.emplace_back(name, uint32_t(out.size()));
        in_page = in_source_page = true;
        continue;
      }
      if (!in_source_page) continue;
      if (line == "*END*") return fail("*END* would end the page early");
      if (fit_screen && screen_width(line) > kHelpMaxColumns) return fail("the line is wider than the screen");
      out += line + "\r\n";
    }
  }
  if (subjects.empty()) {
    error = "no subject";
    return std::string();
  }
  out += "*END*\r\n";
  size_t width = 0;
  // One more than the longest name, so each padded field ends in a 0. A longest name of 9 gives
  // width 10 and records of 14 bytes; three subjects then need 4 + 42 = 46 bytes.
  for (auto& s : subjects) width = std::max(width, s.first.size() + 1);
  size_t index_size = 4 + subjects.size() * (width + 4);
  if (index_size > kHelpMaxIndex) {
    error = "the subject index needs " + std::to_string(index_size) + " bytes, more than kvn can load";
    return std::string();
  }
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

std::string build_help_file(const std::string& source, std::string& error, bool fit_screen) {
  return build_help_file(std::vector<HelpSource>{{"help", source}}, error, fit_screen);
}

}  // namespace kvn
