/*
 * Keeps received supplier invoice files in RECEIVED_INVOICE, where an empty STATUS means waiting,
 * 'E' entered and 'R' set aside. receiveInvoice checks the file with the reader, refuses identical
 * content, and stores it with the next identifier and an audit record. invoicesToReview rereads
 * every waiting file, asks propose for its entry, and marks as entered those whose operation was
 * saved meanwhile. acceptReceived imports one invoice and marks it; setAsideReceived marks one
 * with a reason and an audit record.
 */
#include "app/einvoice/folder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>

#include "app/einvoice/reader.h"
#include "dossier/dossier.h"
#include "host/audit.h"
#include "host/clock.h"
#include "host/error.h"
#include "host/text.h"
#include "host/value.h"

namespace einvoice {

namespace {

using host::Decimal;

// The STATUS = '' condition leaves a row already entered or set aside unchanged, without any
// error.
void mark(host::Database& db, long long ident, const char* status, const std::string& operation,
          const std::string& user, const std::string& at, const std::string& reason) {
  host::Statement s = db.prepare(
      "UPDATE RECEIVED_INVOICE SET STATUS = ?, OPERATION = ?, DONE_BY = ?, DONE_AT = ?, REASON = ? "
      "WHERE IDENT = ? AND STATUS = ''");
  s.bind(1, status).bind(2, operation).bind(3, user).bind(4, at).bind(5, reason).bind(6, ident);
  s.step();
}

}  // namespace

long long receiveInvoice(host::Database& db, const std::string& path, const std::string& user) {
  readInvoiceFile(path);  // refused with its reason when it is no invoice
  // The raw bytes are reread for storage; duplicates are found by comparing those bytes, so the
  // same invoice exported again with other bytes counts as new.
  std::ifstream in(path, std::ios::binary);
  std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The duplicate check, the identifier, the insert and the audit record share one transaction; a
  // throw before commit() leaves it uncommitted.
  host::Transaction unit(db);
  host::Statement same = db.prepare("SELECT IDENT FROM RECEIVED_INVOICE WHERE CONTENT = ?");
  same.bind(1, content);
  if (same.step())
    throw host::HostError("ce fichier est déjà dans les factures reçues (n° " + same.text(0) + ") : rien n'est ajouté");
  // Rows 1, 2 and 5 give 6; an empty table gives 1.
  host::Statement next = db.prepare("SELECT coalesce(max(IDENT), 0) + 1 FROM RECEIVED_INVOICE");
  next.step();
  long long ident = next.integer(0);
  host::Statement s = db.prepare(
      "INSERT INTO RECEIVED_INVOICE (IDENT, FILE_NAME, CONTENT, RECEIVED_AT, RECEIVED_BY) VALUES (?, ?, ?, ?, ?)");
  s.bind(1, ident).bind(2, std::filesystem::path(path).filename().string()).bind(3, content);
  s.bind(4, host::clock::utcNow()).bind(5, user);
  s.step();
  host::audit::record(db, {host::audit::kImport, "facture_recue", std::to_string(ident), "", "",
                           host::audit::json({{"FICHIER", std::filesystem::path(path).filename().string()}})},
                      user);
  unit.commit();
  return ident;
}

// Only a waiting row matches, so an entered or set-aside invoice gets the same error as an unknown
// identifier.
Invoice receivedInvoice(host::Database& db, long long ident) {
  host::Statement s = db.prepare("SELECT CONTENT, FILE_NAME FROM RECEIVED_INVOICE WHERE IDENT = ? AND STATUS = ''");
  s.bind(1, ident);
  if (!s.step()) throw host::HostError("aucune facture reçue n° " + std::to_string(ident) + " n'attend d'être revue");
  return readInvoice(s.text(0), s.text(1));
}

std::vector<Received> invoicesToReview(host::Database& db) {
  struct Waiting {
    Received r;
    std::string content;  // the file as received
    std::optional<Invoice> invoice;
    Entry entry;
  };
  std::vector<Waiting> waiting;
  host::Statement s = db.prepare(
      "SELECT IDENT, FILE_NAME, RECEIVED_BY, RECEIVED_AT, CONTENT FROM RECEIVED_INVOICE WHERE STATUS = '' ORDER BY IDENT");
  while (s.step()) {
    Waiting& w = waiting.emplace_back();
    w.r.ident = s.integer(0), w.r.fileName = s.text(1), w.r.receivedBy = s.text(2), w.r.receivedAt = s.text(3);
    w.content = s.text(4);
  }
  // A file that no longer reads keeps the error text as its state and no invoice; when propose
  // throws, the invoice is kept but its entry stays empty.
  for (Waiting& w : waiting) {
    try {
      w.invoice = readInvoice(w.content, w.r.fileName);
      const Invoice& inv = *w.invoice;
      w.r.seller = inv.seller.name;
      w.r.number = inv.number;
      w.r.date = host::jourTexte(inv.issueDate);
      w.r.total = inv.grandTotal.toString() + " " + inv.currency;
      w.entry = propose(db, inv);
      w.r.state = "prête";
    } catch (const host::HostError& e) {
      w.r.state = e.what();
    }
  }

  // An operation that holds a supplier's number is the entry of one invoice of the
  // folder at most: the one entered from it; else, saved by hand meanwhile, the oldest
  // waiting with its total and currency, or the only one waiting with that number. The
  // others with the same number wait, said entered already, for a person to decide.
  std::set<std::string> claimed;
  // Operations already marked on an entered row are claimed from the start and never given to a
  // second row.
  host::Statement entered = db.prepare("SELECT OPERATION FROM RECEIVED_INVOICE WHERE STATUS = 'E'");
  while (entered.step()) claimed.insert(entered.text(0));
  // True when the operation's TTC equals the proposal's and its currency is blank or the
  // invoice's: an operation of 120.00 with no currency matches any 120.00 invoice.
  auto sameAmounts = [&](const Waiting& w) {
    host::Statement op = db.prepare("SELECT TTC, MONNAIE_IDENT FROM MIRVAE WHERE IDENT = ?");
    op.bind(1, w.entry.entered);
    return op.step() && Decimal::parse(op.text(0)) == w.entry.ttc &&
           (op.text(1).empty() || op.text(1) == w.invoice->currency);
  };
  std::vector<Received> out;
  for (Waiting& w : waiting) {
    const std::string& op = w.entry.entered;
    if (!w.invoice || op.empty()) {
      out.push_back(w.r);
      continue;
    }
    bool mine = false;
    // Rows are in IDENT order, so the oldest row with matching amounts takes the operation; with
    // no match, the row takes it only when alone. If rows 4 and 7 both point at one operation and
    // only 7 matches amounts, 7 is marked and 4 is said entered already.
    if (!claimed.count(op)) {
      std::vector<const Waiting*> same;
      for (const Waiting& other : waiting)
        if (other.entry.entered == op && other.invoice) same.push_back(&other);
      auto match = std::find_if(same.begin(), same.end(), [&](const Waiting* x) { return sameAmounts(*x); });
      mine = match != same.end() ? *match == &w : same.size() == 1;
    }
    if (!mine) {
      w.r.state = alreadyEntered(db, *w.invoice, w.entry);
      out.push_back(w.r);
      continue;
    }
    // Claimed at once so later rows proposing the same operation fall to the not-mine branch.
    claimed.insert(op);
    // Saved by hand meanwhile: the trail says by whom.
    host::Statement who = db.prepare(
        "SELECT USERNAME, AT FROM AUDIT WHERE IDENT = ? AND ACTION = 'operation.enregistree' ORDER BY SEQ LIMIT 1");
    who.bind(1, op);
    bool known = who.step();
    try {
      // Without an audit row, the mark has an empty user and the current time.
      mark(db, w.r.ident, "E", op, known ? who.text(0) : "", known ? who.text(1) : host::clock::utcNow(), "");
    } catch (const host::HostError&) {
      // A session that may not write leaves it for the next to mark: it is entered all the same.
    }
  }
  return out;
}

Imported acceptReceived(const std::string& dossier, long long ident, const std::string& user) {
  // receivedInvoice throws for a row not waiting before importInvoice is called, so nothing is
  // imported then; the row is marked only after the import returns.
  Invoice inv = receivedInvoice(*dossier::ouvrirDossier(dossier), ident);
  Imported done = importInvoice(dossier, inv, user);
  mark(*dossier::ouvrirDossier(dossier), ident, "E", done.ident, user, host::clock::utcNow(), "");
  return done;
}

void setAsideReceived(host::Database& db, long long ident, const std::string& user, const std::string& typedReason) {
  const std::string reason = host::text::composed(typedReason);
  // Called for its check alone: an unknown or no longer waiting invoice is refused before the
  // reason is looked at.
  receivedInvoice(db, ident);
  // A reason of only spaces and tabs counts as none.
  if (reason.find_first_not_of(" \t") == std::string::npos)
    throw host::HostError("dites pourquoi la facture reçue n° " + std::to_string(ident) + " est écartée");
  host::Transaction unit(db);
  mark(db, ident, "R", "", user, host::clock::utcNow(), reason);
  host::audit::record(db, {host::audit::kImport, "facture_ecartee", std::to_string(ident), "", "",
                           host::audit::json({{"MOTIF", reason}})},
                      user);
  unit.commit();
}

}  // namespace einvoice
