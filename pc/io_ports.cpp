#include "pc/io_ports.h"

namespace kvn {

uint8_t IoPorts::in8(uint16_t port) {
  switch (port) {
    case 0x21:
      return pic_mask_;
    case 0x40: {
      uint16_t count = ch0_latched_ ? ch0_latch_ : uint16_t(0 - sub_tick_());
      uint8_t v = ch0_high_next_ ? uint8_t(count >> 8) : uint8_t(count);
      if (ch0_high_next_) ch0_latched_ = false;
      ch0_high_next_ = !ch0_high_next_;
      return v;
    }
    case 0x42:
      return 0;
    case 0x61:
      // Bit 4 (memory refresh) and bit 5 (timer 2 output) keep changing, so
      // that delay loops waiting for them to flip come to an end.
      toggles_ ^= 0x30;
      return uint8_t((port61_ & 0x0F) | toggles_);
    case 0x60:
      return 0;
    case 0x3DA:
    case 0x3BA:
      // Alternate between "in retrace" and "displaying": programs that wait
      // for the retrace (to avoid snow) see it come and go at once.
      toggles_ ^= 0x09;
      return uint8_t(toggles_ & 0x09);
    case 0x3D5:
    case 0x3B5:
      return crtc_[crtc_index_ & 31];
    case 0x3D4:
    case 0x3B4:
      return crtc_index_;
    case 0x3D8:
      return mode_select_;
    case 0x3D9:
      return colour_select_;
    default:
      return 0xFF;
  }
}

void IoPorts::out8(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x21:
      pic_mask_ = value;
      break;
    case 0x43:
      // Latch command for channel 0; a mode write restarts its byte order.
      if ((value & 0xC0) == 0x00) {
        if ((value & 0x30) == 0) {
          ch0_latch_ = uint16_t(0 - sub_tick_());
          ch0_latched_ = true;
        }
        ch0_high_next_ = false;
      } else if ((value & 0xC0) == 0x80) {
        ch2_high_next_ = false;
      }
      break;
    case 0x42:
      if (ch2_high_next_)
        ch2_reload_ = uint16_t((ch2_reload_ & 0x00FF) | (value << 8));
      else
        ch2_reload_ = uint16_t((ch2_reload_ & 0xFF00) | value);
      ch2_high_next_ = !ch2_high_next_;
      if (!ch2_high_next_ && speaker_sounding() && speaker_) speaker_(ch2_reload_ ? ch2_reload_ : 1);
      break;
    case 0x61: {
      bool was_on = speaker_sounding();
      port61_ = value;
      speaker_changed(was_on);
      break;
    }
    case 0x3D4:
    case 0x3B4:
      crtc_index_ = value;
      break;
    case 0x3D5:
    case 0x3B5:
      crtc_[crtc_index_ & 31] = value;
      break;
    case 0x3D8:
      mode_select_ = value;
      break;
    case 0x3D9:
      colour_select_ = value;
      break;
    default:
      break;
  }
}

void IoPorts::speaker_changed(bool was_on) {
  bool on = speaker_sounding();
  if (on == was_on || !speaker_) return;
  speaker_(on ? (ch2_reload_ ? ch2_reload_ : 1) : 0);
}

}  // namespace kvn
