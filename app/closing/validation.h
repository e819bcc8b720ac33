// Making the books definitive: the validation of the pieces up to a day (PIECE.IMPUT
// "O", which the screens then refuse to modify or remove), and the closing of a
// journal's month (JONAL.CLOAM, which the entry screens then refuse to date in).
//
// Each runs in one unit of work with its VALIDATION row and its audit record: a
// refusal (HostError naming its cause) writes nothing.
#pragma once

#include <chrono>
#include <string>

namespace host {
class Database;
}

namespace app::closing {

// The day "JJ/MM/AAAA" typed for `what`; HostError naming it for a text that is no day.
std::chrono::year_month_day typedDay(const std::string& text, const std::string& what);
// The month "MM/AAAA" typed for `what`; HostError naming it otherwise.
std::chrono::year_month typedMonth(const std::string& text, const std::string& what);

struct Validated {
  std::string until;     // YYYY-MM-DD
  long long pieces = 0;  // made definitive by this run; 0 when nothing was left to validate
  long long number = 0;  // its VALIDATION.NUMBER, 0 when nothing was written
  long long firstNvali = 0, lastNvali = 0;
  bool anyDated = true;  // with no piece left to validate: whether one is dated up to `until` at all
};

// Makes every piece dated up to `until` definitive, numbered on from the last NVALI in
// the order of their day, journal and piece number, validated today (host clock),
// and records the run under `user`. Refused when `until` is before the last run's
// day or after today, or while an operation dated from the exercise's start up to
// `until` is not posted (the first ones named, and how many). Nothing left to
// validate writes nothing.
Validated validate(host::Database& db, const std::chrono::year_month_day& until, const std::string& user);
// "12 pièces validées jusqu'au 31/03/2024 (n° 1 à 12)." or that there was nothing.
std::string said(const Validated& done);

struct ValidationState {
  std::string lastUntil;  // JJ/MM/AAAA of the last run, "" before any
  long long pending = 0;  // pieces not yet validated dated up to the day asked about
};
ValidationState validationState(host::Database& db, const std::chrono::year_month_day& until);

struct MonthClosed {
  std::string journal;
  std::string before, month;  // CLOAM before and after, YYYYMM ("" none before)
};

// Closes `journal` up to `month` (JONAL.CLOAM) once every piece of the journal dated
// up to the month's end is validated and every operation of it posted. Refused for
// an unknown journal, a month before the one closed already, or pieces still open
// (named); a month already closed writes nothing.
MonthClosed closeMonth(host::Database& db, const std::string& journal, const std::chrono::year_month& month,
                       const std::string& user);
std::string said(const MonthClosed& done);

}  // namespace app::closing
