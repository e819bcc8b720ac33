#include "app/closing/vat_return.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <sstream>

#include "app/reports/csv_writer.h"
#include "app/reports/report.h"
#include "app/script.h"
#include "dossier/dossier.h"
#include "host/audit.h"
#include "host/clock.h"
#include "host/currency.h"
#include "host/database.h"
#include "host/error.h"
#include "host/session.h"
#include "model/impression.h"
#include "model/layout.h"
#include "users/users.h"

namespace app::closing {

using host::Decimal;
using host::HostError;

namespace {

constexpr const char* kPayableAccount = "445510";
constexpr const char* kCreditAccount = "445670";
constexpr const char* kModule = "MIRVAE-IMPR_TVA";

enum class VatClass { Debits, Receipts, Deductible };

std::string iso(const host::Jour& day) { return host::jourIso(day); }
std::string shown(const host::Jour& day) { return host::jourTexte(day); }
std::string shownIso(const std::string& day) { return shown(host::lireJour(day).value_or(host::Jour())); }

host::Jour dayAfter(const host::Jour& day, int days) {
  return std::chrono::year_month_day{std::chrono::sys_days{*day} + std::chrono::days{days}};
}

Decimal money(const std::string& text) {
  if (text.empty()) return Decimal();
  std::optional<Decimal> amount = Decimal::parse(text);
  if (!amount) throw HostError("montant illisible dans le grand livre : « " + text + " »");
  return *amount;
}

std::string frenchRate(const Decimal& rate) {
  std::string text = rate.toString(0);
  std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

// "MM/AAAA" as (number before the slash, year); nothing for another text.
std::optional<std::pair<unsigned, int>> numberAndYear(const std::string& text) {
  std::size_t slash = text.find('/');
  if (slash == std::string::npos || slash == 0 || slash > 2 || text.size() != slash + 5 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c == '/' || (c >= '0' && c <= '9'); }))
    return std::nullopt;
  return std::make_pair(static_cast<unsigned>(std::stoul(text.substr(0, slash))), std::stoi(text.substr(slash + 1)));
}

VatPeriod periodOf(const std::string& text, unsigned months, unsigned count, const char* form) {
  std::optional<std::pair<unsigned, int>> read = numberAndYear(text);
  if (!read || read->first < 1 || read->first > count) throw HostError("« " + text + " » n'est pas " + form);
  using namespace std::chrono;
  const year_month first = year{read->second} / month{(read->first - 1) * months + 1};
  const year_month last = first + std::chrono::months{months - 1};
  return {year_month_day{first / 1}, year_month_day{last / std::chrono::last}, ""};
}

// What the return reads once: the class of each VAT account, the sales codes.
struct Chart {
  std::map<std::string, VatClass> accounts;
  std::map<std::string, bool> sales;  // VAT code -> a sales code
  std::map<std::string, std::string> owedOnDebits;  // account -> the one sales code owing on it, or "" for several

  explicit Chart(host::Database& db) {
    host::Statement s = db.prepare("SELECT COTVA, TYTVA, CITVA, CETVA, DETVA FROM CDTVA");
    std::map<std::string, VatClass> deductible;
    while (s.step()) {
      const bool sale = s.text(1) == "V";
      sales[s.text(0)] = sale;
      // An account is read as the sales codes use it, on debits before on receipts,
      // and as deductible only when no sales code owes on it.
      for (int column : {2, 3, 4}) {
        if (s.text(column).empty()) continue;
        if (!sale || column == 4) deductible.emplace(s.text(column), VatClass::Deductible);
        else if (column == 2) {
          accounts[s.text(column)] = VatClass::Debits;
          auto [it, first] = owedOnDebits.emplace(s.text(column), s.text(0));
          if (!first) it->second.clear();
        }
        else accounts.emplace(s.text(column), VatClass::Receipts);
      }
    }
    accounts.merge(deductible);
  }
  std::optional<VatClass> classOf(const std::string& account) const {
    auto it = accounts.find(account);
    return it == accounts.end() ? std::nullopt : std::optional(it->second);
  }
};

// A line of a piece as posted: its amount excluding tax with its code and account,
// then its VAT (vatAccount "" when it had none); a VAT movement alone has no line.
struct Item {
  std::string code, lineAccount, lineNature, vatAccount;
  Decimal base, vat;  // credit less debit
};

// The lines of piece `npies`, from the ledger or, `removed`, from what the ledger kept
// of it when it removed it.
std::vector<Item> itemsOf(host::Database& db, const Chart& chart, const std::string& npies, bool removed = false) {
  host::Statement s = db.prepare(std::string("SELECT m.NUMCP, m.COTVA, m.MTDEB, m.MTCRE, coalesce(c.NATUC, '') FROM ") +
                                 (removed ? "VAT_REMOVED_MOVE" : "MOUVE") +
                                 " m LEFT JOIN COMPT c ON c.NUMCP = m.NUMCP WHERE m.NPIES = ? ORDER BY m.NLIGS");
  s.bind(1, npies);
  std::vector<Item> items;
  bool waiting = false;  // the last item is a line whose VAT may come next
  while (s.step()) {
    const std::string account = s.text(0);
    const Decimal amount = money(s.text(3)) - money(s.text(2));
    const bool vat = chart.classOf(account).has_value();
    if (vat && waiting) {
      items.back().vatAccount = account;
      items.back().vat = amount;
    } else if (vat) {
      // Alone, VAT on an account of one rate is of that rate.
      auto only = chart.owedOnDebits.find(account);
      items.push_back({only == chart.owedOnDebits.end() ? "" : only->second, "", "", account, Decimal(), amount});
    } else if (!s.text(1).empty()) {
      items.push_back({s.text(1), account, s.text(4), "", amount, Decimal()});
    }
    waiting = !vat && !s.text(1).empty();
  }
  return items;
}

// The opening pieces of the exercises after a closing: they carry balances and due
// dates over, and owe or deduct nothing of their own.
std::set<std::string> openingPieces(host::Database& db) {
  std::set<std::string> pieces;
  host::Statement s = db.prepare("SELECT OPENING_NPIES FROM EXERCISE WHERE OPENING_NPIES <> ''");
  while (s.step()) pieces.insert(s.text(0));
  return pieces;
}

// The day a piece `alias` counts in the returns on: the last day of the return that
// declared it; a piece dated in a filed period (?n to ?n+1) that its return did not
// declare, entered after the filing, counts on ?n+2, the first day after the last filed
// return, in the next return filed; any other piece on its own day.
std::string declaredDay(const std::string& alias, int n) {
  const auto at = [n](int i) { return "?" + std::to_string(n + i); };
  return "coalesce((SELECT r.PERIOD_END FROM VAT_RETURN_PIECE d JOIN VAT_RETURN r ON r.PERIOD_START = d.PERIOD_START "
         "WHERE d.NPIES = " + alias + ".NPIES), CASE WHEN " + alias + ".DTOPE BETWEEN " + at(0) + " AND " + at(1) +
         " THEN " + at(2) + " ELSE " + alias + ".DTOPE END)";
}

// The last day of the filed return whose PERIOD_START is `column`, NULL for none.
std::string returnEnd(const std::string& column) {
  return "(SELECT r.PERIOD_END FROM VAT_RETURN r WHERE r.PERIOD_START = " + column + ")";
}

// The due dates settled, with what paid them (UNIQR, MTPAY, the paying piece, the day
// it counts on, ?2 to ?4 as Filed::bind(s, 2) binds them); ?1 is the statement's key.
const std::string kSettledDueDates = "SELECT e.UNIQR, e.MTPAY, p.NPIES, " + declaredDay("p", 2) +
                                     ", e.NPIES, e.UNIQ FROM ECHEA e JOIN MOUVE p ON p.UNIQ = e.UNIQR "
                                     "WHERE e.UNIQR <> 0 AND ";

// The filed periods as declaredDay reads them: the first day filed, the last, the day after.
struct Filed {
  std::string first, last, next;
  explicit Filed(host::Database& db) {
    host::Statement s = db.prepare("SELECT min(PERIOD_START), max(PERIOD_END) FROM VAT_RETURN");
    if (s.step() && !s.isNull(0)) {
      first = s.text(0), last = s.text(1);
      next = iso(dayAfter(host::lireJour(last).value_or(host::Jour()), 1));
    }
  }
  host::Statement& bind(host::Statement& s, int n) const {
    return s.bind(n, first).bind(n + 1, last).bind(n + 2, next);
  }
  // The first day a period from `start` reads: up to the one after the last filed
  // return, a period reads the filed days before it too, for the pieces it declared or
  // is to declare late.
  std::string readFrom(const std::string& start) const {
    return !first.empty() && start <= next ? std::min(first, start) : start;
  }
  // Binds ?1 and ?2 to the period, ?3 to ?5 as above, and ?6 to readFrom(start).
  host::Statement& bind(host::Statement& s, const std::string& start, const std::string& end) const {
    return bind(s, 3).bind(1, start).bind(2, end).bind(6, readFrom(start));
  }
};

// The pieces `alias` of the period ?1 to ?2, as Filed::bind binds it: one range of days
// through the index, then the day each counts on.
std::string inPeriod(const std::string& alias) {
  return alias + ".DTOPE BETWEEN ?6 AND ?2 AND " + declaredDay(alias, 3) + " BETWEEN ?1 AND ?2";
}

class Computation {
 public:
  Computation(host::Database& db, VatReturn& r, const Filed& filed)
      : db_(db), r_(r), chart_(db), opening_(openingPieces(db)), filed_(filed) {}

  bool opening(const std::string& npies) const { return opening_.contains(npies); }

  // The invoice whose due date the movement `carrying` of an opening piece carried
  // over, and its day: through each closing since, back to the invoice.
  std::optional<std::pair<std::string, std::string>> carriedInvoice(long long carrying) {
    for (std::size_t closings = 0; closings < opening_.size(); ++closings) {
      host::Statement s = db_.prepare(kSettledDueDates + "e.UNIQR = ?1");
      filed_.bind(s, 2).bind(1, carrying);
      if (!s.step()) return std::nullopt;
      if (!opening(s.text(4))) {
        host::Statement day = db_.prepare("SELECT DTOPE FROM PIECE WHERE NPIES = ?");
        day.bind(1, s.text(4));
        if (!day.step()) return std::nullopt;
        return std::make_pair(s.text(4), day.text(0));
      }
      carrying = s.integer(5);
    }
    return std::nullopt;
  }

  // A piece dated in the period: everything but its VAT on receipts awaiting payment.
  // A piece the ledger removed is read from what it kept, negative when its removal
  // is `takenBack`.
  void countDated(const std::string& npies, const std::string& day, bool dueDates, bool removed = false,
                  bool takenBack = false) {
    const auto part = [takenBack](const Decimal& x) { return takenBack ? -x : x; };
    for (const Item& item : itemsOf(db_, chart_, npies, removed)) {
      const bool receipts = chart_.classOf(item.vatAccount) == VatClass::Receipts;
      if (!(receipts && dueDates)) count(item, day, part, receipts);
    }
  }

  // An invoice paid in the period: its VAT on receipts, by the share paid. The parts
  // are the rounded shares paid by the period's end less those paid before it, so
  // that an invoice's periods add up to its VAT to the cent.
  void countPaid(const std::string& npies, const std::string& day) {
    Decimal total, before, by;
    host::Statement due = db_.prepare(
        "SELECT MTDEB, MTCRE FROM MOUVE WHERE UNIQ IN (SELECT UNIQ FROM ECHEA WHERE NPIES = ?)");
    due.bind(1, npies);
    while (due.step()) total += (money(due.text(0)) - money(due.text(1))).abs();
    host::Statement paid = db_.prepare(kSettledDueDates + "e.NPIES = ?1");
    filed_.bind(paid, 2).bind(1, npies);
    settled(paid, before, by);
    if (total.isZero()) return;
    const int d = r_.decimals;
    auto part = [&](const Decimal& x) { return (x * by / total).rounded(d) - (x * before / total).rounded(d); };
    for (const Item& item : itemsOf(db_, chart_, npies))
      if (chart_.classOf(item.vatAccount) == VatClass::Receipts) count(item, day, part, true);
  }

 private:
  // Adds what paid the due dates `rows` reads (kSettledDueDates) before the period and
  // by its end. A due date the closing carried over was not paid then: what paid the
  // due dates of its carrying movement paid it.
  void settled(host::Statement& rows, Decimal& before, Decimal& by) {
    const std::string start = iso(r_.period.start), end = iso(r_.period.end);
    while (rows.step()) {
      if (opening(rows.text(2))) {
        host::Statement carried = db_.prepare(kSettledDueDates + "e.UNIQ = ?1");
        filed_.bind(carried, 2).bind(1, rows.integer(0));
        settled(carried, before, by);
        continue;
      }
      if (rows.text(3) < start) before += money(rows.text(1));
      if (rows.text(3) <= end) by += money(rows.text(1));
    }
  }

  void count(const Item& item, const std::string& day, const std::function<Decimal(const Decimal&)>& part,
             bool receipts) {
    const std::optional<VatClass> kind = chart_.classOf(item.vatAccount);
    if (kind == VatClass::Deductible) {
      const Decimal vat = -part(item.vat);
      const bool fixed = item.lineAccount.empty() ? item.vatAccount.starts_with("44562")
                                                  : item.lineNature.find('M') != std::string::npos ||
                                                        item.lineAccount.starts_with("2");
      (fixed ? r_.fixedAssets : r_.goodsAndServices) += vat;
      r_.deductibleByAccount[item.vatAccount] += vat;
      return;
    }
    // A line without VAT counts as a sale only under a sales code.
    if (!kind && !chart_.sales[item.code]) return;
    const Decimal base = part(item.base), vat = part(item.vat);
    VatRate& row = rateRow(rateOf(item.code, day));
    row.base += base;
    row.vat += vat;
    r_.collected += vat;
    if (receipts) r_.collectedOnReceipts += vat;
    if (kind) r_.collectedByAccount[item.vatAccount] += vat;
  }

  std::optional<Decimal> rateOf(const std::string& code, const std::string& day) {
    if (code.empty()) return std::nullopt;
    host::Statement s =
        db_.prepare("SELECT TXTVA FROM HISTVA WHERE COTVA = ? AND DTDEB <= ? ORDER BY DTDEB DESC LIMIT 1");
    s.bind(1, code).bind(2, day);
    if (!s.step()) return std::nullopt;
    return Decimal::fromDouble(s.real(0));
  }

  VatRate& rateRow(const std::optional<Decimal>& rate) {
    for (VatRate& row : r_.rates)
      if (row.rate == rate) return row;
    return r_.rates.emplace_back(VatRate{rate, Decimal(), Decimal()});
  }

  host::Database& db_;
  VatReturn& r_;
  Chart chart_;
  std::set<std::string> opening_;
  const Filed& filed_;
};

// Pads `text` with blanks to `width` characters (not bytes).
std::string padded(const std::string& text, std::size_t width) {
  std::size_t chars = std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; });
  return text + std::string(chars < width ? width - chars : 0, ' ');
}

std::string rightAligned(const std::string& text, std::size_t width) {
  return padded("", width > text.size() ? width - text.size() : 0) + text;
}

std::string periodText(const VatPeriod& p) { return "du " + shown(p.start) + " au " + shown(p.end); }

std::string settlementLabel(const VatPeriod& p) { return "TVA " + periodText(p); }

// The script that types the settlement on the miscellaneous entry screen: a VAT
// account's amount is typed as its VAT.
std::string settlementScript(const VatPeriod& p, const std::vector<SettlementLine>& lines, int decimals) {
  std::ostringstream s;
  s << "open MIRVAE-ACCES6\npress CREER\nexpect screen MIRVAE-GESTION6\n"
    << "type MIRVAE.DTOPE " << shown(p.end) << "\ntype MIRVAE.INPIE \"" << settlementLabel(p) << "\"\n";
  for (const SettlementLine& line : lines)
    s << "line new\ntype LST_MIRVAL.NUMCP " << line.account << "\ntype LST_VLIBSENS_DC " << (line.debit ? "D" : "C")
      << "\ntype LST_MIRVAL.TVA " << host::amountText(line.amount, decimals) << "\nline validate\n";
  s << "expect value V_SOLDE " << host::amountText(Decimal(), decimals) << "\nanswer dialog 1\npress B_VALID_DOC\n"
    << "expect no error\nclose\nclose\n";
  return s.str();
}

// What the entry screen said in a script's transcript, else the whole transcript.
std::string screenSaid(const std::string& transcript) {
  std::istringstream lines(transcript);
  std::string line, said;
  while (std::getline(lines, line))
    for (const std::string kind : {"[message] ", "[erreur] "})
      if (line.starts_with(kind)) said += (said.empty() ? "" : " ; ") + line.substr(kind.size());
  return said.empty() ? transcript : said;
}

}  // namespace

VatPeriod monthPeriod(const std::string& text) {
  VatPeriod p = periodOf(text, 1, 12, "un mois (MM/AAAA)");
  p.name = host::jourTexte(p.start).substr(3);
  return p;
}

VatPeriod quarterPeriod(const std::string& text) {
  VatPeriod p = periodOf(text, 3, 4, "un trimestre (T/AAAA, T de 1 à 4)");
  p.name = "T" + text;
  return p;
}

VatReturn computeVatReturn(host::Database& db, const VatPeriod& period) {
  // A period no exercise holds has no books: its return would be all zeros.
  reports::requireExerciseHolding(db, period.start, period.end);
  VatReturn r;
  r.period = period;
  host::Statement decimals = db.prepare(
      "SELECT DECIMALES FROM MONNAIE WHERE IDENT = (SELECT MONNAIE_IDENT FROM PARAM WHERE PNUME = 1)");
  if (decimals.step()) r.decimals = static_cast<int>(decimals.integer(0));
  const std::string start = iso(period.start), end = iso(period.end);
  const Filed filed(db);
  Computation computation(db, r, filed);
  struct Piece {
    std::string npies, day;
    bool dueDates, removed = false, takenBack = false;
  };
  std::vector<Piece> dated;
  // The pieces that settled the VAT accounts of a filed return are that return's; an
  // opening piece only carries the closed exercise over.
  host::Statement s = db.prepare(
      "SELECT NPIES, DTOPE, EXISTS (SELECT 1 FROM ECHEA e WHERE e.NPIES = PIECE.NPIES) FROM PIECE WHERE " +
      inPeriod("PIECE") +
      " AND NPIES NOT IN (SELECT NPIES FROM VAT_RETURN) AND NPIES NOT IN (SELECT OPENING_NPIES FROM EXERCISE) "
      "ORDER BY DTOPE, NPIES");
  filed.bind(s, start, end);
  while (s.step()) dated.push_back({s.text(0), s.text(1), s.integer(2) != 0});
  // The pieces the ledger removed after a return counted them: that return, shown
  // again, reads them as it filed them; the next return filed takes them back, and
  // then reads them so.
  host::Statement removed = db.prepare(
      "SELECT DISTINCT v.NPIES, v.DTOPE, v.DUE_DATES, CASE WHEN " + returnEnd("v.PERIOD_START") +
      " BETWEEN ?1 AND ?2 THEN 0 ELSE 1 END FROM VAT_REMOVED_MOVE v WHERE v.DTOPE BETWEEN ?4 AND ?2 AND (" +
      returnEnd("v.PERIOD_START") + " BETWEEN ?1 AND ?2 OR coalesce(" + returnEnd("v.REMOVAL_START") +
      ", ?3) BETWEEN ?1 AND ?2) AND v.NPIES NOT IN (SELECT NPIES FROM VAT_RETURN) "
      "AND v.NPIES NOT IN (SELECT OPENING_NPIES FROM EXERCISE) ORDER BY v.DTOPE, v.NPIES");
  removed.bind(1, start).bind(2, end).bind(3, filed.next).bind(4, filed.readFrom(start));
  while (removed.step()) dated.push_back({removed.text(0), removed.text(1), removed.integer(2) != 0, true,
                                          removed.integer(3) != 0});
  // The invoices paid in the period, by their day: a due date carried over by a closing
  // is its invoice's.
  std::set<std::pair<std::string, std::string>> paid;  // day, NPIES
  host::Statement settled = db.prepare(
      "SELECT e.NPIES, i.DTOPE, e.UNIQ, q.NPIES FROM PIECE q JOIN MOUVE p ON p.NPIES = q.NPIES "
      "JOIN ECHEA e ON e.UNIQR = p.UNIQ JOIN PIECE i ON i.NPIES = e.NPIES WHERE " + inPeriod("q"));
  filed.bind(settled, start, end);
  while (settled.step()) {
    if (computation.opening(settled.text(3))) continue;  // carried over, not paid
    if (computation.opening(settled.text(0))) {
      if (auto invoice = computation.carriedInvoice(settled.integer(2))) paid.insert({invoice->second, invoice->first});
    } else {
      paid.insert({settled.text(1), settled.text(0)});
    }
  }
  for (const Piece& p : dated) {
    const Decimal before = r.collected;
    computation.countDated(p.npies, p.day, p.dueDates, p.removed, p.takenBack);
    if (p.day < start) r.lateCollected += r.collected - before;
  }
  for (const auto& [day, npies] : paid) computation.countPaid(npies, day);
  std::sort(r.rates.begin(), r.rates.end(), [](const VatRate& a, const VatRate& b) { return a.rate > b.rate; });

  host::Statement before = db.prepare(
      "SELECT CREDIT, PERIOD_START, PERIOD_END FROM VAT_RETURN WHERE PERIOD_END < ? ORDER BY PERIOD_END DESC LIMIT 1");
  before.bind(1, start);
  if (before.step()) {
    r.previousCredit = money(before.text(0));
    r.previousPeriod = "du " + shownIso(before.text(1)) + " au " + shownIso(before.text(2));
  }
  const Decimal net = r.collected - r.fixedAssets - r.goodsAndServices - r.previousCredit;
  (net.sign() > 0 ? r.payable : r.credit) = net.abs();
  return r;
}

std::vector<StatementLine> statementLines(const VatReturn& r) {
  struct Known {
    const char *rate, *number, *title;
  };
  static const Known kKnown[] = {{"20", "08", "Taux normal 20 %"},
                                 {"5.5", "09", "Taux réduit 5,5 %"},
                                 {"10", "9B", "Taux réduit 10 %"}};
  std::vector<StatementLine> lines;
  Decimal sales;
  for (const VatRate& row : r.rates) sales += row.base;
  lines.push_back({"01", "Ventes, prestations de services", sales, std::nullopt});
  for (const VatRate& row : r.rates) {
    StatementLine line{"", row.rate ? "Taux de " + frenchRate(*row.rate) + " %" : "Taux non identifié (ligne sans code TVA)",
                       row.base, row.vat};
    for (const Known& k : kKnown)
      if (row.rate && *row.rate == *Decimal::parse(k.rate)) line.number = k.number, line.title = k.title;
    lines.push_back(line);
  }
  const Decimal deductible = r.fixedAssets + r.goodsAndServices + r.previousCredit;
  if (!r.collectedOnReceipts.isZero())
    lines.push_back({"", "dont TVA exigible sur encaissements", std::nullopt, r.collectedOnReceipts});
  if (!r.lateCollected.isZero())
    lines.push_back({"", "dont régularisations de périodes déposées", std::nullopt, r.lateCollected});
  lines.push_back({"16", "Total de la TVA brute due", std::nullopt, r.collected});
  lines.push_back({"19", "TVA déductible sur immobilisations", std::nullopt, r.fixedAssets});
  lines.push_back({"20", "TVA déductible sur autres biens et services", std::nullopt, r.goodsAndServices});
  lines.push_back({"22", "Report du crédit de la déclaration précédente", std::nullopt, r.previousCredit});
  lines.push_back({"23", "Total de la TVA déductible", std::nullopt, deductible});
  lines.push_back({"28", "TVA nette due", std::nullopt, r.payable});
  lines.push_back({"27", "Crédit de TVA à reporter", std::nullopt, r.credit});
  return lines;
}

std::vector<SettlementLine> settlementLines(host::Database& db, const VatReturn& r) {
  std::vector<SettlementLine> lines;
  auto add = [&](const std::string& account, const Decimal& amount, bool debit) {
    if (amount.isZero()) return;
    host::Statement s = db.prepare("SELECT LIBCP, NATUC FROM COMPT WHERE NUMCP = ?");
    s.bind(1, account);
    if (!s.step())
      throw HostError("le compte " + account + " n'est pas au plan comptable : créez-le (compte de TVA, nature T) "
                      "pour que l'écriture de TVA puisse être proposée");
    if (s.text(1).find('T') == std::string::npos)
      throw HostError("le compte " + account + " « " + s.text(0) +
                      " » n'est pas un compte de TVA (nature T) : l'écriture de TVA ne peut y passer");
    lines.push_back({account, s.text(0), amount.sign() > 0 ? debit : !debit, amount.abs()});
  };
  for (const auto& [account, vat] : r.collectedByAccount) add(account, vat, true);
  for (const auto& [account, vat] : r.deductibleByAccount) add(account, vat, false);
  add(kCreditAccount, r.credit - r.previousCredit, true);
  add(kPayableAccount, r.payable, false);
  return lines;
}

std::string filing(host::Database& db, const VatPeriod& period) {
  host::Statement filed = db.prepare("SELECT FILED_AT, USERNAME FROM VAT_RETURN WHERE PERIOD_START = ?");
  filed.bind(1, iso(period.start));
  return filed.step() ? "déposée le " + shownIso(filed.text(0).substr(0, 10)) + " par " + filed.text(1) : "";
}

void writeStatement(host::Database& db, const VatReturn& r, std::ostream& out) {
  auto amount = [&](const std::optional<Decimal>& x) {
    return rightAligned(x ? host::frenchAmountText(*x, r.decimals) : "", 16);
  };
  out << "Déclaration de TVA " << periodText(r.period) << " (" << r.period.name << ")\n"
      << padded("", 52) << rightAligned("Base HT", 16) << rightAligned("TVA", 16) << "\n";
  for (const StatementLine& line : statementLines(r))
    out << padded(line.number, 4) << padded(line.title, 48) << amount(line.base) << amount(line.vat) << "\n";
  if (!r.previousPeriod.empty()) out << "Crédit reporté de la déclaration " << r.previousPeriod << "\n";
  if (const std::string filed = filing(db, r.period); !filed.empty()) {
    out << "Déclaration " << filed << "\n";
    return;
  }
  out << "\nÉcriture de TVA proposée (opération diverse au " << shown(r.period.end) << ", « "
      << settlementLabel(r.period) << " ») :\n";
  try {
    std::vector<SettlementLine> lines = settlementLines(db, r);
    if (lines.empty()) out << "  aucune : rien à solder\n";
    for (const SettlementLine& line : lines)
      out << "  " << (line.debit ? "débit  " : "crédit ") << padded(line.account, 8) << padded(line.title, 40)
          << amount(line.amount) << "\n";
  } catch (const HostError& why) {
    out << "  aucune : " << why.what() << "\n";
  }
}

void writeCsv(const VatReturn& r, const std::string& path) {
  reports::CsvWriter csv(path);
  csv.row({"Ligne", "Libellé", "Base HT", "TVA"});
  auto field = [&](const std::optional<Decimal>& x) { return x ? reports::csvAmount(*x, r.decimals) : ""; };
  for (const StatementLine& line : statementLines(r)) csv.row({line.number, line.title, field(line.base), field(line.vat)});
  csv.commit();
}

std::string printPdf(const std::string& dossier, const VatReturn& r, const std::string& path) {
  chargerModules();
  host::ReponsesPreparees nobody;
  host::Session session(dossier::ouvrirDossier(dossier), nobody, userName());
  using model::Format;
  using model::Zone;
  model::Layout layout;
  layout.title = "Déclaration de TVA";
  layout.heading = {Zone{.title = "Période", .name = "VPERIODE"}};
  layout.columns = {Zone{.title = "Ligne", .name = "LIGNE", .width = 0.5},
                    Zone{.title = "Libellé", .name = "LIBELLE", .width = 3},
                    Zone{.title = "Base HT", .name = "BASE", .format = Format::amount, .width = 1.2},
                    Zone{.title = "TVA", .name = "TVA", .format = Format::amount, .width = 1.2}};
  model::registerLayout(kModule, layout);
  model::DestinationGuard guard;
  model::Imprimante& printer = model::Imprimante::courante();
  printer.versFichier(path);
  auto text = [&](const std::optional<Decimal>& x) { return x ? host::amountText(*x, r.decimals) : ""; };
  const bool printed = session.action([&] {
    printer.commencer(kModule, "");
    printer.entete({{"VPERIODE", periodText(r.period) + " (" + r.period.name + ")"}});
    int n = 0;
    for (const StatementLine& line : statementLines(r))
      printer.ecrire(line.title, {"fiche",
                                  std::to_string(++n),
                                  {{"LIGNE", line.number}, {"LIBELLE", line.title}, {"BASE", text(line.base)},
                                   {"TVA", text(line.vat)}}});
    printer.terminer();
  });
  std::vector<std::string> errors = session.transcript().textes("erreur");
  if (!printed) throw HostError(errors.empty() ? "impression en échec" : errors.back());
  return printer.dernierFichier();
}

void checkFileable(host::Database& db, const VatPeriod& period) {
  // Its last day may still receive pieces until it is over.
  if (period.end >= host::clock::today())
    throw HostError("la période n'est pas terminée : son dernier jour est le " + shown(period.end) +
                    ", déposez sa déclaration à partir du lendemain");
  host::Statement later = db.prepare(
      "SELECT PERIOD_START, PERIOD_END, FILED_AT, USERNAME FROM VAT_RETURN WHERE PERIOD_END >= ? "
      "ORDER BY PERIOD_START LIMIT 1");
  later.bind(1, iso(period.start));
  // The very return filed already (filed again once its answer was lost, from the page or
  // the command): said as it is, with when and by whom.
  const bool filed = later.step();
  if (filed && later.text(0) == iso(period.start) && later.text(1) == iso(period.end)) {
    const std::string when = later.text(2).substr(0, 10), who = later.text(3);
    throw HostError("la déclaration de TVA " + period.name + " est déjà déposée" +
                    (when.empty() ? "" : " (le " + shownIso(when) + (who.empty() ? "" : ", par " + who) + ")"));
  }
  if (filed)
    throw HostError(std::string(later.text(0) <= iso(period.end) ? "la période chevauche la déclaration déjà déposée"
                                                                 : "une déclaration postérieure est déjà déposée") +
                    " du " + shownIso(later.text(0)) + " au " + shownIso(later.text(1)) + " : rien n'est déposé");
  // Once returns are filed, each follows the last: a period left out would lose its
  // VAT and break the credit carried from one to the next.
  host::Statement last = db.prepare("SELECT max(PERIOD_END) FROM VAT_RETURN");
  if (last.step() && !last.isNull(0) && iso(dayAfter(host::lireJour(last.text(0)).value_or(host::Jour()), 1)) !=
                                             iso(period.start))
    throw HostError("la dernière déclaration déposée s'arrête au " + shownIso(last.text(0)) +
                    " : déposez d'abord la période du " + shown(dayAfter(host::lireJour(last.text(0)).value(), 1)) +
                    " au " + shown(dayAfter(period.start, -1)));
}

std::string fileVatReturn(const std::string& dossier, const VatPeriod& period, const std::string& user) {
  VatReturn proposed;
  std::vector<SettlementLine> lines;
  {
    auto db = dossier::ouvrirDossier(dossier);
    users::authorize(*db, user, users::Act::Close);
    checkFileable(*db, period);
    proposed = computeVatReturn(*db, period);
    lines = settlementLines(*db, proposed);
  }
  // The settlement is entered as a person would, so that every check of the entry
  // screen (closed months, dates open to entry, balance) applies to it.
  std::string npies, npiec;
  if (!lines.empty()) {
    std::istringstream script(settlementScript(period, lines, proposed.decimals));
    std::ostringstream seen;
    if (jouer(dossier, script, "TVA", seen, user) != 0)
      throw HostError("l'écriture de TVA n'a pu être enregistrée, rien n'est déposé : " + screenSaid(seen.str()));
    auto db = dossier::ouvrirDossier(dossier);
    host::Statement saved = db->prepare(
        "SELECT NPIES, NPIEC FROM MIRVAE WHERE TYPE = 'OD' AND DTOPE = ? AND INPIE = ? AND NPIES <> '' "
        "ORDER BY IDENT DESC LIMIT 1");
    saved.bind(1, iso(period.end)).bind(2, settlementLabel(period));
    if (!saved.step()) throw HostError("l'écriture de TVA n'a pas été comptabilisée : rien n'est déposé");
    npies = saved.text(0), npiec = saved.text(1);
  }
  auto db = dossier::ouvrirDossier(dossier);
  host::Transaction unit(*db);
  checkFileable(*db, period);
  // What the return counts, recorded before the return is: once filed, it counts these
  // alone, and a piece entered later into its period goes to the next return.
  const Filed before(*db);
  host::Statement declared = db->prepare("INSERT INTO VAT_RETURN_PIECE (NPIES, PERIOD_START) SELECT NPIES, ?7 FROM PIECE p WHERE " + inPeriod("p"));
  before.bind(declared, iso(period.start), iso(period.end)).bind(7, iso(period.start));
  declared.step();
  // The removals it takes back, all those no return took back yet, are its own.
  host::Statement takenBack = db->prepare(
      "UPDATE VAT_REMOVED_MOVE SET REMOVAL_START = ?1 WHERE DTOPE BETWEEN ?2 AND ?3 AND REMOVAL_START = ''");
  takenBack.bind(1, iso(period.start)).bind(2, before.readFrom(iso(period.start))).bind(3, iso(period.end));
  takenBack.step();
  host::Statement insert = db->prepare(
      "INSERT INTO VAT_RETURN (PERIOD_START, PERIOD_END, FILED_AT, USERNAME, NPIES) VALUES (?, ?, ?, ?, ?)");
  insert.bind(1, iso(period.start)).bind(2, iso(period.end)).bind(3, host::clock::utcNow()).bind(4, user).bind(5, npies);
  insert.step();
  // Its settlement now belongs to the return: the figures are those it settled, or
  // the books changed meanwhile and nothing is filed.
  const VatReturn r = computeVatReturn(*db, period);
  if (r.collected != proposed.collected || r.payable != proposed.payable || r.credit != proposed.credit)
    throw HostError("les écritures de la période ont changé pendant le dépôt : rien n'est déposé" +
                    (npiec.empty() ? std::string() : ", supprimez l'opération diverse " + npiec + " et recommencez"));
  const Decimal deductible = r.fixedAssets + r.goodsAndServices;
  host::Statement amounts = db->prepare(
      "UPDATE VAT_RETURN SET COLLECTED = ?, DEDUCTIBLE = ?, PAYABLE = ?, CREDIT = ? WHERE PERIOD_START = ?");
  amounts.bind(1, r.collected.toString(0)).bind(2, deductible.toString(0)).bind(3, r.payable.toString(0));
  amounts.bind(4, r.credit.toString(0)).bind(5, iso(period.start));
  amounts.step();
  host::audit::record(*db,
                      {host::audit::kVatReturnFiled, "", iso(period.start), npiec, "",
                       host::audit::json({{"PERIOD_END", iso(period.end)},
                                          {"COLLECTED", r.collected.toString(0)},
                                          {"DEDUCTIBLE", deductible.toString(0)},
                                          {"PAYABLE", r.payable.toString(0)},
                                          {"CREDIT", r.credit.toString(0)},
                                          {"NPIES", npies}})},
                      user);
  unit.commit();
  return npiec;
}

int runVatCommand(const VatRequest& request, std::ostream& out, const std::string& user) {
  if (request.month.empty() == request.quarter.empty())
    throw HostError("dites la période de la déclaration : --periode MM/AAAA ou --trimestre T/AAAA, l'un des deux");
  const VatPeriod period = request.month.empty() ? quarterPeriod(request.quarter) : monthPeriod(request.month);
  {
    auto db = dossier::ouvrirDossier(request.dossier);
    // Whoever may not file is told so before anything is shown or written.
    if (request.file) users::authorize(*db, user, users::Act::Close);
    const VatReturn figures = computeVatReturn(*db, period);
    writeStatement(*db, figures, out);
    if (!request.csv.empty()) {
      writeCsv(figures, request.csv);
      out << "Export CSV : " << request.csv << "\n";
    }
    if (!request.pdf.empty()) out << "Impression : " << printPdf(request.dossier, figures, request.pdf) << "\n";
  }
  if (request.file) {
    const std::string npiec = fileVatReturn(request.dossier, period, user);
    out << "Déclaration " << periodText(period) << " déposée"
        << (npiec.empty() ? " (aucune écriture de TVA à passer)" : ", écriture de TVA : pièce " + npiec) << "\n";
  }
  return 0;
}

}  // namespace app::closing
