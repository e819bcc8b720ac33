/*
 * Keeps an optional fixed day and an optional fixed time of day in file-local state, and each
 * reader returns the fixed value when it is set and otherwise reads the system clock. utcNow
 * builds its instant from the fixed parts as soon as a day is fixed, so a fixed time alone leaves
 * it on the system clock.
 */
#include "host/clock.h"

#include <cstdio>
#include <ctime>

namespace host::clock {
namespace {
std::optional<std::chrono::year_month_day> fixed_day;
std::optional<std::string> fixed_time;
}  // namespace

std::chrono::year_month_day today() {
  if (fixed_day) return *fixed_day;
  // Flooring the system instant to whole days gives the UTC day, which near midnight can differ
  // from the local day that timeOfDay reads its hours from.
  return std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
}

std::string timeOfDay() {
  if (fixed_time) return *fixed_time;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return buffer;
}

std::string utcNow() {
  if (fixed_day) {
    char day[32];
    std::snprintf(day, sizeof day, "%04d-%02u-%02u", static_cast<int>(fixed_day->year()),
                  static_cast<unsigned>(fixed_day->month()), static_cast<unsigned>(fixed_day->day()));
    // The fixed time is pasted in as it was given, with no check of its form.
    return std::string(day) + "T" + fixed_time.value_or("00:00:00") + ".000Z";
  }
  auto now = std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(now.time_since_epoch().count() % 1000));
  return buffer;
}

void setToday(std::optional<std::chrono::year_month_day> day) { fixed_day = day; }
void setTimeOfDay(std::optional<std::string> time) { fixed_time = std::move(time); }

}  // namespace host::clock
