// An element tree, the common shape of the statements written in XML (libxml2 reads
// them) and in OFX's SGML, so that each reader walks names rather than a parser.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace app::bank {

struct Element {
  std::string name;  // local name, without a namespace prefix
  std::string uri;   // its namespace, "" for SGML
  std::string text;  // the text it holds directly, outer blanks removed
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<Element> children;

  // The first element at `path` (child names joined by '/'), nullptr when none.
  const Element* find(std::string_view path) const;
  // Its text, "" when there is no such element.
  std::string at(std::string_view path) const;
  // Every child named `name`, in order.
  std::vector<const Element*> all(std::string_view name) const;
  std::string attribute(std::string_view name) const;
};

// `s` without the blanks, tabs and line ends around it.
std::string withoutBlanks(std::string_view s);

// The root element of the XML `bytes`. Throws host::HostError naming the line where
// they stop being well-formed XML (a truncated file, a character XML forbids). The
// network and entities are never reached: the file comes from outside.
Element parseXml(const std::string& bytes);

// `text`, read from `field` of the file at `where`, as the dossier keeps it (composed,
// host::text::composed). Throws host::HostError naming `where`, the field and the
// position within it when it is no text the books can keep (host::text::flaw): once
// the reader joins two fields, a position in the whole would point at neither.
std::string keptText(std::string_view text, const std::string& where, std::string_view field);

}  // namespace app::bank
