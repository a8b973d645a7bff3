#include "pc/clock.h"

#include <cmath>
#include <ctime>

namespace kvn {

namespace {

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}

void civil_from_days(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = int(doy - (153 * mp + 2) / 5 + 1);
  m = int(mp < 10 ? mp + 3 : mp - 9);
  y = int(int64_t(yoe) + era * 400 + (m <= 2));
}

}  // namespace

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
  return add_seconds(start_, double(executed + skipped_) / per_tick_ / kTickHz);
}

DateTime Clock::local_time() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  auto cs = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000 / 10;
  return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday,
                  tm.tm_hour,        tm.tm_min,     tm.tm_sec,  int(cs)};
}

uint32_t Clock::ticks_of_day(const DateTime& t) {
  double s = t.hour * 3600.0 + t.minute * 60.0 + t.second + t.hundredths / 100.0;
  auto ticks = uint32_t(s * kTickHz);
  return ticks < 0x1800B0 ? ticks : 0x1800AF;
}

DateTime Clock::add_seconds(DateTime t, double seconds) {
  int64_t day = days_from_civil(t.year, unsigned(t.month), unsigned(t.day));
  int64_t cs = int64_t(t.hour) * 360000 + t.minute * 6000 + t.second * 100 + t.hundredths +
               int64_t(seconds * 100.0);
  day += cs / 8640000;
  cs %= 8640000;
  DateTime r{};
  civil_from_days(day, r.year, r.month, r.day);
  r.weekday = int((day % 7 + 11) % 7);  // 1970-01-01 was a Thursday (4)
  r.hour = int(cs / 360000);
  r.minute = int(cs / 6000 % 60);
  r.second = int(cs / 100 % 60);
  r.hundredths = int(cs % 100);
  return r;
}

}  // namespace kvn
