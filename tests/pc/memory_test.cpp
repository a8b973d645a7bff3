// Block copies between the host and the virtual PC's memory wrap at 1 MiB
// as the 8086's addresses do.
#include <gtest/gtest.h>

#include <string>

#include "pc/memory.h"

namespace kvn {
namespace {

TEST(Memory, BlockCopiesWrapAtTheTopOfMemory) {
  struct Case {
    uint32_t at;
    const char* bytes;
  };
  const Case cases[] = {
      {0x00100, "middle"},
      {0xFFFFA, "ends at the top"},  // from FFFFAh up, then from 0
      {0xFFFFF, "xy"},
      {0x1FFFFE, "beyond"},  // addresses past 1 MiB are taken modulo it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    Memory m;
    std::string s = c.bytes;
    m.write_block(c.at, s.data(), uint32_t(s.size()));
    for (size_t i = 0; i < s.size(); ++i)
      EXPECT_EQ(m.read8(uint32_t((c.at + i) & Memory::kMask)), uint8_t(s[i])) << i;
    std::string back(s.size(), '\0');
    m.read_block(c.at, back.data(), uint32_t(back.size()));
    EXPECT_EQ(back, s);
  }
}

}  // namespace
}  // namespace kvn
