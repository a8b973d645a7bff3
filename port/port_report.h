// What the porter did to a listing: one entry per change, each saying
// whether it keeps the program's meaning for certain (safe) or rests on an
// assumption the listing cannot confirm (guess).
#pragma once
#include <string>
#include <vector>

namespace kvn::port {

enum class Certainty { Safe, Guess };

struct Change {
  long line = 0;  // classic line number
  std::string rule;
  std::string what;
  Certainty certainty = Certainty::Safe;
};

// A reason the listing cannot be ported without changing its meaning.
struct Refusal {
  long line = 0;
  std::string reason;
};

class PortReport {
 public:
  void add(long line, std::string rule, std::string what, Certainty c = Certainty::Safe);
  void refuse(long line, std::string reason);

  const std::vector<Change>& changes() const { return changes_; }
  const std::vector<Refusal>& refusals() const { return refusals_; }
  bool refused() const { return !refusals_.empty(); }
  // In the order of the listing; changes to one line keep the order of the rules.
  void sort_by_line();

  // "line 120: words run together: E1=E becomes LET E1=E (safe)"
  static std::string format(const Change& c);
  static std::string format(const Refusal& r);

 private:
  std::vector<Change> changes_;
  std::vector<Refusal> refusals_;
};

// Rule names as the report gives them.
namespace rule {
inline constexpr const char* kSameName = "same name";
inline constexpr const char* kNoDim = "no DIM";
inline constexpr const char* kDefFn = "one-line DEF FN";
inline constexpr const char* kDimFirst = "DIM first";
inline constexpr const char* kDimBound = "DIM with a variable bound";
inline constexpr const char* kForNext = "FOR/NEXT pairing";
inline constexpr const char* kWords = "words run together";
inline constexpr const char* kTraps = "small traps";
inline constexpr const char* kClassicPrint = "classic print";
inline constexpr const char* kZeroTrip = "zero-trip FOR";
}  // namespace rule

}  // namespace kvn::port
