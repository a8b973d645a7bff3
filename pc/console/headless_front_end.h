// The front end of tests and scripted runs: keys from a script, the screen
// kept for reading back, nothing shown.
#pragma once
#include <cstddef>
#include <vector>

#include "pc/console/front_end.h"
#include "pc/console/screen_dump.h"

namespace kvn {

class HeadlessFrontEnd : public FrontEnd {
 public:
  HeadlessFrontEnd() = default;
  explicit HeadlessFrontEnd(std::vector<KeyWord> keys) : keys_(std::move(keys)) {}

  // More keys after the ones not yet delivered (tests that type in steps).
  void add_keys(const std::vector<KeyWord>& keys);

  void service(KeySink& keys, const ScreenView& screen) override;
  bool wait_for_key(KeySink& keys, const ScreenView& screen) override;
  void bell() override { ++bells_; }
  void finish(const ScreenView& screen) override;
  bool headless() const override { return true; }

  size_t keys_left() const { return keys_.size() - next_; }
  // True once a program waited for a key after the script ran out.
  bool starved() const { return starved_; }
  int bells() const { return bells_; }
  // The screen at finish(), or when the program starved; empty before.
  const ScreenCopy& screen() const { return screen_; }

 private:
  bool deliver(KeySink& keys);

  std::vector<KeyWord> keys_;
  size_t next_ = 0;
  bool starved_ = false;
  int bells_ = 0;
  ScreenCopy screen_;
};

}  // namespace kvn
