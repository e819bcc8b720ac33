// The aged balance (balance âgée) of clients and suppliers: per tiers, what its open due
// dates still ask for on the period's last day, by how late they are then (not yet due,
// up to 30, 60, 90 days, more), with the clients' and the suppliers' totals.
#pragma once

#include "app/reports/report.h"

namespace reports {

const Report& agedBalance();

// The day the aged balance of `scope` is drawn at: the period's end when asked for,
// else the exercise's end or today, whichever comes first.
host::Jour agedAsOf(const Scope& scope);

// The column of a due date `late` days late (0 or less: not yet due), 0 to 4.
int agingBucket(long late);

}  // namespace reports
