// The host clock: today and the current time. A session script may set them so that
// every date rule can be tested; unset, they follow the system clock.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace host::clock {

std::chrono::year_month_day today();
// "HH:MM:SS"
std::string timeOfDay();
// The instant, "YYYY-MM-DDTHH:MM:SS.mmmZ" in UTC; its day is always today(). Set, the
// clock gives its day at its time of day (midnight when only the day is set).
std::string utcNow();

void setToday(std::optional<std::chrono::year_month_day> day);
void setTimeOfDay(std::optional<std::string> time);

}  // namespace host::clock
