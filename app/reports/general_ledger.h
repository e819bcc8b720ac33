// The general ledger (grand livre): per account, its balance brought forward, each
// movement of the period with the running balance and its lettering, the account's
// subtotal, then the totals of the period's movements.
#pragma once

#include "app/reports/report.h"

namespace reports {

const Report& generalLedger();

}  // namespace reports
