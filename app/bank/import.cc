#include "app/bank/import.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/bank/camt.h"
#include "app/bank/cfonb.h"
#include "app/bank/ofx.h"
#include "host/audit.h"
#include "host/clock.h"
#include "host/error.h"
#include "host/text.h"

namespace app::bank {

namespace {

using host::Decimal;
using host::HostError;

std::string money(const Decimal& amount, const std::string& currency) {
  return amount.toString() + (currency.empty() ? "" : " " + currency);
}

std::string balance(const Decimal& amount, const std::string& currency, const host::Jour& day) {
  return money(amount, currency) + " au " + host::jourTexte(day);
}

// The dossier's account, checked to be one a bank statement may go to.
void requireTreasuryAccount(host::Database& db, const std::string& account) {
  host::Statement s = db.prepare("SELECT NATUC FROM COMPT WHERE NUMCP = ?");
  s.bind(1, account);
  if (!s.step()) throw HostError("le compte " + account + " n'existe pas dans le dossier");
  const std::string natures = s.text(0);
  if (natures.find_first_of("BI") == std::string::npos)
    throw HostError("le compte " + account + " n'est ni un compte de banque ni un compte de caisse");
}

// The account earlier statements of `bankAccount` went to, "" when none did.
std::string knownAccount(host::Database& db, const std::string& bankAccount) {
  host::Statement s = db.prepare("SELECT NUMCP FROM BANK_STATEMENT WHERE BANK_ACCOUNT = ? ORDER BY IDENT DESC LIMIT 1");
  s.bind(1, bankAccount);
  return s.step() ? s.text(0) : "";
}

void requireAddsUp(const Statement& s, int number) {
  Decimal sum = s.openingBalance;
  for (const Line& line : s.lines) sum += line.amount;
  if (sum != s.closingBalance)
    throw HostError("le relevé " + std::to_string(number) + " ne tombe pas juste : solde d'ouverture " +
                    money(s.openingBalance, s.currency) + " + lignes " + money(sum - s.openingBalance, s.currency) +
                    " = " + money(sum, s.currency) + ", or il annonce un solde de clôture de " +
                    money(s.closingBalance, s.currency) + " : rien n'est importé");
}

// A statement's days run from its opening balance's to its closing balance's, both
// included: a bank may date its opening balance the day before its first line (CFONB's
// old balance is the previous statement's closing day) or that day itself (camt's OPBD).
// A line booked outside them is not in the balances the file gives.
void requireDays(const Statement& s, int number) {
  const std::string days = "du " + host::jourTexte(s.openingDate) + " au " + host::jourTexte(s.closingDate);
  if (s.closingDate < s.openingDate)
    throw HostError("le relevé " + std::to_string(number) + " se clôt le " + host::jourTexte(s.closingDate) +
                    ", avant son ouverture le " + host::jourTexte(s.openingDate) + " : rien n'est importé");
  for (const Line& line : s.lines)
    if (line.booked < s.openingDate || s.closingDate < line.booked)
      throw HostError(line.where + " : la ligne du " + host::jourTexte(line.booked) + " de " +
                      money(line.amount, line.currency) + " est hors des jours du relevé " + std::to_string(number) +
                      " (" + days + ") : rien n'est importé");
}

// Every line in the statement's currency (`currency`, the dossier's when the file names
// none): the balances add its amount as it stands. A reader converts a line the file
// gives the rate or the counter-value of; it leaves the others in their own currency.
void requireOneCurrency(const Statement& s, const std::string& currency) {
  for (const Line& line : s.lines)
    if (!line.currency.empty() && line.currency != currency)
      throw HostError(line.where + " : la ligne du " + host::jourTexte(line.booked) + " de " +
                      money(line.amount, line.currency) + " n'est pas en " + currency +
                      ", la monnaie du relevé, et le fichier n'en donne ni le cours ni la contre-valeur en " +
                      currency + " : rien n'est importé");
}

void requireNew(host::Database& db, const std::string& account, const Line& line) {
  host::Statement same = db.prepare(
      "SELECT STATEMENT, LINE FROM BANK_LINE WHERE NUMCP = ? AND DTOPE = ? AND AMOUNT = ? AND REFERENCE = ? LIMIT 1");
  same.bind(1, account).bind(2, host::jourIso(line.booked)).bind(3, line.amount.toString()).bind(4, line.reference);
  if (same.step())
    throw HostError(line.where + " : la ligne du " + host::jourTexte(line.booked) + " de " +
                    money(line.amount, line.currency) +
                    (line.reference.empty() ? "" : " (référence " + line.reference + ")") +
                    " est déjà importée (relevé n° " + same.text(0) + ", ligne " + same.text(1) +
                    ") : rien n'est importé");
}

// The statement before `s` on the account: `s` opens no earlier than that one closes
// (on the same day when the bank dates an opening balance by the previous closing), and
// with its closing balance; from `firstNew` on, statements of the same file.
void requireFollows(host::Database& db, const std::string& account, const Statement& s, int number,
                    long long firstNew) {
  host::Statement last = db.prepare(
      "SELECT IDENT, CLOSING_BALANCE, CLOSING_DATE, OPENING_DATE, BANK_ACCOUNT FROM BANK_STATEMENT WHERE NUMCP = ? "
      "ORDER BY CLOSING_DATE DESC, IDENT DESC LIMIT 1");
  last.bind(1, account);
  if (!last.step()) return;
  const std::string previous = last.integer(0) >= firstNew ? "dans ce fichier" : "n° " + last.text(0);
  const host::Jour closingDate = host::lireJour(last.text(2)).value_or(std::nullopt);
  if (closingDate && s.openingDate < closingDate)
    throw HostError("le relevé " + std::to_string(number) + " (du " + host::jourTexte(s.openingDate) + " au " +
                    host::jourTexte(s.closingDate) + ") commence avant la fin du relevé précédent du compte " +
                    account + " (" + previous + " : du " +
                    host::jourTexte(host::lireJour(last.text(3)).value_or(std::nullopt)) + " au " +
                    host::jourTexte(closingDate) + ") : importez les relevés dans l'ordre de leurs dates ; rien "
                    "n'est importé");
  const Decimal closing = Decimal::parse(last.text(1)).value_or(Decimal());
  // Between two statements of one bank account a statement is missing; between two
  // accounts', the file or the account chosen is not the one meant.
  const std::string why = last.text(4) == s.account
                              ? "il manque un relevé entre eux"
                              : "celui-ci est du compte bancaire « " + host::text::trim(s.account) +
                                    " », le précédent du compte bancaire « " + host::text::trim(last.text(4)) +
                                    " » : est-ce le bon fichier, le bon --compte ?";
  if (closing != s.openingBalance)
    throw HostError("le solde d'ouverture du relevé (" + balance(s.openingBalance, s.currency, s.openingDate) +
                    ") n'est pas le solde de clôture du relevé précédent du compte " + account + " (" + previous +
                    " : " + balance(closing, s.currency, closingDate) + ") : " + why + " ; rien n'est importé");
}

// A statement without lines has none to be found imported already: one kept before with
// the same bank account, days, balances and reference is that statement again (banks
// send a day without movements as its own statement).
void requireNewStatement(host::Database& db, const std::string& account, const Statement& s, int number) {
  if (!s.lines.empty()) return;
  host::Statement same = db.prepare(
      "SELECT IDENT, FILE_NAME FROM BANK_STATEMENT WHERE NUMCP = ? AND BANK_ACCOUNT = ? AND OPENING_DATE = ? AND "
      "CLOSING_DATE = ? AND OPENING_BALANCE = ? AND CLOSING_BALANCE = ? AND REFERENCE = ? LIMIT 1");
  same.bind(1, account).bind(2, s.account).bind(3, host::jourIso(s.openingDate)).bind(4, host::jourIso(s.closingDate));
  same.bind(5, s.openingBalance.toString()).bind(6, s.closingBalance.toString()).bind(7, s.reference);
  if (same.step())
    throw HostError("le relevé " + std::to_string(number) + " (du " + host::jourTexte(s.openingDate) + " au " +
                    host::jourTexte(s.closingDate) + ", sans mouvement) est déjà importé (relevé n° " + same.text(0) +
                    ", fichier " + same.text(1) + ") : rien n'est importé");
}

long long nextIdent(host::Database& db, const char* table) {
  host::Statement s = db.prepare(std::string("SELECT coalesce(max(IDENT), 0) + 1 FROM ") + table);
  s.step();
  return s.integer(0);
}

void requireKeepable(const Line& line) {
  for (const std::string* text : {&line.label, &line.reference, &line.counterparty, &line.iban})
    host::text::requireValid(*text, line.where);
}

// A statement in the dossier's keeping currency: the books of its bank account are
// kept in it, and a balance in another currency would say nothing of theirs.
void requireKeepingCurrency(const std::string& keeping, const Statement& s, int number, const std::string& account) {
  if (!s.currency.empty() && s.currency != keeping)
    throw HostError("le relevé " + std::to_string(number) + " est en " + s.currency + ", or le compte " + account +
                    " est tenu en " + keeping + ", la monnaie du dossier : rien n'est importé");
}

}  // namespace

std::string keepingCurrency(host::Database& db) {
  host::Statement s = db.prepare("SELECT MONNAIE_IDENT FROM PARAM WHERE PNUME = 1");
  std::string c = s.step() ? s.text(0) : "";
  return c.empty() ? "EUR" : c;
}

namespace {

// The statements `read` gives, their texts composed as every text the dossier keeps.
std::vector<Statement> composedTexts(std::vector<Statement> read) {
  for (Statement& s : read)
    for (Line& line : s.lines)
      for (std::string* text : {&line.label, &line.reference, &line.counterparty})
        *text = host::text::composed(*text);
  return read;
}

std::vector<Statement> readStatementsAsWritten(const std::string& bytes) {
  std::string_view head = bytes;
  if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);
  head.remove_prefix(std::min(head.size(), head.find_first_not_of(" \t\r\n")));
  // The end-of-file byte (0x1A) that DOS tools still write after the last line.
  head = head.substr(0, head.find_last_not_of(" \t\r\n\x1a") + 1);
  if (looksLikeOfx(head)) return readOfx(std::string(head));
  if (head.substr(0, 1) == "<") {
    auto camt = readCamt(std::string(head));
    if (!camt) throw HostError("ce fichier XML n'est pas un relevé camt.053 (ISO 20022) ni un fichier OFX");
    return *camt;
  }
  if (looksLikeCfonb(head)) return readCfonb(std::string(head));
  throw HostError("ce fichier n'est pas un relevé de compte : CFONB 120 caractères, camt.053 ou OFX attendu");
}

}  // namespace

std::vector<Statement> readStatements(const std::string& bytes) {
  return composedTexts(readStatementsAsWritten(bytes));
}

Imported importStatements(host::Database& db, const std::string& path, std::string account, const std::string& user) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw HostError("le fichier " + path + " ne peut être lu");
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string fileName = std::filesystem::path(path).filename().string();
  std::vector<Statement> statements;
  try {
    statements = readStatements(bytes);
  } catch (const HostError& e) {
    throw HostError(fileName + " : " + e.what() + " ; rien n'est importé");
  }
  const std::string bankAccount = statements.front().account;
  for (const Statement& s : statements)
    if (s.account != bankAccount)
      throw HostError("le fichier porte les relevés de plusieurs comptes (" + bankAccount + ", " + s.account +
                      ") : importez-les un compte à la fois");

  host::Transaction unit(db);
  if (account.empty()) account = knownAccount(db, bankAccount);
  if (account.empty())
    throw HostError("aucun relevé du compte bancaire " + bankAccount +
                    " n'a encore été importé : dites le compte du dossier où il va, --compte 512100 par exemple");
  requireTreasuryAccount(db, account);
  const std::string before = knownAccount(db, bankAccount);
  if (!before.empty() && before != account)
    throw HostError("les relevés du compte bancaire " + bankAccount + " vont au compte " + before + ", non au " +
                    account + " : rien n'est importé");

  Imported done;
  done.account = account;
  const std::string now = host::clock::utcNow();
  long long lineIdent = nextIdent(db, "BANK_LINE"), firstNew = nextIdent(db, "BANK_STATEMENT");
  const std::string keeping = keepingCurrency(db);
  for (const Statement& s : statements) {
    ++done.statements;
    requireKeepingCurrency(keeping, s, done.statements, account);
    requireOneCurrency(s, s.currency.empty() ? keeping : s.currency);
    requireDays(s, done.statements);
    requireAddsUp(s, done.statements);
    for (const Line& line : s.lines) requireKeepable(line), requireNew(db, account, line);
    requireNewStatement(db, account, s, done.statements);
    requireFollows(db, account, s, done.statements, firstNew);
    const long long ident = nextIdent(db, "BANK_STATEMENT");
    host::Statement row = db.prepare(
        "INSERT INTO BANK_STATEMENT (IDENT, NUMCP, BANK_ACCOUNT, FORMAT, FILE_NAME, REFERENCE, CURRENCY, "
        "OPENING_DATE, OPENING_BALANCE, CLOSING_DATE, CLOSING_BALANCE, IMPORTED_AT, IMPORTED_BY) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    row.bind(1, ident).bind(2, account).bind(3, bankAccount).bind(4, s.format).bind(5, fileName);
    row.bind(6, s.reference).bind(7, s.currency).bind(8, host::jourIso(s.openingDate));
    row.bind(9, s.openingBalance.toString()).bind(10, host::jourIso(s.closingDate));
    row.bind(11, s.closingBalance.toString()).bind(12, now).bind(13, user);
    row.step();
    long long number = 0;
    for (const Line& line : s.lines) {
      host::Statement l = db.prepare(
          "INSERT INTO BANK_LINE (IDENT, STATEMENT, LINE, NUMCP, DTOPE, DTVAL, AMOUNT, CURRENCY, LABEL, REFERENCE, "
          "COUNTERPARTY, IBAN, ORIGINAL_AMOUNT, ORIGINAL_CURRENCY) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
      l.bind(1, lineIdent++).bind(2, ident).bind(3, ++number).bind(4, account).bind(5, host::jourIso(line.booked));
      l.bind(6, host::jourIso(line.value)).bind(7, line.amount.toString()).bind(8, line.currency);
      l.bind(9, line.label).bind(10, line.reference).bind(11, line.counterparty).bind(12, line.iban);
      l.bind(13, line.originalCurrency.empty() ? "" : line.originalAmount.toString()).bind(14, line.originalCurrency);
      l.step();
    }
    done.lines += static_cast<int>(number);
    done.closingBalance = s.closingBalance;
    done.closingDate = s.closingDate;
    done.currency = s.currency;
  }
  host::audit::record(db,
                      {host::audit::kStatementImported, "releve", std::to_string(firstNew), "", "",
                       host::audit::json({{"COMPTE", account},
                                          {"FICHIER", fileName},
                                          {"RELEVES", std::to_string(done.statements)},
                                          {"LIGNES", std::to_string(done.lines)},
                                          {"SOLDE", done.closingBalance.toString()}})},
                      user);
  unit.commit();
  return done;
}

}  // namespace app::bank
