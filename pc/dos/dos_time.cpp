// The DOS clock: the host's local time plus whatever offset 2Bh and 2Dh
// have set, so that a program can set the date without touching the host.
#include "pc/dos/dos.h"
#include "pc/civil_date.h"

namespace kvn {

namespace {

int64_t seconds_of(const DosHost::DateTime& t) {
  return days_from_civil(t.year, unsigned(t.month), unsigned(t.day)) * 86400 + t.hour * 3600 +
         t.minute * 60 + t.second;
}

// The range test has to come first, because month - 1 indexes kDays below; February 2000 allows 28
// + 1 days, as 2000 divides by 400.
bool valid_date(int year, int month, int day) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1980 || year > 2099 || month < 1 || month > 12 || day < 1) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

}  // namespace

DosHost::DateTime Dos::clock() const {
  DosHost::DateTime t = host_.now();
  if (clock_offset_ == 0) return t;
  int64_t s = seconds_of(t) + clock_offset_;
  // Rounds down for times before 1970, where plain division would round towards zero: s = -1 gives
  // day -1 and rest 86399, which is 23:59:59.
  int64_t days = s >= 0 ? s / 86400 : (s - 86399) / 86400;
  int64_t rest = s - days * 86400;
  civil_from_days(days, t.year, t.month, t.day);
  t.hour = int(rest / 3600);
  t.minute = int(rest / 60 % 60);
  t.second = int(rest % 60);
  // The remainder may be as low as -6, so 11 (4 for Thursday, plus 7) keeps the sum positive: day
  // -1 gives 10 % 7 = 3, Wednesday.
  t.weekday = int((days % 7 + 11) % 7);  // 1-Jan-1970 was a Thursday
  return t;
}

bool Dos::set_date(int year, int month, int day) {
  if (!valid_date(year, month, day)) return false;
  DosHost::DateTime host = host_.now(), now = clock();
  DosHost::DateTime want = now;
  want.year = year;
  want.month = month;
  want.day = day;
  // Measured from the host's time, not from clock(), so a new offset replaces the old one instead
  // of adding to it.
  clock_offset_ = seconds_of(want) - seconds_of(host);
  return true;
}

bool Dos::set_time(int hour, int minute, int second, int hundredths) {
  if (hour > 23 || minute > 59 || second > 59 || hundredths > 99) return false;
  DosHost::DateTime host = host_.now(), now = clock();
  // Starting from the DOS clock keeps a date set earlier.
  DosHost::DateTime want = now;
  want.hour = hour;
  want.minute = minute;
  want.second = second;
  clock_offset_ = seconds_of(want) - seconds_of(host);
  return true;
}

}  // namespace kvn
