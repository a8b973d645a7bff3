// The headless front end hands script keys over as dosbox-run's INT 16h
// hook does: one at a time, and a wait after the last one is a failure, not
// a hang.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "pc/console/headless_front_end.h"

namespace kvn {
namespace {

// A BIOS-like buffer of 15 keys.
struct Buffer : KeySink {
  std::deque<KeyWord> ring;
  int breaks = 0;
  bool push_key(KeyWord k) override {
    if (ring.size() == 15) return false;
    ring.push_back(k);
    return true;
  }
  void ctrl_break() override { ++breaks; }
  bool key_buffered() const override { return !ring.empty(); }
  KeyWord read() {
    KeyWord k = ring.front();
    ring.pop_front();
    return k;
  }
};

// A sink that does not say whether its buffer holds a key.
struct PlainBuffer : KeySink {
  std::vector<KeyWord> keys;
  bool push_key(KeyWord k) override {
    if (keys.size() == 15) return false;
    keys.push_back(k);
    return true;
  }
  void ctrl_break() override {}
};

struct Fixture : testing::Test {
  std::vector<uint8_t> cells = std::vector<uint8_t>(4000, 0x07);
  ScreenView view{cells.data(), 25, 80, 1, 2, true, false};
};

using HeadlessFrontEndTest = Fixture;

TEST_F(HeadlessFrontEndTest, OneKeyAtATimeIntoAnEmptyBuffer) {
  HeadlessFrontEnd fe({0x1E61, 0x3062, 0x1C0D});
  Buffer b;
  fe.service(b, view);
  fe.service(b, view);
  ASSERT_EQ(b.ring.size(), 1u);
  EXPECT_EQ(b.read(), 0x1E61);
  fe.service(b, view);
  fe.service(b, view);
  EXPECT_EQ(b.ring, std::deque<KeyWord>{0x3062});
  EXPECT_EQ(fe.keys_left(), 1u);
  b.read();
  EXPECT_TRUE(fe.wait_for_key(b, view));
  EXPECT_EQ(b.read(), 0x1C0D);
  EXPECT_TRUE(fe.screen().empty());
  EXPECT_FALSE(fe.starved());

  cells[0] = 'Z';
  EXPECT_FALSE(fe.wait_for_key(b, view));
  EXPECT_TRUE(fe.starved());
  ASSERT_FALSE(fe.screen().empty());
  EXPECT_EQ(fe.screen().char_at(0, 0), 'Z');
  EXPECT_EQ(fe.screen().cursor_col, 2);
  EXPECT_FALSE(fe.wait_for_key(b, view)) << "stays spent";
}

TEST_F(HeadlessFrontEndTest, WithoutBufferStateNoKeyIsLost) {
  std::vector<KeyWord> script;
  for (int i = 0; i < 40; ++i) script.push_back(KeyWord(0x1E00 + i));
  HeadlessFrontEnd fe(script);
  PlainBuffer b;
  for (int i = 0; i < 40; ++i) fe.service(b, view);
  EXPECT_EQ(b.keys.size(), 15u);
  EXPECT_EQ(fe.keys_left(), 25u);
  b.keys.clear();
  for (int i = 0; i < 40; ++i) fe.service(b, view);
  EXPECT_EQ(b.keys.front(), 0x1E00 + 15);
}

TEST_F(HeadlessFrontEndTest, FinishKeepsTheScreenAndKeysCanBeAdded) {
  HeadlessFrontEnd fe;
  Buffer b;
  EXPECT_FALSE(fe.wait_for_key(b, view));
  fe.add_keys({0x011B});
  EXPECT_FALSE(fe.starved());
  EXPECT_TRUE(fe.wait_for_key(b, view));
  fe.bell();
  fe.bell();
  EXPECT_EQ(fe.bells(), 2);
  cells[2] = 'Q';
  fe.finish(view);
  cells[2] = 'R';  // the copy does not follow the memory
  EXPECT_EQ(fe.screen().char_at(0, 1), 'Q');
  EXPECT_TRUE(fe.headless());
}

}  // namespace
}  // namespace kvn
