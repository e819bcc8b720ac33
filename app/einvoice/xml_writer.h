// XML written element by element, indented, in UTF-8, for the invoice writers.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/einvoice/invoice.h"
#include "host/decimal.h"

namespace einvoice {

using Attributes = std::vector<std::pair<std::string, std::string>>;

class XmlWriter {
 public:
  XmlWriter();
  ~XmlWriter();
  XmlWriter(const XmlWriter&) = delete;
  XmlWriter& operator=(const XmlWriter&) = delete;

  // Opens `name` (with its attributes); each open is closed by a close().
  XmlWriter& open(const std::string& name, const Attributes& attributes = {});
  XmlWriter& close();
  // An element holding `text`; nothing at all when `text` is empty.
  XmlWriter& leaf(const std::string& name, const std::string& text, const Attributes& attributes = {});
  // The document, every element closed. The writer is spent afterwards.
  std::string finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// An amount as the invoice models want it: a dot, at least two decimals.
inline std::string money(const host::Decimal& amount) { return amount.toString(2); }
// A rate in percent, without trailing zeros ("20", "5.5").
inline std::string percent(const host::Decimal& rate) { return rate.toString(0); }

// What the law has a company's invoice say of it besides its name and numbers:
// "SARL au capital de 10000.00 €, RCS Périgueux 732829320"; "" when nothing is known.
std::string legalInformation(const Party& party);

}  // namespace einvoice
