// Runs a test's local-time code in another time zone: TZ is set in the program's environment
// and tzset() is called; the zone in force before comes back when the scope ends.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QTimeZone>
#include <cstdint>
#include <ctime>

namespace quendrile::screens::knowledge::testing {

class ZoneScope {
 public:
  explicit ZoneScope(const char* zone)
      : had_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  ~ZoneScope() {
    if (had_) {
      qputenv("TZ", old_);
    } else {
      qunsetenv("TZ");
    }
    tzset();
  }
  ZoneScope(const ZoneScope&) = delete;
  ZoneScope& operator=(const ZoneScope&) = delete;

 private:
  bool had_;
  QByteArray old_;
};

// Unix milliseconds of a UTC wall time.
inline std::int64_t utcMs(int year, int month, int day, int hour = 0, int minute = 0,
                          int second = 0, int ms = 0) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), QTimeZone::utc())
      .toMSecsSinceEpoch();
}

}  // namespace quendrile::screens::knowledge::testing
