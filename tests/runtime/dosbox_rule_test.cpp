// Comparisons with DOSBox run when it is installed, are left out without
// it, and fail without it under CI=true, so a CI run can never pass by
// skipping them.
#include <gtest/gtest.h>

#include "tests/support/harness.h"

namespace kvn::test {
namespace {

TEST(DosboxRule, MissingDosboxFailsOnlyUnderCi) {
  struct Case {
    bool installed;
    const char* ci;
    DosboxComparison want;
  } cases[] = {
      {true, nullptr, DosboxComparison::kRun},      {true, "true", DosboxComparison::kRun},
      {false, nullptr, DosboxComparison::kLeaveOut}, {false, "", DosboxComparison::kLeaveOut},
      {false, "false", DosboxComparison::kLeaveOut}, {false, "true", DosboxComparison::kFail},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dosbox_comparison(c.installed, c.ci), c.want) << c.installed << " CI=" << (c.ci ? c.ci : "(unset)");
}

}  // namespace
}  // namespace kvn::test
