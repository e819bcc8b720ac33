// The closing of the dossier's exercise (`mirvae cloturer`): its result computed, its
// balance-sheet accounts and open due dates carried into the next exercise by one
// opening piece, and the dossier moved on to that exercise.
//
// What the closing writes, in one unit of work with its audit record:
// - a row of EXERCISE: the dates, the result (classes 7 less classes 6, keeping
//   currency), who closed it, the opening piece;
// - the opening piece, dated the first day of the next exercise, in the dossier's
//   carried-forward journal (TYPJL "R", the journal "AN" made when there is none): one
//   movement per account outside classes 6 and 7 with its balance, the result on the
//   first account 120… (profit, credit) or 129… (loss, debit), and on a tiers account
//   one movement per open due date, which carries a new due date for what remains;
//   a due date that a movement dated after the end settled was open at the end: it is
//   carried, and the new due date takes that settlement and its lettering group;
//   each movement names in JLNOR the journal the justification reads its type from;
// - the old due date closed by the new movement, both in the lettering group of the
//   old invoice (its earlier settlements' group, else a new one): the receipt that
//   settles the new due date next year letters the old invoice with it;
// - PARAM: PDDEX the day after the old end, PDFEX twelve months later less a day
//   (whatever the old exercise's length), PDTCL moved to the new end when it was not
//   past the old one, PXCLO "N": the new exercise is open to entry;
// - NUMPI: the counters keyed "N" dropped and those keyed "N+1" keyed "N", so that the
//   pieces numbered ahead for the new exercise keep their numbers; monthly keys stay.
//
// The balances run from the first movement of the books, or from the start of the
// exercise when an earlier one was closed here (its opening piece carries the past).
#pragma once

#include <string>

#include "host/decimal.h"
#include "host/value.h"

namespace host {
class Database;
}

namespace app::closing {

struct ClosedExercise {
  host::Jour start, end;           // the exercise closed
  host::Decimal result;            // profit (positive) or loss, keeping currency
  std::string openingPiece;        // NPIES of the opening piece; "" when nothing is carried
  int movements = 0, dueDates = 0; // the opening piece's movements, the due dates carried
  host::Jour nextStart, nextEnd;   // the exercise opened
};

// Closes the current exercise as `user`. Refuses by HostError, naming
// each cause, with nothing written: the exercise already closed; an operation of the
// exercise not posted, a piece of the exercise not validated (the first ones and how
// many); the result account missing from the chart; no journal to carry forward in;
// piece numbers of the exercise held by an entry under way; books that do not balance.
ClosedExercise closeExercise(host::Database& db, const std::string& user);

// The closing told in French, as the command prints it.
std::string describe(const ClosedExercise& closed);

}  // namespace app::closing
