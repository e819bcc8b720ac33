// The periods of the journals' piece counters (NUMPI): a journal whose numbering
// restarts every month counts under the operation's year and month, any other under
// its exercise, "N", or, for a day after the exercise's end, the next one, "N+1".
#pragma once

#include <string>

#include "host/value.h"

namespace model {

struct CounterPeriod {
  std::string key;      // NUMPI.CLE: "YYYYMM", "N" or "N+1"
  host::Jour from, to;  // the days whose pieces share the counter; an empty bound does not limit
};

// The period `day` (set) falls in, for a journal restarting every month (`monthly`) or
// not, in a dossier whose exercise runs from `exerciseStart` to `exerciseEnd`.
CounterPeriod counterPeriod(bool monthly, const host::Jour& day, const host::Jour& exerciseStart,
                            const host::Jour& exerciseEnd);
// The period a counter key names, in that same dossier; nothing for a key that is none.
std::optional<CounterPeriod> periodOfKey(const std::string& key, const host::Jour& exerciseStart,
                                         const host::Jour& exerciseEnd);

}  // namespace model
