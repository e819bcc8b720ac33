#include "app/bank/matching.h"

#include <algorithm>
#include <map>

#include "app/bank/import.h"
#include "host/account_totals.h"
#include "host/audit.h"
#include "host/clock.h"
#include "host/error.h"
#include "host/text.h"

namespace app::bank {

namespace {

using host::Decimal;

Decimal money(const std::string& text) { return Decimal::parse(text).value_or(Decimal()); }

using host::text::folded;

// True when `word` stands in `text` as whole words: VT1 is not found in VT12.
bool holds(const std::string& text, const std::string& word) {
  std::string t = " " + folded(text) + " ", w = folded(word);
  return !w.empty() && t.find(" " + w + " ") != std::string::npos;
}

const char* counted(std::size_t n) {
  static const char* words[] = {"", "une", "deux", "trois", "quatre", "cinq", "six", "sept", "huit", "neuf", "dix",
                                "onze", "douze"};
  return n < std::size(words) ? words[n] : "plusieurs";
}

struct DueDate {
  long long nusys;
  std::string account, accountName, piece, supplierInvoice;
  Decimal open;  // still due, in the currency the line is matched in; negative a credit note
};

// The tiers a receipt comes from (clients) or a payment goes to (suppliers, staff), in SQL.
std::string tiersOf(bool receipt, const std::string& alias) {
  const std::string natuc = alias + "NATUC";
  return receipt ? "instr(" + natuc + ", 'C') > 0" : "(instr(" + natuc + ", 'F') > 0 OR instr(" + natuc + ", 'A') > 0)";
}

// The open due dates a line may settle, oldest first: for a receipt, clients'
// invoices (their due date on the debit) and credit notes (on the credit); for a
// payment, suppliers' invoices (on the credit) and credit notes (on the debit); in
// another currency, only pieces in that currency, on what is due in it. Only those the
// justification offers (none of a treasury or bills journal's) on a tiers the bank and
// cash screens take: none of staff's, and none when those screens take expense and
// revenue accounts instead.
std::vector<DueDate> openDueDates(host::Database& db, bool receipt, const std::string& currency) {
  host::Statement s = db.prepare(
      "SELECT e.NUSYS, m.NUMCP, c.LIBCP, p.NPIEC, coalesce(o.SUPPLIER_INVOICE, ''), e.MTRES, e.MTRESS, m.MTDEB, "
      "m.MTCRE FROM ECHEA e JOIN MOUVE m ON m.UNIQ = e.UNIQ JOIN COMPT c ON c.NUMCP = m.NUMCP "
      "JOIN PIECE p ON p.NPIES = e.NPIES LEFT JOIN MIRVAE o ON o.NPIES = e.NPIES AND o.NPIES <> '' "
      "LEFT JOIN JONAL j ON j.NUMJL = m.NUMJL WHERE e.UNIQR = 0 AND coalesce(j.TYPJL, '') NOT IN ('T', 'C', 'F') AND "
      "instr(c.NATUC, ?1) > 0 AND coalesce((SELECT PRE19 FROM PARAM WHERE PNUME = 1), '') <> '1'" +
      std::string(currency.empty() ? "" : " AND p.MONNAIE_IDENT = ?2") + " ORDER BY e.DTECH, e.NUSYS");
  s.bind(1, receipt ? "C" : "F");
  if (!currency.empty()) s.bind(2, currency);
  std::vector<DueDate> out;
  while (s.step()) {
    Decimal open = money(s.text(currency.empty() ? 5 : 6)).abs();
    const Decimal debit = money(s.text(7)), credit = money(s.text(8));
    const bool onDebit = debit.sign() > 0 || credit.sign() < 0;
    if (onDebit != receipt) open = -open;  // a credit note
    if (!open.isZero()) out.push_back({s.integer(0), s.text(1), s.text(2), s.text(3), s.text(4), open});
  }
  return out;
}

void settle(Proposal& p, const DueDate& d, const Decimal& amount) {
  p.account = d.account;
  p.accountName = d.accountName;
  p.settles.push_back({d.nusys, d.piece, amount});
}

// A due date of the amount whose piece or invoice number the line quotes.
bool byNumber(Proposal& p, const std::vector<DueDate>& open) {
  const Decimal amount = p.amount.abs();
  for (const DueDate& d : open) {
    if (d.open != amount) continue;
    struct Quoted {
      const std::string& number;
      const char* what;
    };
    for (const Quoted& q : {Quoted{d.piece, "n° de pièce"}, Quoted{d.supplierInvoice, "n° de facture"}})
      for (auto [where, in] : {std::pair{&p.label, "le libellé"}, std::pair{&p.reference, "la référence"}})
        if (holds(*where, q.number)) {
          settle(p, d, amount);
          p.reason = "montant et " + std::string(q.what) + " " + q.number + " dans " + in;
          return true;
        }
  }
  return false;
}

// The first set of `dues` (oldest first) whose sum is `amount`, as positions. Credit
// notes count negative, so no set is left out for exceeding the amount on the way.
bool summing(const std::vector<const DueDate*>& dues, std::size_t from, const Decimal& left,
             std::vector<std::size_t>& chosen) {
  if (left.isZero()) return true;
  for (std::size_t i = from; i < dues.size(); ++i) {
    chosen.push_back(i);
    if (summing(dues, i + 1, left - dues[i]->open, chosen)) return true;
    chosen.pop_back();
  }
  return false;
}

// Which of a tiers' open due dates (oldest first) the line's amount settles: all of
// them and the rest on account when they come to less; else one of that amount, else
// a set of that sum among the oldest, else its credit notes and the oldest invoices
// in turn, the last one partly. Adds to the reason how they were found.
void settleDues(Proposal& p, const std::vector<const DueDate*>& dues) {
  const Decimal amount = p.amount.abs();
  Decimal owed;
  for (const DueDate* d : dues) owed += d->open;
  if (owed.sign() <= 0) {
    p.onAccount = amount;
    p.reason += ", rien ne lui est dû : le tout en acompte";
    return;
  }
  if (owed < amount) {
    for (const DueDate* d : dues) settle(p, *d, d->open);
    p.onAccount = amount - owed;
    p.reason += ", toutes ses échéances, le reste (" + p.onAccount.toString() + ") en acompte";
    return;
  }
  for (const DueDate* d : dues)
    if (d->open == amount) {
      settle(p, *d, amount);
      p.reason += ", échéance " + d->piece + " du même montant";
      return;
    }
  std::vector<const DueDate*> oldest(dues.begin(), dues.begin() + std::min<std::size_t>(dues.size(),
                                                                                         kMaxDueDatesSummed));
  std::vector<std::size_t> chosen;
  if (summing(oldest, 0, amount, chosen)) {
    for (std::size_t i : chosen) settle(p, *oldest[i], oldest[i]->open);
    p.reason += ", " + std::string(counted(chosen.size())) + " échéances";
    return;
  }
  // Paid in part: the credit notes whole, then the oldest invoices, the last one
  // partly, as a person justifies.
  Decimal left = amount;
  for (const DueDate* d : dues)
    if (d->open.sign() < 0) settle(p, *d, d->open), left -= d->open;
  for (const DueDate* d : dues) {
    if (left.isZero()) break;
    if (d->open.sign() < 0) continue;
    Decimal part = std::min(left, d->open);
    settle(p, *d, part);
    left -= part;
  }
  p.reason += ", règlement partiel des échéances les plus anciennes";
}

std::vector<const DueDate*> duesOf(const std::vector<DueDate>& open, const std::string& account, Decimal& total) {
  std::vector<const DueDate*> dues;
  for (const DueDate& d : open)
    if (d.account == account) dues.push_back(&d), total += d.open;
  return dues;
}

// The tiers whose IBAN the counterparty's is, and which of its due dates the amount
// settles; what they leave, or the whole when nothing is due, goes on account.
bool byIban(host::Database& db, Proposal& p, const std::vector<DueDate>& open, bool receipt) {
  if (p.iban.empty()) return false;
  host::Statement s = db.prepare("SELECT NUMCP, LIBCP FROM COMPT WHERE IBAN = ? AND CCTRA <> 'O' AND " +
                                 tiersOf(receipt, "") + " ORDER BY NUMCP");
  s.bind(1, p.iban);
  if (!s.step()) return false;
  p.account = s.text(0), p.accountName = s.text(1);
  p.reason = "IBAN du tiers " + s.text(1);
  Decimal total;
  settleDues(p, duesOf(open, p.account, total));
  return true;
}

// The tiers the counterparty (or the label) names, and which of its due dates the amount settles.
bool byName(host::Database& db, Proposal& p, const std::vector<DueDate>& open, bool receipt) {
  const std::string& named = p.counterparty.empty() ? p.label : p.counterparty;
  host::Statement s = db.prepare("SELECT NUMCP, LIBCP FROM COMPT WHERE CCTRA <> 'O' AND " + tiersOf(receipt, "") +
                                 " ORDER BY length(LIBCP) DESC, NUMCP");
  while (s.step()) {
    if (!holds(named, s.text(1))) continue;
    Decimal total;
    std::vector<const DueDate*> dues = duesOf(open, s.text(0), total);
    if (total.sign() <= 0) continue;  // nothing is due: a name met by chance
    p.reason = "nom du tiers " + s.text(1);
    settleDues(p, dues);
    return true;
  }
  return false;
}

// The account a line or a rule may go to, and its name: one of the chart, open to
// entry; refused in words otherwise.
std::string counterpartName(host::Database& db, const std::string& account, const std::string& refused) {
  host::Statement s = db.prepare("SELECT LIBCP, CCTRA FROM COMPT WHERE NUMCP = ?");
  s.bind(1, account);
  if (!s.step()) throw host::HostError("le compte " + account + " n'est pas au plan comptable" + refused);
  if (s.text(1) == "O") throw host::HostError("le compte " + account + " est clos à la saisie" + refused);
  return s.text(0);
}

// The counterpart the person chose: a tiers' due dates the amount settles, as by name;
// any other account of the chart takes the line whole. Never the line's own account,
// which a line against itself would leave as it was.
void byChoice(host::Database& db, Proposal& p, const std::vector<DueDate>& open, const std::string& account) {
  if (account == p.bankAccount)
    throw host::HostError("le compte " + account + " est celui du relevé : choisissez la contrepartie de la ligne");
  const std::string name = counterpartName(db, account, "");
  p.account = account, p.accountName = name, p.settles.clear();
  p.reason = "contrepartie choisie " + account;
  Decimal total;
  std::vector<const DueDate*> dues = duesOf(open, account, total);
  if (!dues.empty()) settleDues(p, dues);
}

bool byRule(host::Database& db, Proposal& p) {
  host::Statement s = db.prepare(
      "SELECT r.PATTERN, r.ACCOUNT, r.LIBEC, c.LIBCP FROM BANK_RULE r LEFT JOIN COMPT c ON c.NUMCP = r.ACCOUNT "
      "WHERE r.NUMCP IN ('', ?) AND coalesce(c.CCTRA, '') <> 'O' ORDER BY r.IDENT DESC");
  s.bind(1, p.bankAccount);
  while (s.step()) {
    std::string pattern = folded(s.text(0));
    if (pattern.empty() || folded(p.label).find(pattern) == std::string::npos) continue;
    p.account = s.text(1);
    p.accountName = s.text(3);
    if (!s.text(2).empty()) p.libec = s.text(2);
    p.reason = "règle " + s.text(0) + " → " + p.account;
    return true;
  }
  return false;
}

// Takes the parts of due dates a proposal settles out of `open`, for the lines after it.
void consume(std::vector<DueDate>& open, const Proposal& p) {
  for (const Settled& s : p.settles)
    for (DueDate& d : open)
      if (d.nusys == s.nusys) d.open -= s.amount;
  std::erase_if(open, [](const DueDate& d) { return d.open.isZero(); });
}

// The lines waiting in every bank and cash account, by account, then day and order:
// each account's read through its index (lines are kept on those accounts only).
std::vector<Proposal> waiting(host::Database& db) {
  host::Statement accounts = db.prepare(
      "SELECT NUMCP FROM COMPT WHERE instr(\"NATUC\", 'B') > 0 UNION "
      "SELECT NUMCP FROM COMPT WHERE instr(\"NATUC\", 'I') > 0 ORDER BY 1");
  const std::string keeping = keepingCurrency(db);
  std::vector<Proposal> out;
  while (accounts.step()) {
    host::Statement s = db.prepare(
        "SELECT IDENT, STATEMENT, NUMCP, DTOPE, AMOUNT, CURRENCY, LABEL, REFERENCE, COUNTERPARTY, "
        "upper(replace(IBAN, ' ', '')), ORIGINAL_AMOUNT, ORIGINAL_CURRENCY FROM BANK_LINE "
        "WHERE NUMCP = ? AND STATUS = '' ORDER BY DTOPE, STATEMENT, LINE");
    s.bind(1, accounts.text(0));
    while (s.step()) {
      Proposal p;
      p.line = s.integer(0), p.statement = s.integer(1), p.bankAccount = s.text(2), p.day = s.text(3);
      p.amount = money(s.text(4));
      p.currency = s.text(5) == keeping ? "" : s.text(5);
      if (p.currency.empty()) p.booked = p.amount;
      // Converted by the bank: settles what was paid in the other currency, at the bank's rate.
      const Decimal original = money(s.text(10));
      if (p.currency.empty() && !s.text(11).empty() && s.text(11) != keeping && !original.isZero() &&
          !p.amount.isZero()) {
        p.currency = s.text(11);
        // The rate with the fewest decimals that books the original amount at what the
        // bank booked, to its last decimal: the screen takes six at most, as published
        // rates carry; a conversion that needs more is left to a person.
        const std::string booked = s.text(4);
        const std::size_t point = booked.find('.');
        const int places = point == std::string::npos ? 0 : static_cast<int>(booked.size() - point - 1);
        for (int decimals = 0; decimals <= 10; ++decimals) {
          p.rate = (original.abs() / p.amount.abs()).rounded(decimals);
          if (p.rate.sign() > 0 && (original.abs() / p.rate).rounded(places) == p.amount.abs()) break;
        }
        p.amount = original;
      }
      p.label = s.text(6), p.reference = s.text(7), p.counterparty = s.text(8), p.iban = s.text(9);
      p.libec = p.label;
      out.push_back(std::move(p));
    }
  }
  return out;
}

// Proposes each line in turn, each getting what the lines before it leave; line `chosen`
// (0 none) takes the counterpart `account` the person chose.
void propose(host::Database& db, std::vector<Proposal>& lines, long long chosen = 0, const std::string& account = "") {
  std::map<std::pair<bool, std::string>, std::vector<DueDate>> open;  // by direction and currency
  for (Proposal& p : lines) {
    bool receipt = p.amount.sign() > 0;
    auto key = std::pair{receipt, p.currency};
    if (!open.count(key)) open[key] = openDueDates(db, receipt, p.currency);
    if (p.line == chosen) {
      byChoice(db, p, open[key], account);
      consume(open[key], p);
      continue;
    }
    if (!p.amount.isZero() && (byNumber(p, open[key]) || byIban(db, p, open[key], receipt) ||
                               byName(db, p, open[key], receipt) || byRule(db, p))) {
      consume(open[key], p);
      continue;
    }
    p.account.clear(), p.accountName.clear(), p.settles.clear(), p.onAccount = Decimal();
    p.reason = "ni échéance ni règle reconnue : à saisir à la main";
  }
}

// The balance of `account` in the ledger at the end of `day` (YYYY-MM-DD), from the
// account's monthly totals. Once a year has been closed here its opening piece carries
// the past: the balance runs from the start of the year that holds the day.
Decimal ledgerBalance(host::Database& db, const std::string& account, const std::string& day) {
  host::Statement closed = db.prepare("SELECT coalesce(max(PDFEX), '') FROM EXERCISE WHERE PDFEX < ?");
  closed.bind(1, day);
  host::Jour since;
  if (closed.step() && !closed.text(0).empty())
    if (host::Jour end = host::lireJour(closed.text(0)).value_or(host::Jour()))
      since = std::chrono::year_month_day{std::chrono::sys_days(*end) + std::chrono::days(1)};
  host::AccountSums sums = host::accountSums(db, account, since, host::lireJour(day).value_or(host::Jour()));
  return sums.debit - sums.credit;
}

}  // namespace

// Every account's lines are proposed together, whichever are asked for: the due
// dates they share go to the same lines, listed or entered, one account or all.
std::vector<Proposal> proposals(host::Database& db, const std::string& bankAccount) {
  std::vector<Proposal> lines = waiting(db);
  propose(db, lines);
  if (!bankAccount.empty()) std::erase_if(lines, [&](const Proposal& p) { return p.bankAccount != bankAccount; });
  return lines;
}

Proposal proposal(host::Database& db, long long line, const std::string& account) {
  host::Statement s = db.prepare("SELECT NUMCP, STATUS FROM BANK_LINE WHERE IDENT = ?");
  s.bind(1, line);
  if (!s.step()) throw host::HostError("aucune ligne de relevé n° " + std::to_string(line));
  if (!s.text(1).empty()) throw host::HostError("la ligne de relevé n° " + std::to_string(line) + " est déjà saisie");
  // Proposed among the lines before it, so that it gets what they leave.
  std::vector<Proposal> lines = waiting(db);
  propose(db, lines, account.empty() ? 0 : line, account);
  for (Proposal& p : lines)
    if (p.line == line) return p;
  throw host::HostError("aucune ligne de relevé n° " + std::to_string(line));
}

void checkRule(host::Database& db, const std::string& pattern, const std::string& account) {
  if (folded(pattern).empty()) throw host::HostError("une règle dit ce que le libellé contient : motif vide");
  counterpartName(db, account, " : règle refusée");
}

long long keepRule(host::Database& db, const std::string& pattern, const std::string& account,
                   const std::string& bankAccount, const std::string& user) {
  checkRule(db, pattern, account);
  host::Transaction unit(db);
  host::Statement next = db.prepare("SELECT coalesce(max(IDENT), 0) + 1 FROM BANK_RULE");
  next.step();
  long long ident = next.integer(0);
  host::Statement s = db.prepare(
      "INSERT INTO BANK_RULE (IDENT, NUMCP, PATTERN, ACCOUNT, CREATED_BY, CREATED_AT) VALUES (?, ?, ?, ?, ?, ?)");
  s.bind(1, ident).bind(2, bankAccount).bind(3, pattern).bind(4, account).bind(5, user).bind(6, host::clock::utcNow());
  s.step();
  host::audit::record(db, {host::audit::kStatementRule, "regle", std::to_string(ident), "", "",
                           host::audit::json({{"MOTIF", pattern}, {"COMPTE", account}, {"BANQUE", bankAccount}})},
                      user);
  unit.commit();
  return ident;
}

Reconciliation reconciliation(host::Database& db, const std::string& bankAccount, const std::string& day) {
  // The day the account's first statement opens: what the ledger moved before it is in
  // that statement's opening balance, never on a line ('' no statement: everything counts).
  host::Statement first = db.prepare("SELECT coalesce(min(OPENING_DATE), '') FROM BANK_STATEMENT WHERE NUMCP = ?");
  first.bind(1, bankAccount);
  const std::string since = first.step() ? first.text(0) : "";
  // Debits less credits of what `sql` selects (one or two amount columns) on the
  // account (?1) up to the day (?2), from the first statement's day (?3) when it asks.
  auto sum = [&](const std::string& sql) {
    host::Statement s = db.prepare(sql);
    s.bind(1, bankAccount).bind(2, day);
    if (sql.find("?3") != std::string::npos) s.bind(3, since);
    Decimal total;
    while (s.step()) total += money(s.text(0)) - money(s.text(1));
    return total;
  };
  Reconciliation r;
  r.ledger = ledgerBalance(db, bankAccount, day);
  // Not yet on a statement: the account's movements from the first statement to the
  // day less those the statements pointed, both from kept totals (a few rows however
  // long the account), and less the opening pieces, which carry last year's balance,
  // not a movement a statement will show (never pointed: each is read through its piece).
  const host::Jour to = host::lireJour(day).value_or(host::Jour());
  const host::AccountSums moved = host::accountSums(db, bankAccount, host::lireJour(since).value_or(host::Jour()), to);
  const host::AccountSums pointed = host::pointedSums(db, bankAccount, to);
  r.notOnStatement = moved.debit - moved.credit - (pointed.debit - pointed.credit) -
                     sum("SELECT MTDEB, MTCRE FROM MOUVE WHERE NPIES IN (SELECT OPENING_NPIES FROM EXERCISE) "
                         "AND NUMCP = ?1 AND DTOPE <= ?2 AND DTOPE >= ?3");
  r.notEntered = sum("SELECT AMOUNT, '0' FROM BANK_LINE WHERE NUMCP = ?1 AND DTOPE <= ?2 AND STATUS = ''");
  r.statement = r.ledger - r.notOnStatement + r.notEntered;
  return r;
}

std::vector<RunningBalance> runningBalances(host::Database& db, const std::vector<Proposal>& lines) {
  std::map<long long, Decimal> afterLine;  // BANK_LINE.IDENT: the statement's balance after it
  std::map<std::pair<std::string, std::string>, Decimal> ledgerAt;  // account and day
  std::vector<RunningBalance> out;
  for (const Proposal& p : lines) {
    if (!afterLine.count(p.line)) {
      host::Statement s = db.prepare(
          "SELECT l.IDENT, l.AMOUNT, b.OPENING_BALANCE FROM BANK_LINE l JOIN BANK_STATEMENT b ON b.IDENT = l.STATEMENT "
          "WHERE l.STATEMENT = ? ORDER BY l.LINE");
      s.bind(1, p.statement);
      Decimal balance;
      for (bool first = true; s.step(); first = false) {
        if (first) balance = money(s.text(2));
        afterLine[s.integer(0)] = balance += money(s.text(1));
      }
    }
    auto day = std::pair{p.bankAccount, p.day};
    if (!ledgerAt.count(day)) ledgerAt[day] = ledgerBalance(db, p.bankAccount, p.day);
    out.push_back({afterLine[p.line], ledgerAt[day]});
  }
  return out;
}

}  // namespace app::bank
