#include "pc/console/headless_front_end.h"

namespace kvn {

void HeadlessFrontEnd::add_keys(const std::vector<KeyWord>& keys) {
  keys_.insert(keys_.end(), keys.begin(), keys.end());
  starved_ = false;
}

bool HeadlessFrontEnd::deliver(KeySink& keys) {
  if (next_ >= keys_.size()) return false;
  if (!keys.push_key(keys_[next_])) return false;
  ++next_;
  return true;
}

// One key at a time, and only into an empty buffer: under dosbox-run the
// script sits behind INT 16h, so a program never finds more than the next
// script key waiting, and type-ahead never overflows the BIOS buffer.
void HeadlessFrontEnd::service(KeySink& keys, const ScreenView&) {
  if (!keys.key_buffered()) deliver(keys);
}

bool HeadlessFrontEnd::wait_for_key(KeySink& keys, const ScreenView& screen) {
  if (deliver(keys)) return true;
  starved_ = true;
  screen_ = ScreenCopy::of(screen);
  return false;
}

void HeadlessFrontEnd::finish(const ScreenView& screen) { screen_ = ScreenCopy::of(screen); }

}  // namespace kvn
