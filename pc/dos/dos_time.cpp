// The DOS clock: the host's local time plus whatever offset 2Bh and 2Dh
// have set, so that a program can set the date without touching the host.
#include "pc/dos/dos.h"

namespace kvn {

namespace {

// Days since 1-Jan-1970 of a civil date, and back (proleptic Gregorian).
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

int64_t seconds_of(const DosHost::DateTime& t) {
  return days_from_civil(t.year, unsigned(t.month), unsigned(t.day)) * 86400 + t.hour * 3600 +
         t.minute * 60 + t.second;
}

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
  int64_t days = s >= 0 ? s / 86400 : (s - 86399) / 86400;
  int64_t rest = s - days * 86400;
  civil_from_days(days, t.year, t.month, t.day);
  t.hour = int(rest / 3600);
  t.minute = int(rest / 60 % 60);
  t.second = int(rest % 60);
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
  clock_offset_ = seconds_of(want) - seconds_of(host);
  return true;
}

bool Dos::set_time(int hour, int minute, int second, int hundredths) {
  if (hour > 23 || minute > 59 || second > 59 || hundredths > 99) return false;
  DosHost::DateTime host = host_.now(), now = clock();
  DosHost::DateTime want = now;
  want.hour = hour;
  want.minute = minute;
  want.second = second;
  clock_offset_ = seconds_of(want) - seconds_of(host);
  return true;
}

}  // namespace kvn
