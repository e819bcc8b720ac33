/*
 * Lists the rows of NUMPI_CANCELLED, filtered by journal and by the day of the operation, either
 * as one text line per number on a stream or as a printed list written to a file. Both outputs go
 * through forEachCancelled, which checks the journal and the bounds, runs one query and hands each
 * row to a callback with its days already in shown form. Printing opens its own session on the
 * dossier. It registers the layout under kModule before pointing the printer at the file, and it
 * writes the rows inside session.action, between commencer and terminer. isoBound and isoPeriod
 * turn typed JJ/MM/AAAA bounds into the stored form the query compares.
 */
#include "app/cancelled_numbers.h"

#include <functional>

#include "app/reports/report.h"
#include "app/script.h"
#include "dossier/dossier.h"
#include "host/error.h"
#include "host/session.h"
#include "model/impression.h"
#include "model/layout.h"

namespace app {

namespace {

// The key registerLayout's layout is stored under and that printer.commencer names, so both uses
// must stay the same text.
constexpr const char* kModule = "MIRVAE-IMPR_ANNULATIONS";

// One row ready to show: day and cancelledOn have been through shownDay, the other fields are as
// stored.
struct Cancelled {
  std::string journal, npiec, day, cancelledOn, cancelledAt, user, reason;
};

// A stored day that host::lireJour cannot read, or reads as the empty day, comes back unchanged
// instead of throwing, so one odd row never stops the listing.
std::string shownDay(const std::string& iso) {
  std::optional<host::Jour> day = host::lireJour(iso);
  return day && *day ? host::jourTexte(*day) : iso;
}

void forEachCancelled(host::Database& db, const CancelledRequest& r, const std::function<void(const Cancelled&)>& row) {
  // A journal mistyped would answer that it has no gap.
  if (!r.journal.empty()) reports::requireJournal(db, r.journal);
  // Each "?n = ''" test makes an empty filter match every row: no journal lists them all, and an
  // empty bound leaves that side of the period open.
  host::Statement s = db.prepare(
      "SELECT NUMJL, NPIEC, DTOPE, CANCELLED_ON, CANCELLED_AT, USERNAME, REASON FROM NUMPI_CANCELLED "
      "WHERE (?1 = '' OR NUMJL = ?1) AND (?2 = '' OR DTOPE >= ?2) AND (?3 = '' OR DTOPE <= ?3) "
      "ORDER BY NUMJL, CLE, NUMERO");
  // The bounds are checked before anything is bound, so a date that does not read, or a reversed
  // period, throws before any row is read.
  const auto [from, to] = isoPeriod(r.from, r.to, "--from", "--to");
  s.bind(1, r.journal).bind(2, from).bind(3, to);
  while (s.step())
    row({s.text(0), s.text(1), shownDay(s.text(2)), shownDay(s.text(3)), s.text(4), s.text(5), s.text(6)});
}

model::Layout registerLayout() {
  using model::Zone;
  auto column = [](const char* title, const char* name, double width) {
    return Zone{.title = title, .name = name, .format = model::Format::text, .width = width, .total = false};
  };
  model::Layout l;
  l.title = "Numéros annulés";
  l.heading = {column("Journal", "VJOURNAL", 1), column("Période", "VPERIODE", 1)};
  l.columns = {column("Journal", "NUMJL", 0.7),           column("N° pièce", "NPIEC", 1),
               column("Date de l'opération", "DTOPE", 1), column("Annulé le", "CANCELLED_ON", 1.3),
               column("Utilisateur", "USERNAME", 1),      column("Motif", "REASON", 2)};
  l.empty = "Aucun numéro de pièce annulé";
  return l;
}

}  // namespace

// The count only feeds the closing sentence: zero rows gives "Aucun numéro de pièce annulé",
// followed by the journal when one was asked for.
void listerAnnulations(host::Database& db, const CancelledRequest& r, std::ostream& out) {
  int count = 0;
  forEachCancelled(db, r, [&](const Cancelled& c) {
    out << c.npiec << " (journal " << c.journal << ", opération du " << c.day << ") annulé le " << c.cancelledOn
        << " à " << c.cancelledAt << " par " << c.user << " : " << c.reason << "\n";
    ++count;
  });
  out << (count == 0 ? "Aucun numéro de pièce annulé" : std::to_string(count) + " numéro(s) de pièce annulé(s)")
      << (r.journal.empty() ? "" : " dans le journal " + r.journal) << ".\n";
}

// The module is registered on each call before printing starts.
std::string imprimerAnnulations(const CancelledRequest& r) {
  chargerModules();
  host::ReponsesPreparees nobody;
  host::Session session(dossier::ouvrirDossier(r.dossier), nobody, userName());
  model::registerLayout(kModule, registerLayout());
  model::DestinationGuard guard;
  model::Imprimante& printer = model::Imprimante::courante();
  printer.versFichier(r.output);
  // The rows are read through session.base(), the session's own connection, not a database handed
  // in by the caller.
  bool printed = session.action([&] {
    printer.commencer(kModule, "");
    // The heading shows the bounds as typed, with "..." for an open side and "tous" for no
    // journal.
    printer.entete({{"VJOURNAL", r.journal.empty() ? "tous" : r.journal},
                    {"VPERIODE", (r.from.empty() ? "..." : r.from) + " au " + (r.to.empty() ? "..." : r.to)}});
    forEachCancelled(session.base(), r, [&](const Cancelled& c) {
      // The printed CANCELLED_ON column joins the shown day and the time of the cancellation.
      printer.ecrire(c.npiec, {"fiche",
                               c.npiec,
                               {{"NUMJL", c.journal},
                                {"NPIEC", c.npiec},
                                {"DTOPE", c.day},
                                {"CANCELLED_ON", c.cancelledOn + " " + c.cancelledAt},
                                {"USERNAME", c.user},
                                {"REASON", c.reason}}});
    });
    printer.terminer();
  });
  // When the action fails, the last "erreur" text of the transcript becomes the message, and a
  // generic one is used when there is none.
  std::vector<std::string> errors = session.transcript().textes("erreur");
  if (!printed) throw host::HostError(errors.empty() ? "impression en échec" : errors.back());
  return printer.dernierFichier();
}

// For example "05/03/2024" becomes its jourIso form, and "" stays "" to mean no bound. A text that
// reads as the empty day is refused like one that does not read at all.
std::string isoBound(const std::string& text, const char* option) {
  if (text.empty()) return "";
  std::optional<host::Jour> day = host::lireJour(text);
  if (!day || !*day) throw host::HostError("« " + text + " » n'est pas une date (JJ/MM/AAAA) : " + option);
  return host::jourIso(*day);
}

// The bounds are compared as stored text, while the message quotes them as typed. A from of
// 31/03/2024 with a to of 01/03/2024 throws, and an empty side skips the check.
std::pair<std::string, std::string> isoPeriod(const std::string& from, const std::string& to, const char* fromOption,
                                              const char* toOption) {
  std::pair<std::string, std::string> period{isoBound(from, fromOption), isoBound(to, toOption)};
  // Bounds the wrong way round would answer nothing, as if there were nothing.
  if (!period.first.empty() && !period.second.empty() && period.first > period.second)
    throw host::HostError("la période du " + from + " au " + to + " finit avant de commencer");
  return period;
}

}  // namespace app
