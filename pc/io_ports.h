// The I/O ports a DOS program of this machine's kind touches: the interrupt
// controller's mask, the timer chip (channel 0 read back for fine timing,
// channel 2 driving the speaker), port 61h (speaker gate) and the display
// status ports. Everything else reads FFh and ignores writes.
#pragma once
#include <cstdint>
#include <functional>

namespace kvn {

class IoPorts {
 public:
  // `sub_tick` gives how far the current timer tick has run, 0..65535, so
  // that reading channel 0 counts down as on the real chip. `speaker_on`
  // is told when the speaker starts sounding (divisor) and stops (0).
  IoPorts(std::function<uint16_t()> sub_tick, std::function<void(uint16_t)> speaker)
      : sub_tick_(std::move(sub_tick)), speaker_(std::move(speaker)) {}

  uint8_t in8(uint16_t port);
  void out8(uint16_t port, uint8_t value);

  // IRQ 0 (the timer) masked at the interrupt controller.
  bool timer_masked() const { return (pic_mask_ & 1) != 0; }
  bool speaker_sounding() const { return (port61_ & 3) == 3; }
  uint16_t speaker_divisor() const { return ch2_reload_; }

 private:
  void speaker_changed(bool was_on);

  std::function<uint16_t()> sub_tick_;
  std::function<void(uint16_t)> speaker_;
  uint8_t pic_mask_ = 0;
  uint8_t port61_ = 0;
  uint8_t toggles_ = 0;          // bits that change on every read
  uint16_t ch0_latch_ = 0;
  bool ch0_latched_ = false, ch0_high_next_ = false;
  uint16_t ch2_reload_ = 0;
  bool ch2_high_next_ = false;
  uint8_t crtc_index_ = 0;
  uint8_t crtc_[32] = {};
  uint8_t mode_select_ = 0, colour_select_ = 0;
};

}  // namespace kvn
