// Builds the binary help file from its readable sources: "@ NAME" starts a
// subject, the lines after it up to the next "@ " line are its page, and
// lines before the first subject of a source are remarks. The build makes
// kvn.hlp from help/pages/*.txt and help/reference/*.txt this way.
#pragma once
#include <string>
#include <vector>

namespace kvn {

struct HelpSource {
  std::string name;  // for messages only
  std::string text;
};

// What kvn can hold: the subject list's box must fit the screen, the index
// is loaded whole into kvn's memory block (below 64 KB), and a page line
// wider than the screen would be cut.
constexpr size_t kHelpMaxName = 40;
constexpr size_t kHelpMaxIndex = 65535;
constexpr size_t kHelpMaxColumns = 80;

// The file's bytes; "" with `error` set ("NAME:LINE: why") when the sources
// cannot be laid out: no subject, a subject named twice, a page line that
// reads as the page end, a name too long, an index too large. With
// `fit_screen` a page line wider than the screen is refused too (the
// viewer copes with one, but the reader loses its end).
std::string build_help_file(const std::vector<HelpSource>& sources, std::string& error,
                            bool fit_screen = true);
std::string build_help_file(const std::string& source, std::string& error, bool fit_screen = false);

}  // namespace kvn
