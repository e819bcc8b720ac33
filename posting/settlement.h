// The settlement of the due dates that the lines of a posted bank or cash operation
// justify: what a line pays goes to the due dates of the invoices, what that leaves
// over or short on the tiers account to difference pieces, and the movements and
// due dates of each settlement to a lettering group.
//
// What the caller hands it, inside its own unit of work, once the operation's piece
// is posted: the operation (begin); each posted line with its ledger movement
// (openLine), whose justification rows (MIRVAJUS) it then walks (nextRow), settling
// each (settleDueDate). When the settlements left differences (hasDifferences) the
// caller posts them, one piece per journal (differenceJournals, differencePiece),
// names the tiers movement each made (differencePosted) and has them lettered
// (letterDifferences); otherwise it has the groups closed (closeGroups). end()
// removes the operation's EAEUR rows.
//
// What it writes in the ledger: for each settled due date (ECHEA) the paying
// movement, the amounts paid and left in keeping and invoice currency, and a new due
// date for the rest of a partial payment; the lettering code of the movements and
// due dates of each group, in small letters until every due date of its invoices is
// settled, then in capitals with the day (MOUVE.DTLET); the differences as EAEUR rows
// tagged with the operation's import instance.
//
// What it refuses, by HostError, which stops the whole posting: a line whose rows do
// not add up to its amount, or that settles a due date on the due date's own side; a
// due date gone, already settled, whose movement or piece cannot be read, settled by
// nothing or by more than it still asks for; a group that would be lettered without
// balancing; a difference journal missing, or a counter that cannot number its piece.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/automate.h"
#include "host/decimal.h"
#include "host/table.h"

namespace posting {

// The lettering code of drawn number `n` (from 0): three letters or more, "AAA" first.
// A group still open is written in small letters on the rows it already holds.
std::string letteringCode(long long n);

class Settlement {
 public:
  // The operation whose lines settle due dates.
  struct Operation {
    std::string instance;  // its import instance, which tags its differences
    std::string currency;  // the currency it pays in
    std::string number;    // its piece number, named in the difference pieces' labels
    host::Jour day;        // its day, the difference pieces' too
    std::string kind, ident;  // its TYPE and IDENT, which the audit trail names
  };
  // One difference on the tiers account of a settled due date, against the firm's
  // loss or gain account: the tiers movement on `tiersDebit`'s side, the firm's on
  // the other.
  struct Difference {
    std::string tiersAccount, firmAccount, label;
    bool tiersDebit = false;
    host::Decimal amount;
    long long dueDate = 0;  // NUSYS of the settled due date
  };
  struct DifferencePiece {
    std::string number, label, currency;
    std::vector<Difference> rows;
  };

  // `owner` owns the cursors and makes the calls by name; `param` is its binding of
  // PARAM, read before begin() and kept while the settlement runs.
  Settlement(host::Automate& owner, host::Table& param);

  // Starts the settlement of `operation`: removes the EAEUR rows of its instance and
  // forgets any earlier operation.
  void begin(const Operation& operation);
  // Opens a posted line of `amount` on `account`, its movement in the ledger being
  // `movement` (MOUVE.UNIQ); false when the ledger has no such movement. A line
  // whose rows settle another amount than its own is refused.
  bool openLine(const std::string& ident, const host::Donnee& movement, const std::string& account,
                const host::Decimal& amount);
  // Moves to the open line's next justification row; false after the last one.
  bool nextRow();
  // Settles the due date of the current row with its share of the line's movement.
  void settleDueDate();

  bool hasDifferences();
  // The journals of the differences, in the order their rows were written.
  std::vector<std::string> differenceJournals();
  // The piece of `journal`'s differences, its number drawn from the journal's
  // counter for the operation's period whatever its numbering setting, never one a
  // piece of that journal and period already carries.
  DifferencePiece differencePiece(const std::string& journal);
  // The tiers movement `movement` (MOUVE.UNIQ) made for the difference of `dueDate`.
  void differencePosted(long long movement, long long dueDate);
  // Letters the tiers movements of the difference pieces with the settlements they
  // close, then closes the groups.
  void letterDifferences();
  // Letters for good every group this operation touched whose invoices are settled.
  void closeGroups();
  void end();

 private:
  // The line movement's keeping-currency amount shared out over the line's rows, so
  // that the shares add up to the movement to the cent: row by row MTREG, the last
  // row taking what the movement has beyond the others.
  host::Decimal lineShare();
  // The lettering group of the due date in ECHEA settled by the movement in MOUVE:
  // the group of the invoice's earlier settlements or of the movement's other ones
  // (two groups met are merged), else a new one.
  std::string settlementGroup();
  void renameGroup(const std::string& from, const std::string& to);
  // Letters the group for good when every due date of its invoices is settled.
  void closeGroupIfSettled(const std::string& group);
  // A difference of the settled due date `nusys`: positive when the invoice still had
  // that much open after the settlement.
  void addDifference(const char* journal, const char* label, const host::Decimal& amount, bool invoiceDebit,
                     long long nusys);
  std::string differencePieceNumber(const std::string& journal);
  // The due date in ECHEA as the justification window shows it, for the user's
  // messages: "échéance du 10/12/2026 de la pièce VT4".
  std::string dueDateName();

  host::Automate* owner_;
  Operation operation_;
  host::Decimal line_remaining_;  // the line movement's amount not yet shared out
  std::string line_account_;      // the open line's account, which refusals name
  int line_rows_left_ = 0;
  bool line_started_ = false;  // the open line's first row was read
  std::vector<std::string> groups_;  // settlement groups touched by this operation
  std::vector<std::pair<long long, long long>> difference_movements_;  // (movement UNIQ, due date NUSYS)

  host::Table MOUVE{owner_, "", "MOUVE", ""};
  host::Table MIRVAJUS{owner_, "", "MIRVAJUS", ""};
  host::Table EAEUR{owner_, "", "EAEUR", ""};
  host::Table ECHEA{owner_, "", "ECHEA", ""};
  host::Table ECHEA2{owner_, "", "ECHEA", "ECHEA2"};
  host::Table MOUVE1{owner_, "", "MOUVE", "MOUVE1"};
  host::Table MOUVE2{owner_, "", "MOUVE", "MOUVE2"};
  host::Table PIECE1{owner_, "", "PIECE", "PIECE1"};
  host::Table JONAL{owner_, "", "JONAL", ""};
  host::Champ MOUVE_UNIQ{"UNIQ", &MOUVE};
  host::Champ MOUVE_MTDEB{"MTDEB", &MOUVE};
  host::Champ MOUVE_MTCRE{"MTCRE", &MOUVE};
  host::Champ MOUVE_RELET{"RELET", &MOUVE};
  host::Champ MIRVAJUS_IDENTR{"IDENTR", &MIRVAJUS};
  host::Champ MIRVAJUS_NUSYS{"NUSYS", &MIRVAJUS};
  host::Champ MIRVAJUS_MTREG{"MTREG", &MIRVAJUS};
  host::Champ MIRVAJUS_MTREGS{"MTREGS", &MIRVAJUS};
  host::Champ MIRVAJUS_MTEEUR{"MTEEUR", &MIRVAJUS};
  host::Champ MIRVAJUS_MTECHG{"MTECHG", &MIRVAJUS};
  host::Champ MOUVE1_UNIQ{"UNIQ", &MOUVE1};
  host::Champ MOUVE1_NLIGS{"NLIGS", &MOUVE1};
  host::Champ MOUVE1_NUMCP{"NUMCP", &MOUVE1};
  host::Champ MOUVE1_MTDEB{"MTDEB", &MOUVE1};
  host::Champ MOUVE1_MTCRE{"MTCRE", &MOUVE1};
  host::Champ MOUVE2_UNIQ{"UNIQ", &MOUVE2};
  host::Champ MOUVE2_MTDEB{"MTDEB", &MOUVE2};
  host::Champ MOUVE2_MTCRE{"MTCRE", &MOUVE2};
  host::Champ MOUVE2_RELET{"RELET", &MOUVE2};
  host::Champ MOUVE2_DTLET{"DTLET", &MOUVE2};
  host::Champ MOUVE2_DTOPE{"DTOPE", &MOUVE2};
  host::Champ PIECE1_NPIES{"NPIES", &PIECE1};
  host::Champ PIECE1_NPIEC{"NPIEC", &PIECE1};
  host::Champ PIECE1_MONNAIE_IDENT{"MONNAIE_IDENT", &PIECE1};
  host::Champ PIECE1_COURS{"COURS", &PIECE1};
  host::Champ PIECE1_DTPIE{"DTPIE", &PIECE1};
  host::Champ ECHEA_NUSYS{"NUSYS", &ECHEA};
  host::Champ ECHEA_UNIQ{"UNIQ", &ECHEA};
  host::Champ ECHEA_UNIQR{"UNIQR", &ECHEA};
  host::Champ ECHEA_MTECH{"MTECH", &ECHEA};
  host::Champ ECHEA_MTECHS{"MTECHS", &ECHEA};
  host::Champ ECHEA_MTPAY{"MTPAY", &ECHEA};
  host::Champ ECHEA_MTPAYS{"MTPAYS", &ECHEA};
  host::Champ ECHEA_MTRES{"MTRES", &ECHEA};
  host::Champ ECHEA_MTRESS{"MTRESS", &ECHEA};
  host::Champ ECHEA_RELET{"RELET", &ECHEA};
  host::Champ ECHEA2_UNIQ{"UNIQ", &ECHEA2};
  host::Champ ECHEA2_UNIQR{"UNIQR", &ECHEA2};
  host::Champ ECHEA2_MTPAY{"MTPAY", &ECHEA2};
  host::Champ ECHEA2_RELET{"RELET", &ECHEA2};
  host::Champ ECHEA2_NUSYS{"NUSYS", &ECHEA2};
  host::Champ EAEUR_NINST{"NINST", &EAEUR};
  host::Champ EAEUR_NUMJL{"NUMJL", &EAEUR};
  host::Champ EAEUR_NPICPTA{"NPICPTA", &EAEUR};
  host::Champ EAEUR_NUMCP{"NUMCP", &EAEUR};
  host::Champ EAEUR_LIBECR{"LIBECR", &EAEUR};
  host::Champ EAEUR_MONTANT{"MONTANT", &EAEUR};
  host::Champ EAEUR_SENS{"SENS", &EAEUR};
  host::Champ EAEUR_NUMENG{"NUMENG", &EAEUR};
  host::Champ JONAL_NUMJL{"NUMJL", &JONAL};
  host::Champ JONAL_RAZPI{"RAZPI", &JONAL};
  host::Champ JONAL_PREFIXPI{"PREFIXPI", &JONAL};
  host::Champ PARAM_MONNAIE_IDENT, PARAM_PCECC, PARAM_PCECP, PARAM_PCEEC, PARAM_PCEEP, PARAM_PJOCHAN, PARAM_PJOEURO,
      PARAM_PDDEX, PARAM_PDFEX;

  // The settlement's own amounts, in keeping, invoice and settlement currency.
  host::Monnaie DBL_MT_ECHEANCE_EN_MONNAIE_TENUE{"DBL_MT_ECHEANCE_EN_MONNAIE_TENUE", "", "", 0, owner_};
  host::Monnaie DBL_MT_ECHEANCE_EN_MONNAIE_FACTURE{"DBL_MT_ECHEANCE_EN_MONNAIE_FACTURE", "", "", 0, owner_};
  host::Monnaie DBL_MT_REGT_EN_MONNAIE_TENUE{"DBL_MT_REGT_EN_MONNAIE_TENUE", "", "", 0, owner_};
  host::Monnaie DBL_MT_REGT_EN_MONNAIE_REGT{"DBL_MT_REGT_EN_MONNAIE_REGT", "", "", 0, owner_};
  host::Monnaie DBL_RESTE_A_PAYER_EN_MONNAIE_TENUE{"DBL_RESTE_A_PAYER_EN_MONNAIE_TENUE", "", "", 0, owner_};
  host::Monnaie DBL_RESTE_A_PAYER_EN_MONNAIE_FACTURE{"DBL_RESTE_A_PAYER_EN_MONNAIE_FACTURE", "", "", 0, owner_};
};

}  // namespace posting
