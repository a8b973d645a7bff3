// Builds the binary help file from its readable source: "@ NAME" starts a
// subject, the lines after it up to the next "@ " line are its page, and
// lines before the first subject are remarks. help/kvn.hlp is made from
// help/kvn_help.txt this way (tests/help checks the two agree).
#pragma once
#include <string>

namespace kvn {

// The file's bytes; "" with `error` set when the source cannot be laid out
// (no subject, a page line that reads as the page end, a name too long).
std::string build_help_file(const std::string& source, std::string& error);

}  // namespace kvn
