#include "app/bank/ofx.h"

#include <algorithm>

#include "app/bank/tree.h"
#include "host/error.h"
#include "host/text.h"

namespace app::bank {

namespace {

using host::HostError;

std::string unescaped(std::string text) {
  static const std::pair<const char*, const char*> kEntities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&nbsp;", " "}, {"&amp;", "&"}};
  for (const auto& [entity, character] : kEntities) host::text::replaceAll(text, entity, character);
  return text;
}

// OFX 1.x is SGML whose elements holding a value need not be closed: such an element
// ends where the next tag begins, unless that tag closes it. One left empty and unclosed
// (<NAME> then <MEMO>) looks at first like an aggregate opening: the end tag of the
// aggregate around it shows it was a leaf, and what followed it its siblings.
Element parseSgml(const std::string& text) {
  std::vector<Element> open(1);  // the document, then each element not yet closed
  auto closeLast = [&open] {
    Element done = std::move(open.back());
    open.pop_back();
    open.back().children.push_back(std::move(done));
  };
  auto closeLeaf = [&open] {
    Element leaf = std::move(open.back());
    open.pop_back();
    std::vector<Element> following = std::move(leaf.children);
    leaf.children.clear();
    open.back().children.push_back(std::move(leaf));
    for (Element& e : following) open.back().children.push_back(std::move(e));
  };
  std::size_t at = text.find('<');
  while (at != std::string::npos && at < text.size()) {
    std::size_t end = text.find('>', at);
    if (end == std::string::npos) throw HostError("balise OFX non fermée : « " + text.substr(at, 30) + " »");
    std::string tag = withoutBlanks(text.substr(at + 1, end - at - 1));
    at = end + 1;
    if (tag.empty() || tag[0] == '?' || tag[0] == '!') continue;  // processing instruction or comment
    const bool closing = tag[0] == '/';
    const std::string name = closing ? withoutBlanks(tag.substr(1)) : tag;
    if (open.size() > 1 && !open.back().text.empty() && !(closing && open.back().name == name)) closeLast();
    if (!closing) {
      open.emplace_back();
      open.back().name = name;
    } else {
      bool found = false;
      for (std::size_t i = 1; i < open.size(); ++i) found = found || open[i].name == name;
      if (!found) throw HostError("balise OFX « </" + name + "> » sans ouverture");
      while (open.back().name != name) closeLeaf();
      closeLast();
    }
    std::size_t next = text.find('<', at);
    std::string value = withoutBlanks(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
    if (!value.empty() && open.size() > 1) open.back().text = unescaped(value);
    at = next;
  }
  while (open.size() > 1) closeLast();
  return std::move(open.front());
}

host::Jour day(const Element& e, const char* path, const std::string& where, bool required) {
  std::string text = e.at(path);
  if (!required && text.empty()) return std::nullopt;
  // YYYYMMDD, then perhaps the time and the time zone, which the day does not need.
  std::string iso = text.size() >= 8 ? text.substr(0, 4) + "-" + text.substr(4, 2) + "-" + text.substr(6, 2) : "";
  auto read = text.substr(0, 8).find_first_not_of("0123456789") == std::string::npos ? host::lireJour(iso)
                                                                                      : std::nullopt;
  if (!read || !*read) throw HostError(where + " : " + path + " « " + text + " » n'est pas une date AAAAMMJJ");
  return *read;
}

host::Decimal amount(const Element& e, const char* path, const std::string& where) {
  auto value = host::Decimal::parse(e.at(path));
  if (!value) throw HostError(where + " : " + path + " « " + e.at(path) + " » illisible");
  return *value;
}

host::Decimal rate(const Element& e, const std::string& where) {
  const host::Decimal value = amount(e, "CURRATE", where);
  if (value.sign() <= 0) throw HostError(where + " : CURRATE « " + e.at("CURRATE") + " » illisible");
  return value;
}

Statement statement(const Element& rs, int number) {
  const std::string where = "relevé " + std::to_string(number);
  Statement s;
  s.format = "OFX";
  s.currency = rs.at("CURDEF");
  s.account = rs.at("BANKACCTFROM/BANKID") + " " + rs.at("BANKACCTFROM/BRANCHID") + " " + rs.at("BANKACCTFROM/ACCTID");
  if (!rs.find("LEDGERBAL")) throw HostError(where + " : pas de solde (LEDGERBAL)");
  s.closingBalance = amount(rs, "LEDGERBAL/BALAMT", where);
  s.closingDate = day(rs, "LEDGERBAL/DTASOF", where, true);
  const Element* list = rs.find("BANKTRANLIST");
  if (list) s.openingDate = day(*list, "DTSTART", where, false);
  // The file gives no opening balance: it is the closing one less the lines, so these
  // add up by construction and only the chain of statements checks them.
  s.openingBalance = s.closingBalance;
  int n = 0;
  for (const Element* t : list ? list->all("STMTTRN") : std::vector<const Element*>{}) {
    Line line;
    line.where = where + ", opération " + std::to_string(++n);
    line.amount = amount(*t, "TRNAMT", line.where);
    line.booked = day(*t, "DTPOSTED", line.where, true);
    line.value = day(*t, "DTAVAIL", line.where, false);
    auto text = [&t, &line](const char* path) { return keptText(t->at(path), line.where, path); };
    line.reference = text("FITID");
    // A line names either its label (NAME) or whom it is with (PAYEE); MEMO adds to it.
    line.label = text("NAME");
    const std::string memo = text("MEMO");
    if (!memo.empty() && memo != line.label) line.label += (line.label.empty() ? "" : " ") + memo;
    line.counterparty = text("PAYEE/NAME");
    if (line.label.empty()) line.label = line.counterparty;
    // CURRATE is the statement's currency for one unit of the other. CURRENCY: the
    // amount is in that currency, converted here into the statement's. ORIGCURRENCY: the
    // bank converted it already.
    line.currency = s.currency;
    const Element* foreign = t->find("CURRENCY");
    if (foreign && !foreign->at("CURSYM").empty() && foreign->at("CURSYM") != s.currency) {
      line.currency = foreign->at("CURSYM");  // left so, and refused, without a rate
      if (!foreign->at("CURRATE").empty()) {
        line.originalAmount = line.amount, line.originalCurrency = line.currency;
        line.amount = (line.amount * rate(*foreign, line.where)).rounded(2);
        line.currency = s.currency;
      }
    } else if (const Element* original = t->find("ORIGCURRENCY")) {
      line.originalAmount = (line.amount / rate(*original, line.where)).rounded(2);
      line.originalCurrency = original->at("CURSYM");
    }
    s.openingBalance -= line.amount;
    s.lines.push_back(line);
  }
  // Without DTSTART, the statement opens with its first line (banks list them newest first
  // as often as oldest first).
  if (!s.openingDate) {
    s.openingDate = s.closingDate;
    for (const Line& line : s.lines) s.openingDate = std::min(s.openingDate, line.booked);
  }
  return s;
}

}  // namespace

bool looksLikeOfx(std::string_view bytes) {
  std::string_view head = bytes.substr(0, 512);
  return head.find("OFXHEADER") != std::string_view::npos || head.find("<OFX>") != std::string_view::npos;
}

std::vector<Statement> readOfx(const std::string& bytes) {
  const bool xml = bytes.substr(0, 512).find("<?xml") != std::string::npos;
  const Element document = xml ? parseXml(bytes) : parseSgml(host::text::inUtf8(bytes));
  const Element* ofx = document.name == "OFX" ? &document : document.find("OFX");
  const Element* messages = ofx ? ofx->find("BANKMSGSRSV1") : nullptr;
  std::vector<Statement> out;
  for (const Element* trn : messages ? messages->all("STMTTRNRS") : std::vector<const Element*>{})
    for (const Element* rs : trn->all("STMTRS")) out.push_back(statement(*rs, static_cast<int>(out.size()) + 1));
  if (out.empty()) throw HostError("le fichier OFX ne contient aucun relevé de compte bancaire (STMTRS)");
  return out;
}

}  // namespace app::bank
