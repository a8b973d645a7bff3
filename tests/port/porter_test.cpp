/*
 * Ports a one-line listing in process with value-initialised options, expecting success.
 */
#include <gtest/gtest.h>

#include "port/porter.h"

TEST(Porter, Smoke) {
  auto r = kvn::port::port_listing("10 PRINT 1\n", {});
  EXPECT_TRUE(r.ok);
}
