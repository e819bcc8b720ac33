/*
 * Maps a piece's day to the counter period it numbers under, and a counter key back to its bounds:
 * monthly journals key by year and month, others by "N", or "N+1" once the day passes the
 * exercise's end.
 */
#include "model/piece_counter.h"

namespace model {

using namespace std::chrono;

CounterPeriod counterPeriod(bool monthly, const host::Jour& day, const host::Jour& exerciseStart,
                            const host::Jour& exerciseEnd) {
  if (monthly) return *periodOfKey(host::yearMonth(day), exerciseStart, exerciseEnd);
  // After the last day of the exercise, the piece belongs to the next one.
  bool next = exerciseEnd && sys_days(*day) > sys_days(*exerciseEnd);
  return *periodOfKey(next ? "N+1" : "N", exerciseStart, exerciseEnd);
}

std::optional<CounterPeriod> periodOfKey(const std::string& key, const host::Jour& exerciseStart,
                                         const host::Jour& exerciseEnd) {
  if (key == "N") return CounterPeriod{key, exerciseStart, exerciseEnd};
  // "N+1" starts the day after the exercise ends and has no end: an end of 31/12/2025 gives from
  // 01/01/2026.
  if (key == "N+1")
    return CounterPeriod{key, exerciseEnd ? host::Jour(year_month_day{sys_days(*exerciseEnd) + days(1)}) : host::Jour(),
                         std::nullopt};
  if (key.size() != 6 || key.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  year_month month{year(std::stoi(key.substr(0, 4))), std::chrono::month(std::stoi(key.substr(4, 2)))};
  if (!month.ok()) return std::nullopt;
  // Key "202602" spans 01/02/2026 to 28/02/2026; a month of 13 fails ok() and yields nothing.
  return CounterPeriod{key, month / 1, year_month_day{month / last}};
}

}  // namespace model
