// The journals (journaux): each journal month by month, every movement of its pieces
// in day order, the month's totals, then the journal's, then the totals of all.
#pragma once

#include "app/reports/report.h"

namespace reports {

const Report& journals();

}  // namespace reports
