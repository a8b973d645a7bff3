// The machine's sense of time: the 18.2 Hz timer tick and the time of day.
//
// Host time follows the host's clock, for runs a person watches. Virtual
// time advances only with executed instructions (a fixed number per tick),
// so that a headless run does the same thing every time whatever the host's
// load; the time of day then starts at a given moment and moves with the
// ticks.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>

#include "pc/dos/dos_host.h"

namespace kvn {

enum class ClockMode : uint8_t { kHost, kVirtual };

using DateTime = DosHost::DateTime;

class Clock {
 public:
  static constexpr double kTickHz = 1193182.0 / 65536.0;
  static constexpr uint32_t kDefaultInstructionsPerTick = 65536;

  // `start`: the time of day at power-on; none means the host's local time.
  Clock(ClockMode mode, uint32_t instructions_per_tick, std::optional<DateTime> start);

  ClockMode mode() const { return mode_; }
  uint32_t instructions_per_tick() const { return per_tick_; }

  // Timer ticks since power-on: by instruction count, or by host time.
  uint64_t ticks(uint64_t executed) const;
  // Virtual time: instructions from `executed` to the next tick.
  uint64_t instructions_to_next_tick(uint64_t executed) const;
  // Host time: how long until the next tick is due.
  std::chrono::steady_clock::duration until_next_tick() const;

  // Virtual time: lets the time until the next tick pass without executed
  // instructions (native code idling between runs).
  void skip_to_next_tick(uint64_t executed);

  uint32_t start_ticks() const { return start_ticks_; }  // since midnight
  DateTime now(uint64_t executed) const;

  // Helpers with no state, public for the BIOS and for tests.
  static DateTime local_time();
  static uint32_t ticks_of_day(const DateTime& t);
  static DateTime add_seconds(DateTime t, double seconds);

 private:
  ClockMode mode_;
  uint32_t per_tick_;
  DateTime start_;
  uint32_t start_ticks_;
  uint64_t skipped_ = 0;  // virtual instructions that passed without running
  std::chrono::steady_clock::time_point host_start_;
};

}  // namespace kvn
