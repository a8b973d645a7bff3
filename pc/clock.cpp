/*
 * Turns either an instruction count or the host's steady clock into timer ticks and a date.
 * Callers pass their running instruction total; virtual mode adds the skipped instructions to it
 * before every conversion. Nothing accumulates but that skip count, so rounding in one answer
 * never carries into the next.
 */
#include "pc/clock.h"
#include "pc/civil_date.h"

#include <cmath>
#include <ctime>

namespace kvn {

Clock::Clock(ClockMode mode, uint32_t instructions_per_tick, std::optional<DateTime> start)
    : mode_(mode),
      per_tick_(instructions_per_tick ? instructions_per_tick : kDefaultInstructionsPerTick),
      start_(start ? *start : local_time()),
      start_ticks_(ticks_of_day(start_)),
      host_start_(std::chrono::steady_clock::now()) {}

uint64_t Clock::ticks(uint64_t executed) const {
  if (mode_ == ClockMode::kVirtual) return (executed + skipped_) / per_tick_;
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - host_start_).count();
  return uint64_t(s * kTickHz);
}

uint64_t Clock::instructions_to_next_tick(uint64_t executed) const {
  // Ranges from 1 to per_tick_: exactly on a tick it gives a whole tick, never 0, so a skip always
  // advances.
  return per_tick_ - (executed + skipped_) % per_tick_;
}

void Clock::skip_to_next_tick(uint64_t executed) {
  if (mode_ == ClockMode::kVirtual) skipped_ += instructions_to_next_tick(executed);
}

std::chrono::steady_clock::duration Clock::until_next_tick() const {
  auto now = std::chrono::steady_clock::now();
  double s = std::chrono::duration<double>(now - host_start_).count();
  double next = (std::floor(s * kTickHz) + 1) / kTickHz;
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(next - s));
}

DateTime Clock::now(uint64_t executed) const {
  if (mode_ == ClockMode::kHost) return local_time();
  // At 65536 instructions per tick, 1193182 instructions make one second.
  return add_seconds(start_, double(executed + skipped_) / per_tick_ / kTickHz);
}

DateTime Clock::local_time() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  // Taken from the same reading as the seconds, so the two agree; 987 ms gives 98.
  auto cs = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000 / 10;
  return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday,
                  tm.tm_hour,        tm.tm_min,     tm.tm_sec,  int(cs)};
}

uint32_t Clock::ticks_of_day(const DateTime& t) {
  double s = t.hour * 3600.0 + t.minute * 60.0 + t.second + t.hundredths / 100.0;
  auto ticks = uint32_t(s * kTickHz);
  // 23:59:59.99 computes to 1573042, beyond the day's 1573040 ticks, so it is held at 1573039.
  return ticks < 0x1800B0 ? ticks : 0x1800AF;
}

DateTime Clock::add_seconds(DateTime t, double seconds) {
  int64_t day = days_from_civil(t.year, unsigned(t.month), unsigned(t.day));
  int64_t cs = int64_t(t.hour) * 360000 + t.minute * 6000 + t.second * 100 + t.hundredths +
               int64_t(seconds * 100.0);
  // Whole days carry into the date: 23:59:59.50 plus 0.75 s is 8640025 hundredths, giving the next
  // day at 00:00:00.25.
  day += cs / 8640000;
  cs %= 8640000;
  DateTime r{};
  civil_from_days(day, r.year, r.month, r.day);
  // 11 is Thursday's 4 plus 7, which keeps days before 1970 from going negative.
  r.weekday = int((day % 7 + 11) % 7);  // 1970-01-01 was a Thursday (4)
  r.hour = int(cs / 360000);
  r.minute = int(cs / 6000 % 60);
  r.second = int(cs / 100 % 60);
  r.hundredths = int(cs % 100);
  return r;
}

}  // namespace kvn
