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

// The root element of the XML `bytes`; nothing when they are not well-formed XML.
// The network and entities are never reached: the file comes from outside.
std::optional<Element> parseXml(const std::string& bytes);

}  // namespace app::bank
