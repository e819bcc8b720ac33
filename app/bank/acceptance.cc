#include "app/bank/acceptance.h"

#include <functional>
#include <optional>

#include "app/script.h"
#include "dossier/dossier.h"
#include "host/account_totals.h"
#include "host/audit.h"
#include "host/automate.h"
#include "host/clock.h"
#include "host/error.h"
#include "host/session.h"
#include "host/value.h"
#include "model/mains.h"

namespace app::bank {

namespace {

using host::HostError;

std::string lineName(long long line) { return "la ligne de relevé n° " + std::to_string(line); }

// Runs one gesture of `hands`; a refusal throws with what the screen said.
void must(host::Session& session, const std::string& what, const std::function<bool()>& hands) {
  const host::Transcript& t = session.transcript();
  std::size_t from = t.oubliees() + t.entrees().size();
  if (hands()) return;
  // What the screen said; a refused value only when nothing says why ("OBJECT = value"
  // names the screen's field, not the person's words).
  std::string said, value;
  for (const host::Entree& e : t.depuis(from))
    if (e.sorte == "message" || e.sorte == "erreur" || e.sorte == "question")
      said += (said.empty() ? "" : " ; ") + e.texte;
    else if (e.sorte == "refus" && value.empty())
      value = e.texte.substr(e.texte.find(" = ") == std::string::npos ? 0 : e.texte.find(" = ") + 3);
  if (said.empty() && !value.empty()) said = "la valeur « " + value + " » n'est pas acceptée";
  throw HostError("l'écran de saisie refuse " + what + (said.empty() ? "" : " : " + said));
}

// The person at the keyboard while a line is entered: settles on the justification
// the due dates proposed, each with its sign as the screen shows it (a credit note's
// negative), saves when asked what to do, and stops at any other question, whose text
// becomes the reason given, as does any other dialog (an information the save gives
// instead of saving). The line of what goes on account is justified by nothing: its
// justification is left as it opened.
class Bookkeeper : public host::UserAgent {
 public:
  explicit Bookkeeper(const Proposal& p) : p_(p) {}
  bool oui(const std::string& question) override { throw HostError("question « " + question + " »"); }
  std::string dialogue(const std::string&, const std::string& text, const std::vector<std::string>& choices) override {
    for (const std::string& c : choices)
      if (c == "1~Enregistrer") return "1";
    throw HostError(text);
  }
  std::optional<std::string> choisir(const std::string&, const std::vector<std::string>&,
                                     const std::vector<std::string>&) override {
    return std::nullopt;
  }
  void piloter(host::Session& session, host::Automate& screen) override {
    if (screen.code().find("GEST_JUS") == std::string::npos) {
      // A breakdown the account requires: the one the screen proposes is taken.
      if (model::appuyer(session, "VALID_DOC") && session.ecranCourant() == &screen && !screen.estTermine())
        model::fermer(session);
      return;
    }
    if (p_.settles.empty() || justified_) {
      must(session, "de laisser le reste en acompte", [&] { return model::appuyer(session, "ABAND"); });
      return;
    }
    justified_ = true;
    auto rows = model::lignes(session);
    for (const Settled& s : p_.settles) {
      std::size_t n = 0;
      while (n < rows.size() && rows[n]["NUSYS"] != std::to_string(s.nusys)) ++n;
      if (n == rows.size()) throw HostError("la justification n'offre plus l'échéance de la pièce " + s.piece);
      must(session, "l'échéance de la pièce " + s.piece, [&] {
        return model::allerLigne(session, static_cast<int>(n) + 1) &&
               model::saisir(session, "LST_MIRVAJUS_M02.MTREGS", s.amount.toString());
      });
    }
    must(session, "la justification", [&] { return model::appuyer(session, "VALID"); });
  }

 private:
  const Proposal& p_;
  bool justified_ = false;  // the settled due dates' line is entered, the next one goes on account
};

// Written with the save, in its unit: the line entered, its bank movement marked, the trail.
struct LineEntered : host::Database::FinDUnite {
  Proposal p;
  std::string user, kind, operation;
  long long trailBefore = 0;     // the trail's last row when the unit began to save
  std::string* saved = nullptr;  // told the operation's IDENT
  void finir(host::Database& db) override {
    // The operation this unit saved: the unit holds the dossier from its first write,
    // so the save the trail records after the row it held then. None: nothing was saved.
    host::Statement last =
        db.prepare("SELECT IDENT FROM AUDIT WHERE ACTION = ? AND SEQ > ? ORDER BY SEQ DESC LIMIT 1");
    last.bind(1, host::audit::kOperationSaved).bind(2, trailBefore);
    if (!last.step()) throw HostError(lineName(p.line) + " : l'opération n'a pas été enregistrée");
    operation = last.text(0);
    host::Statement op = db.prepare("SELECT NPIES, NPIEC FROM MIRVAE WHERE IDENT = ?");
    op.bind(1, operation);
    if (!op.step() || op.text(0).empty()) throw HostError(lineName(p.line) + " : l'opération n'est pas comptabilisée");
    host::Statement mark = db.prepare("UPDATE MOUVE SET RRAPB = ? WHERE NPIES = ? AND NUMCP = ?");
    mark.bind(1, reconciliationMark(p.statement)).bind(2, op.text(0)).bind(3, p.bankAccount);
    mark.step();
    if (db.changements() == 0) throw HostError(lineName(p.line) + " : l'opération ne mouvemente pas " + p.bankAccount);
    host::Statement marked = db.prepare("SELECT DTOPE, MTDEB, MTCRE FROM MOUVE WHERE NPIES = ? AND NUMCP = ?");
    marked.bind(1, op.text(0)).bind(2, p.bankAccount);
    host::Decimal moved;
    while (marked.step()) {
      const host::AccountSums sums{
          host::Valeur::depuisTexte(host::Genre::Monnaie, marked.text(1), "MOUVE.MTDEB").decimal(),
          host::Valeur::depuisTexte(host::Genre::Monnaie, marked.text(2), "MOUVE.MTCRE").decimal()};
      host::countPointed(db, p.bankAccount, marked.text(0), sums);
      moved += sums.debit - sums.credit;
    }
    // Pointed, the bank's movement is the statement's line, to the cent.
    if (p.booked && moved != *p.booked)
      throw HostError(lineName(p.line) + " : l'opération mouvemente " + p.bankAccount + " de " + moved.toString() +
                      ", le relevé dit " + p.booked->toString());
    host::Statement line = db.prepare("UPDATE BANK_LINE SET OPERATION = ? WHERE IDENT = ?");
    line.bind(1, operation).bind(2, p.line);
    line.step();
    *saved = operation;
    host::audit::record(db, {host::audit::kStatementLineEntered, kind, operation, op.text(1), "",
                             host::audit::json({{"RELEVE", std::to_string(p.statement)},
                                                {"LIGNE", std::to_string(p.line)},
                                                {"MONTANT", p.amount.toString()},
                                                {"COMPTE", p.account},
                                                {"MOTIF", p.reason}})},
                        user);
  }
};

// The entry screen a line goes through: 4 for a bank, 5 for cash; 6, the miscellaneous
// operations, for a rule's account the bank and cash screens do not take (they take
// either tiers or expense and revenue accounts, as the dossier says).
int kindOf(host::Database& db, const Proposal& p) {
  host::Statement s = db.prepare(
      "SELECT b.NATUC, coalesce(c.NATUC, ''), (SELECT PRE19 FROM PARAM WHERE PNUME = 1) FROM COMPT b "
      "LEFT JOIN COMPT c ON c.NUMCP = ?2 WHERE b.NUMCP = ?1");
  s.bind(1, p.bankAccount).bind(2, p.account);
  std::string bank = s.step() ? s.text(0) : "";
  if (bank != "B" && bank != "I") throw HostError("le compte " + p.bankAccount + " n'est ni une banque ni une caisse");
  const bool payment = p.amount.sign() < 0;
  const char* taken = s.text(2) == "1" ? (payment ? "H" : "P") : (payment ? "F" : "C");
  // Due dates are settled on the treasury screens only: a tiers they refuse is refused in words.
  if (p.settles.empty() && s.text(1).find(taken) == std::string::npos) return 6;
  return bank == "B" ? 4 : 5;
}

void typeOperation(host::Session& session, const Proposal& p, int kind) {
  const std::string k = std::to_string(kind);
  must(session, "l'ouverture des opérations", [&] { return model::ouvrir(session, "MIRVAE-ACCES" + k); });
  must(session, "la création", [&] { return model::appuyer(session, "CREER"); });
  if (kind != 6 && model::valeur(session, "MIRVAE.NUMCP") != p.bankAccount)
    must(session, "le compte " + p.bankAccount, [&] { return model::saisir(session, "MIRVAE.NUMCP", p.bankAccount); });
  const std::string date = host::jourTexte(host::lireJour(p.day).value_or(host::Jour()));
  must(session, "la date " + date, [&] { return model::saisir(session, "MIRVAE.DTOPE", date); });
  const bool receipt = p.amount.sign() > 0;
  if (kind != 6)
    must(session, "le sens", [&] { return model::saisir(session, "MIRVAE.TYPE_DR", receipt ? "R" : "D"); });
  if (!p.currency.empty())
    must(session, "la devise " + p.currency, [&] { return model::saisir(session, "MIRVAE.MONNAIE_IDENT", p.currency); });
  if (!p.rate.isZero())
    must(session, "le cours " + p.rate.toString(), [&] { return model::saisir(session, "MIRVAE.COURS", p.rate.toString()); });
  // The piece's label is what the bank said (or the rule's): the ledger labels every
  // movement of the piece with it.
  if (!p.libec.empty())
    must(session, "le libellé « " + p.libec + " »", [&] { return model::saisir(session, "MIRVAE.INPIE", p.libec); });
  // Miscellaneous: the bank account's line first, on the debit for a receipt. A tiers
  // paid more than it owed: the due dates' line, then the rest's, on account.
  struct Row {
    std::string account;
    const char* side;
    host::Decimal amount;
  };
  const host::Decimal whole = p.amount.abs();
  std::vector<Row> rows{{p.account, "", whole}};
  if (kind == 6) rows = {{p.bankAccount, receipt ? "D" : "C", whole}, {p.account, receipt ? "C" : "D", whole}};
  if (!p.settles.empty() && !p.onAccount.isZero())
    rows = {{p.account, "", whole - p.onAccount}, {p.account, "", p.onAccount}};
  for (const Row& row : rows)
    must(session, "la ligne au compte " + row.account, [&] {
      return model::nouvelleLigne(session) && model::saisir(session, "LST_MIRVAL.NUMCP", row.account) &&
             (kind != 6 || model::saisir(session, "LST_VLIBSENS_DC", row.side)) &&
             model::saisir(session, "LST_MIRVAL.LIBEC", p.libec) &&
             model::saisir(session, "LST_V_HT", row.amount.toString()) && model::validerLigne(session);
    });
}

}  // namespace

std::string reconciliationMark(long long statement) { return "R" + std::to_string(statement); }

Accepted accept(const std::string& dossier, const Proposal& p, const std::string& user) {
  if (p.account.empty()) throw HostError(lineName(p.line) + " n'a pas de proposition : " + p.reason);
  app::chargerModules();
  auto db = dossier::ouvrirDossier(dossier);
  const int kind = kindOf(*db, p);
  Bookkeeper agent(p);
  host::Session session(std::move(db), agent, user);
  Accepted done{p.line, "", ""};
  try {
    typeOperation(session, p, kind);
    must(session, "l'enregistrement", [&] {
      return session.action([&] {
        // Taken in the unit of the save: of two people entering the line at once, the
        // second finds it entered when the first has committed, and saves nothing.
        host::Statement claim = session.base().prepare(
            "UPDATE BANK_LINE SET STATUS = 'E', DONE_BY = ?, DONE_AT = ? WHERE IDENT = ? AND STATUS = ''");
        claim.bind(1, user).bind(2, host::clock::utcNow()).bind(3, p.line);
        claim.step();
        if (session.base().changements() == 0)
          throw HostError(lineName(p.line) + " est déjà saisie par un autre utilisateur : rien n'est enregistré");
        host::Statement trail = session.base().prepare("SELECT coalesce(max(SEQ), 0) FROM AUDIT");
        trail.step();
        const long long trailBefore = trail.integer(0);
        if (!model::appuyer(session, "B_VALID_DOC") || session.actionEchouee()) return;
        auto& work = session.base().aFinir<LineEntered>("bank.line");
        work.p = p, work.user = user, work.trailBefore = trailBefore, work.kind = kind == 4 ? "BQ" : kind == 5 ? "CA" : "OD";
        work.saved = &done.ident;
      });
    });
    session.fermerTout();
  } catch (...) {
    session.fermerTout();
    throw;
  }
  auto after = dossier::ouvrirDossier(dossier);
  host::Statement piece = after->prepare("SELECT NPIEC FROM MIRVAE WHERE IDENT = ?");
  piece.bind(1, done.ident);
  done.npiec = piece.step() ? piece.text(0) : "";
  return done;
}

Accepted accept(const std::string& dossier, long long line, const std::string& user, const std::string& account) {
  return accept(dossier, proposal(*dossier::ouvrirDossier(dossier), line, account), user);
}

std::vector<Accepted> acceptAll(const std::string& dossier, const std::string& bankAccount, const std::string& user,
                                std::vector<std::string>& refused) {
  std::vector<Accepted> done;
  for (const Proposal& p : proposals(*dossier::ouvrirDossier(dossier), bankAccount)) {
    if (p.account.empty()) continue;
    try {
      done.push_back(accept(dossier, p, user));
    } catch (const HostError& e) {
      refused.push_back(std::to_string(p.line) + " : " + e.what());
    }
  }
  return done;
}

}  // namespace app::bank
