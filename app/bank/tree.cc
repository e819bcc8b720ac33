/*
 * Turns a libxml2 document into a tree of Element values (name, namespace URI, attributes, trimmed
 * text and child elements) and answers path lookups on it. The OFX SGML reader builds the same
 * tree by hand, so every reader walks either kind through find, at and all. parseXml frees the
 * libxml2 document before it returns, so nothing of it outlives the call.
 */
#include "app/bank/tree.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <memory>

#include "host/error.h"
#include "host/text.h"

namespace app::bank {

namespace {

// Takes ownership of a string libxml2 allocated and frees it with xmlFree, even if the copy
// throws; a null pointer gives "".
std::string owned(xmlChar* raw) {
  std::unique_ptr<xmlChar, void (*)(void*)> held(raw, xmlFree);
  return held ? reinterpret_cast<const char*>(held.get()) : "";
}

// Only element, text and CDATA children are kept; comments and processing instructions are
// dropped.
Element convert(xmlNodePtr node) {
  Element e;
  e.name = reinterpret_cast<const char*>(node->name);
  if (node->ns && node->ns->href) e.uri = reinterpret_cast<const char*>(node->ns->href);
  for (xmlAttrPtr a = node->properties; a; a = a->next)
    e.attributes.emplace_back(reinterpret_cast<const char*>(a->name), owned(xmlNodeGetContent(a->children)));
  // The text children are joined before trimming, so text split around a child element is run
  // together: "a<b/>c" gives "ac".
  std::string text;
  for (xmlNodePtr c = node->children; c; c = c->next) {
    if (c->type == XML_ELEMENT_NODE)
      e.children.push_back(convert(c));
    else if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE)
      text += owned(xmlNodeGetContent(c));
  }
  e.text = withoutBlanks(text);
  return e;
}

}  // namespace

std::string withoutBlanks(std::string_view s) {
  // Only spaces, tabs, CR and LF are trimmed; an empty or all-blank view gives "".
  std::size_t first = s.find_first_not_of(" \t\r\n"), last = s.find_last_not_of(" \t\r\n");
  return first == std::string_view::npos ? "" : std::string(s.substr(first, last - first + 1));
}

const Element* Element::find(std::string_view path) const {
  const Element* at = this;
  // Each slash-separated step takes the first child of that name. A missing step ends at nullptr,
  // and an empty path returns this element itself.
  while (at && !path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view step = path.substr(0, slash);
    const Element* next = nullptr;
    for (const Element& c : at->children)
      if (c.name == step) {
        next = &c;
        break;
      }
    at = next;
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return at;
}

std::string Element::at(std::string_view path) const {
  const Element* e = find(path);
  // "" both when the element is missing and when it holds no text.
  return e ? e->text : "";
}

std::vector<const Element*> Element::all(std::string_view name) const {
  // Direct children only, in document order.
  std::vector<const Element*> out;
  for (const Element& c : children)
    if (c.name == name) out.push_back(&c);
  return out;
}

std::string Element::attribute(std::string_view name) const {
  for (const auto& [key, value] : attributes)
    if (key == name) return value;
  return "";
}

Element parseXml(const std::string& bytes) {
  // xmlCtxtReadMemory takes the length as an int.
  if (bytes.size() > INT_MAX) throw host::HostError("fichier XML trop gros");
  std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> context(xmlNewParserCtxt(), xmlFreeParserCtxt);
  if (!context) throw host::HostError("mémoire insuffisante pour lire le fichier XML");
  std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(
      xmlCtxtReadMemory(context.get(), bytes.data(), static_cast<int>(bytes.size()), "releve.xml", nullptr,
                        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      xmlFreeDoc);
  // A document libxml2 returned despite errors is refused as well, through wellFormed.
  if (!doc || !context->wellFormed || !xmlDocGetRootElement(doc.get())) {
    const xmlError* error = xmlCtxtGetLastError(context.get());
    const int line = error && error->line > 0 ? error->line : 1;
    throw host::HostError("le fichier XML est illisible à la ligne " + std::to_string(line) +
                          " : mal formé, tronqué, ou porteur d'un caractère que XML interdit");
  }
  return convert(xmlDocGetRootElement(doc.get()));
}

std::string keptText(std::string_view text, const std::string& where, std::string_view field) {
  // The flaw check runs on the composed text, which is also what the caller keeps.
  std::string kept = host::text::composed(text);
  if (auto why = host::text::flaw(kept))
    throw host::HostError(where + ", champ " + std::string(field) + " : " + *why + " du champ");
  return kept;
}

}  // namespace app::bank
