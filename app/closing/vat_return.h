// The VAT return of a month or a quarter (the French CA3), worked out from the
// ledger's movements in keeping currency: what it shows, prints and exports, the
// miscellaneous operation that settles the VAT accounts, and its filing.
//
// What counts, and when:
// - a VAT movement belongs to the movement just before it in its piece when that one
//   carries a VAT code (the way an operation's line is posted: its amount excluding
//   tax, then its VAT); the code gives the rate, in force on the piece's day. Alone,
//   on an account that one sales code owes on debits, it is of that code;
// - VAT on debits (a sales code's CITVA account) and deductible VAT (any DETVA, or a
//   purchase code's account) count on the piece's day;
// - VAT on receipts (a sales code's CETVA account, one account for every rate) counts
//   as its invoice is paid: of each line's VAT and base, the share the settlements
//   dated in the period pay of the invoice's due dates. A piece without due dates (a
//   receipt at the till) is paid on its day;
// - deductible VAT is on fixed assets when its line's account is one (nature "M" or
//   class 2), or, alone, when it sits on a 44562 account;
// - the pieces that settled the VAT accounts of a filed return never count again;
// - a filed return recorded the pieces it counted (VAT_RETURN_PIECE): shown again, it
//   counts those alone; a piece dated in a filed period but entered after the filing
//   counts, with the payments it made, in the next return filed, as a regularisation;
// - a piece a filed return counted and the ledger removed since (VAT_REMOVED_MOVE
//   keeps what the returns read of it): that return still counts it, and the next
//   return filed takes it back, negative, as a regularisation;
// - the credit of the last return filed before the period is deducted.
// Collected VAT is credit less debit, deductible VAT debit less credit: a credit note
// counts negative.
#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/decimal.h"
#include "host/value.h"

namespace host {
class Database;
}

namespace app::closing {

struct VatPeriod {
  host::Jour start, end;
  std::string name;  // "03/2025", "T1/2025"
};

// The period `--periode MM/AAAA` or `--trimestre T/AAAA` names; HostError for a text
// that is neither.
VatPeriod monthPeriod(const std::string& text);
VatPeriod quarterPeriod(const std::string& text);

// The figures of one rate: the sales excluding tax and their VAT.
struct VatRate {
  std::optional<host::Decimal> rate;  // nothing when the line's code has no rate
  host::Decimal base, vat;
};

struct VatReturn {
  VatPeriod period;
  int decimals = 2;            // of the keeping currency
  std::vector<VatRate> rates;  // highest rate first
  host::Decimal collected;     // gross VAT due
  host::Decimal collectedOnReceipts;            // of which due as invoices were paid
  host::Decimal lateCollected;                  // of which on pieces dated in a period filed before they were entered
  host::Decimal fixedAssets, goodsAndServices;  // deductible
  host::Decimal previousCredit;                  // of the return filed before
  std::string previousPeriod;                    // "du 01/02/2025 au 28/02/2025", "" when none
  host::Decimal payable, credit;                 // one of them is zero
  // What the return takes from each VAT account: collected (credit less debit) and
  // deductible (debit less credit).
  std::map<std::string, host::Decimal> collectedByAccount, deductibleByAccount;
};

// HostError naming the exercises the dossier holds when none holds a day of `period`.
VatReturn computeVatReturn(host::Database& db, const VatPeriod& period);

// A line of the statement: its number on the form ("" when it has none), its title,
// the base when the line has one, and the VAT.
struct StatementLine {
  std::string number, title;
  std::optional<host::Decimal> base, vat;
};
std::vector<StatementLine> statementLines(const VatReturn& figures);

// A line of the miscellaneous operation that settles the VAT accounts.
struct SettlementLine {
  std::string account, title;
  bool debit;
  host::Decimal amount;
};
// Each collected account debited, each deductible account credited, the credit of
// the return before taken back and the difference to "445510" (VAT to pay) or
// "445670" (credit to carry forward). HostError naming an account the chart lacks,
// or one that is not a VAT account (nature "T").
std::vector<SettlementLine> settlementLines(host::Database& db, const VatReturn& figures);

// "déposée le 30/04/2025 par alice" for a return filed, "" otherwise.
std::string filing(host::Database& db, const VatPeriod& period);

// The statement as text, then the proposed operation (or why there is none), or, for
// a return filed, when and by whom.
void writeStatement(host::Database& db, const VatReturn& figures, std::ostream& out);
// The statement as a CSV file, whole or not at all.
void writeCsv(const VatReturn& figures, const std::string& path);
// The statement as an A4 PDF list at `path`, whole or not at all; returns `path`.
std::string printPdf(const std::string& dossier, const VatReturn& figures, const std::string& path);

// Refuses (HostError, naming the return in the way) a period that overlaps a filed
// return, that comes before one, or that leaves a gap after the last one.
void checkFileable(host::Database& db, const VatPeriod& period);
// Files the return of `period` as `user`: the settlement operation saved through the
// miscellaneous entry screen (every entry check applies), then the return recorded
// with its piece and the audit trail's row, in one unit. Returns the saved piece's
// number, "" when there was nothing to settle.
std::string fileVatReturn(const std::string& dossier, const VatPeriod& period, const std::string& user);

// `mirvae tva`: shows the return of the period, writes it as CSV and PDF when asked,
// and files it with `file` (the user must be allowed to close, HostError otherwise).
struct VatRequest {
  std::string dossier, month, quarter, csv, pdf;
  bool file = false;
};
int runVatCommand(const VatRequest& request, std::ostream& out, const std::string& user);

}  // namespace app::closing
