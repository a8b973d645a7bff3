// The help pages against the program they describe: every error number
// with the message of the compiler's and the run-time's tables, and a
// subject for every statement keyword and built-in function.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "codegen/builtins.h"
#include "compiler/errors.h"
#include "compiler/lexer.h"
#include "runtime/error_messages.h"

namespace kvn {
namespace {

namespace fs = std::filesystem;

// Subject name -> page text, from every help source.
std::map<std::string, std::string> subjects() {
  std::map<std::string, std::string> pages;
  for (const char* folder : {"/help/pages", "/help/reference"}) {
    for (const auto& e : fs::directory_iterator(std::string(KVN_SOURCE_DIR) + folder)) {
      std::ifstream in(e.path());
      // Declared per file, so text before the first "@ " heading of a file is dropped instead of
      // being added to the last subject of the file read before.
      std::string line, name;
      while (std::getline(in, line)) {
        // A heading alone makes no entry; the first line below it does. A subject without any text
        // therefore counts as missing in the tests below.
        if (line.rfind("@ ", 0) == 0) name = line.substr(2);
        else if (!name.empty()) pages[name] += line + "\n";
      }
    }
  }
  return pages;
}

std::string numbered(int n, const std::string& message) {
  char head[16];
  // The number is right-aligned in three columns, so error 7 is looked up as a line starting with
  // two blanks, the 7 and two more blanks. The leading newline ties the match to the start of a
  // line.
  std::snprintf(head, sizeof head, "\n%3d  ", n);
  return head + message;
}

TEST(HelpPages, ListEveryErrorWithItsMessage) {
  auto pages = subjects();
  // The added newline lets an entry on the page's very first line match too. If the page is
  // missing, the lookup gives an empty string and each number is reported.
  std::string compile = "\n" + pages["Compile errors"];
  for (int n = 1; n <= 64; ++n)
    EXPECT_NE(compile.find(numbered(n, compile_error_message(n))), std::string::npos) << "compile error " << n;
  std::string runtime = "\n" + pages["Run-time errors"];
  // The first empty message ends the list, except at 26 and 28: these have no message of their
  // own, and the page must show them as "(no text)". Another gap in the table would need adding
  // here, or the numbers after it go unchecked.
  for (int n = 1; *runtime_error_message(n) || n == 26 || n == 28; ++n) {
    std::string message = *runtime_error_message(n) ? runtime_error_message(n) : "(no text)";
    EXPECT_NE(runtime.find(numbered(n, message)), std::string::npos) << "run-time error " << n;
  }
}

TEST(HelpPages, EveryKeywordHasASubject) {
  auto pages = subjects();
  std::set<std::string> names;
  // The statements (their first words), by the keyword table.
  for (int i = 1; i <= kKeywordCount; ++i) {
    const Keyword& k = kKeywordTable[i];
    // Selects statements by token value, so this depends on the order of the token constants: a
    // statement whose token lies outside this range is not checked.
    if (k.token < TOK_LET || k.token > TOK_RANDOMIZE) continue;
    std::string name = k.spelling;
    // These two subjects are headed differently from the spelling in the keyword table.
    if (k.token == TOK_SEG) name = "DEF SEG";
    if (k.token == TOK_MID) name = "MID$";
    names.insert(name);
  }
  // The table ends at a record whose result_type is zero. Records are matched to their spelling by
  // token.
  for (const BuiltinRecord* r = kNumericBuiltins; r->result_type; ++r)
    for (int i = 1; i <= kKeywordCount; ++i)
      if (kKeywordTable[i].token == r->token) names.insert(kKeywordTable[i].spelling);
  for (const BuiltinRecord* r = kStringBuiltins; r->result_type; ++r)
    for (int i = 1; i <= kKeywordCount; ++i)
      if (kKeywordTable[i].token == r->token) names.insert(std::string(kKeywordTable[i].spelling) + "$");
  // Words of the statements above and of expressions.
  for (const char* w : {"COMMON", "CONST", "DEF", "DEF FN", "DEFDBL", "DEFINT", "DEFSNG", "DEFSTR", "DIM",
                        "OPTION BASE", "SUB", "END SUB", "END DEF", "END IF", "ELSE", "ELSEIF", "EXIT FOR",
                        "EXIT WHILE", "EXIT DO", "EXIT SUB", "EXIT DEF", "EXTERNAL", "ON ERROR", "ON GOTO",
                        "ON GOSUB", "ON END DO", "PRINT USING", "LINE INPUT", "SET BREAK", "SPC", "TAB",
                        "AND", "OR", "XOR", "NOT", "SHL", "SHR", "MOD", "$INCLUDE", "$DEBUG", "$ERROR",
                        "$EVENT", "$RANGE", "INTEGER", "SINGLE", "DOUBLE", "STRING"})
    names.insert(w);
  for (const std::string& n : names) EXPECT_TRUE(pages.count(n)) << "no subject " << n;
}

// The map of the reference names every subject of the reference.
TEST(HelpPages, LanguageMapNamesEveryReferenceSubject) {
  auto pages = subjects();
  std::string map = pages["Language reference"];
  // A name of several words may be broken across two lines of the map; with blanks for newlines it
  // is still found.
  for (size_t at; (at = map.find('\n')) != std::string::npos;) map[at] = ' ';
  map = " " + map + " ";
  for (const auto& e : fs::directory_iterator(std::string(KVN_SOURCE_DIR) + "/help/reference")) {
    // The files are read again because subjects() merges both folders and does not keep which one
    // a subject came from.
    std::ifstream in(e.path());
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("@ ", 0) != 0) continue;
      std::string name = line.substr(2);
      // The blank before and the blank or comma after stop a name from matching inside a longer
      // word, such as DEF in DEFINT.
      bool named = map.find(" " + name + " ") != std::string::npos || map.find(" " + name + ",") != std::string::npos;
      EXPECT_TRUE(named) << name << " is not in the Language reference map";
    }
  }
}

}  // namespace
}  // namespace kvn
