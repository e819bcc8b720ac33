#include "app/bank/camt.h"

#include "app/bank/tree.h"
#include "host/error.h"

namespace app::bank {

namespace {

using host::HostError;

constexpr std::string_view kNamespace = "urn:iso:std:iso:20022:tech:xsd:camt.053.001.";

// Each Stmt read, the place it sits named in every refusal.
class StatementReader {
 public:
  StatementReader(const Element& stmt, int number) : stmt_(stmt), where_("relevé " + std::to_string(number)) {}

  Statement read() {
    Statement s;
    s.format = "CAMT";
    s.reference = stmt_.at("Id");
    s.account = stmt_.at("Acct/Id/IBAN");
    if (s.account.empty()) s.account = stmt_.at("Acct/Id/Othr/Id");
    s.currency = stmt_.at("Acct/Ccy");
    bool opened = false, closed = false;
    for (const Element* bal : stmt_.all("Bal")) {
      std::string type = bal->at("Tp/CdOrPrtry/Cd");
      if (type == "OPBD" || type == "PRCD") {
        if (opened) continue;  // a booked opening balance and the previous closing one say the same
        s.openingBalance = amount(*bal, where_ + ", solde " + type);
        s.openingDate = day(*bal, "Dt", where_ + ", solde " + type);
        if (s.currency.empty()) s.currency = bal->find("Amt")->attribute("Ccy");
        opened = true;
      } else if (type == "CLBD") {
        s.closingBalance = amount(*bal, where_ + ", solde CLBD");
        s.closingDate = day(*bal, "Dt", where_ + ", solde CLBD");
        closed = true;
      }
    }
    if (!opened) throw HostError(where_ + " : pas de solde d'ouverture (Bal OPBD ou PRCD)");
    if (!closed) throw HostError(where_ + " : pas de solde de clôture (Bal CLBD)");
    int n = 0;
    for (const Element* entry : stmt_.all("Ntry")) {
      // Only what is booked is in the closing balance: a pending entry is left out.
      std::string status = entry->at("Sts");
      if (status.empty()) status = entry->at("Sts/Cd");  // version 09 on
      ++n;
      if (status.empty() || status == "BOOK") s.lines.push_back(line(*entry, s.currency, n));
    }
    return s;
  }

 private:
  // Amt with its CdtDbtInd: a debit is against the company.
  static host::Decimal amount(const Element& e, const std::string& where) {
    const Element* amt = e.find("Amt");
    auto value = amt ? host::Decimal::parse(amt->text) : std::nullopt;
    if (!value || value->sign() < 0 || amt->text.find(',') != std::string::npos)
      throw HostError(where + " : montant « " + (amt ? amt->text : "") + " » illisible");
    std::string direction = e.at("CdtDbtInd");
    if (direction != "CRDT" && direction != "DBIT")
      throw HostError(where + " : sens « " + direction + " » inconnu (CRDT ou DBIT attendu)");
    return direction == "DBIT" ? -*value : *value;
  }

  // A date (Dt) or a date and time (DtTm) under `path`.
  static host::Jour day(const Element& e, const std::string& path, const std::string& where) {
    std::string text = e.at(path + "/Dt");
    if (text.empty()) text = e.at(path + "/DtTm").substr(0, 10);
    auto read = text.size() == 10 ? host::lireJour(text) : std::nullopt;
    if (!read || !*read) throw HostError(where + " : date « " + text + " » illisible");
    return *read;
  }

  // The amount instructed in another currency than the line's, which the bank converted.
  static void original(const Element& e, Line& line) {
    const Element* instructed = e.find("AmtDtls/InstdAmt/Amt");
    if (!instructed || instructed->attribute("Ccy").empty() || instructed->attribute("Ccy") == line.currency) return;
    auto value = host::Decimal::parse(instructed->text);
    if (!value || value->sign() < 0)
      throw HostError(line.where + " : montant d'origine « " + instructed->text + " » illisible");
    line.originalAmount = line.amount.sign() < 0 ? -*value : *value;
    line.originalCurrency = instructed->attribute("Ccy");
  }

  // An entry whose amount is in another currency than the account's `currency`: its
  // amount in the account's, which the details give as one of their amounts in it or
  // else through the exchange from the entry's currency. False when they give neither.
  static bool converted(const Element& details, const std::string& currency, Line& line) {
    static const char* const kAmounts[] = {"AmtDtls/TxAmt", "AmtDtls/CntrValAmt", "AmtDtls/InstdAmt",
                                           "AmtDtls/AnncdPstngAmt"};
    for (const char* path : kAmounts) {
      const Element* amt = details.find(std::string(path) + "/Amt");
      if (!amt || amt->attribute("Ccy") != currency) continue;
      auto value = host::Decimal::parse(amt->text);
      if (!value || value->sign() < 0)
        throw HostError(line.where + " : montant en " + currency + " « " + amt->text + " » illisible");
      line.amount = line.amount.sign() < 0 ? -*value : *value;
      return true;
    }
    for (const char* path : kAmounts) {
      const Element* exchange = details.find(std::string(path) + "/CcyXchg");
      if (!exchange || exchange->at("SrcCcy") != line.currency || exchange->at("TrgtCcy") != currency) continue;
      auto rate = host::Decimal::parse(exchange->at("XchgRate"));
      if (!rate || rate->sign() <= 0)
        throw HostError(line.where + " : cours « " + exchange->at("XchgRate") + " » illisible");
      // The rate is the target currency for one unit of UnitCcy, the source's unless named.
      line.amount = (exchange->at("UnitCcy") == currency ? line.amount / *rate : line.amount * *rate).rounded(2);
      return true;
    }
    return false;
  }

  Line line(const Element& entry, const std::string& currency, int n) const {
    Line line;
    line.where = where_ + ", écriture " + std::to_string(n);
    line.amount = amount(entry, line.where);
    line.currency = entry.find("Amt")->attribute("Ccy");
    if (line.currency.empty()) line.currency = currency;
    line.booked = day(entry, "BookgDt", line.where);
    if (entry.find("ValDt")) line.value = day(entry, "ValDt", line.where);
    auto text = [&line](const Element& e, const std::string& path) { return keptText(e.at(path), line.where, path); };
    line.reference = text(entry, "NtryRef");
    if (line.reference.empty()) line.reference = text(entry, "AcctSvcrRef");
    // One transaction's details say who and why; a batch of several keeps the entry's
    // own words.
    const Element* details = entry.find("NtryDtls");
    const auto txs = details ? details->all("TxDtls") : std::vector<const Element*>{};
    if (txs.size() == 1) {
      const Element* tx = txs.front();
      int part = 0;
      for (const Element* u : tx->find("RmtInf") ? tx->find("RmtInf")->all("Ustrd") : std::vector<const Element*>{})
        line.label += (line.label.empty() ? "" : " ") +
                      keptText(u->text, line.where, "RmtInf/Ustrd " + std::to_string(++part));
      if (line.reference.empty()) line.reference = text(*tx, "Refs/EndToEndId");
      // The other party: the debtor pays the company, the creditor is paid by it.
      const char* party = line.amount.sign() < 0 ? "RltdPties/Cdtr" : "RltdPties/Dbtr";
      const char* account = line.amount.sign() < 0 ? "RltdPties/CdtrAcct/Id/IBAN" : "RltdPties/DbtrAcct/Id/IBAN";
      line.counterparty = text(*tx, std::string(party) + "/Nm");
      if (line.counterparty.empty()) line.counterparty = text(*tx, std::string(party) + "/Pty/Nm");  // version 08 on
      line.iban = text(*tx, account);
      original(*tx, line);
    }
    if (line.originalCurrency.empty()) original(entry, line);
    // An entry in another currency than the account's is converted when the file says
    // how; else it stays as it is, and the import refuses it.
    if (!currency.empty() && line.currency != currency) {
      const Line foreign = line;
      if (converted(entry, currency, line) || (txs.size() == 1 && converted(*txs.front(), currency, line))) {
        line.currency = currency;
        if (line.originalCurrency.empty() || line.originalCurrency == currency)
          line.originalAmount = foreign.amount, line.originalCurrency = foreign.currency;
      }
    }
    if (line.label.empty()) line.label = text(entry, "AddtlNtryInf");
    return line;
  }

  const Element& stmt_;
  std::string where_;
};

}  // namespace

std::optional<std::vector<Statement>> readCamt(const std::string& bytes) {
  const Element root = parseXml(bytes);
  if (root.name != "Document" || root.uri.substr(0, kNamespace.size()) != kNamespace) return std::nullopt;
  std::string version = root.uri.substr(kNamespace.size());
  if (version.size() != 2 || version < "02")
    throw HostError("camt.053 version « " + version + " » non prise en charge (02 ou suivante attendue)");
  const Element* report = root.find("BkToCstmrStmt");
  std::vector<Statement> out;
  int n = 0;
  for (const Element* stmt : report ? report->all("Stmt") : std::vector<const Element*>{})
    out.push_back(StatementReader(*stmt, ++n).read());
  if (out.empty()) throw HostError("le fichier camt.053 ne contient aucun relevé (Stmt)");
  return out;
}

}  // namespace app::bank
