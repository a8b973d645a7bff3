// Numbers typed at INPUT: every field ends in a value or in REDO FROM
// START, and the value is the one the reader makes of the text.
#include "tests/runtime/numbers_fixture.h"

namespace kvn::test {
namespace {

struct InputCase {
  const char* variable;              // X# or I%
  std::vector<std::string> typed;    // lines; all but the last are refused
  const char* value;                 // STR$ of what the last one gives
};

// One program for the cases: INPUT, then the value on the next row.
void check_inputs(const std::vector<InputCase>& cases) {
  std::string source, keys;
  std::vector<std::string> rows;
  for (const InputCase& c : cases) {
    source += std::string("INPUT ") + c.variable + "\nPRINT STR$(" + c.variable + ")\n";
    for (size_t i = 0; i < c.typed.size(); ++i) {
      keys += c.typed[i] + "{Enter}";
      rows.push_back(i == 0 ? "?" + c.typed[i] : c.typed[i]);
      if (i + 1 < c.typed.size()) {
        rows.push_back("");
        rows.push_back("?REDO FROM START");
      }
    }
    rows.push_back(c.value);
  }
  std::vector<std::string> got = screen_lines(run_numbers_program(source, {}, keys));
  EXPECT_EQ(got, rows) << source;
}

TEST(NumbersInput, RealFields) {
  check_inputs({
      {"X#", {"1.5E3"}, "1500"},
      {"X#", {"+-.25"}, "-0.25"},
      {"X#", {"12AB", "1.2.3", "12"}, "12"},
      {"X#", {"1E400", "2E308", "1E308"}, "1E308"},
  });
  check_inputs({
      {"X#", {"&H1G", "&H10"}, "16"},
      {"X#", {"123456789012345678901234"}, "1.2345678901235E23"},
      {"X#", {""}, "0"},
  });
}

TEST(NumbersInput, IntegerFields) {
  check_inputs({
      // (A key script must not start with "-": DOSBox's runner would take
      // it for an option.)
      {"I%", {"1e2", "-", "32767"}, "32767"},
      {"I%", {"-32768", "+7"}, "7"},
      {"I%", {"&B102", "&O777777"}, "-1"},
      {"I%", {"&H"}, "0"},
  });
}

}  // namespace
}  // namespace kvn::test
