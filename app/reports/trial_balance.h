// The trial balance (balance générale): per account that moved, what it held before the
// period (or its opening entries), its movements in the period and its closing balance
// on its side, with a subtotal per class of the chart and totals that balance.
#pragma once

#include "app/reports/report.h"

namespace reports {

const Report& trialBalance();

}  // namespace reports
