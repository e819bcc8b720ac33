#include "tests/einvoice/standard.h"

#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/fixture.h"

namespace einvoice_test {

namespace fs = std::filesystem;

std::string artefacts() {
  const char* dir = std::getenv("MIRVAE_EINVOICING_DIR");
  return dir ? dir : "";
}

std::vector<std::string> nodes(const std::string& xml, const std::string& path) {
  std::vector<std::string> out;
  xmlDoc* doc = xmlReadMemory(xml.data(), int(xml.size()), nullptr, nullptr, XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) return out;
  xmlXPathContext* context = xmlXPathNewContext(doc);
  for (const auto& [prefix, uri] : {std::pair{"svrl", "http://purl.oclc.org/dsdl/svrl"},
                                    {"rsm", "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100"},
                                    {"ram", "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100"}})
    xmlXPathRegisterNs(context, BAD_CAST prefix, BAD_CAST uri);
  xmlXPathObject* found = xmlXPathEvalExpression(BAD_CAST path.c_str(), context);
  for (int i = 0; found && found->nodesetval && i < found->nodesetval->nodeNr; ++i) {
    xmlChar* text = xmlNodeGetContent(found->nodesetval->nodeTab[i]);
    std::istringstream words(reinterpret_cast<char*>(text));
    std::string word, squeezed;
    while (words >> word) squeezed += (squeezed.empty() ? "" : " ") + word;
    out.push_back(squeezed);
    xmlFree(text);
  }
  xmlXPathFreeObject(found);
  xmlXPathFreeContext(context);
  xmlFreeDoc(doc);
  return out;
}

std::vector<std::vector<std::string>> findings(Syntax syntax, const std::vector<std::string>& xml) {
  const fs::path work = testing_support::cheminTemporaire("einvoice-rules");
  fs::create_directories(work / "in");
  fs::create_directories(work / "out");
  auto file = [&](const char* folder, std::size_t i) { return (work / folder / (std::to_string(i) + ".xml")).string(); };
  for (std::size_t i = 0; i < xml.size(); ++i) std::ofstream(file("in", i)) << xml[i];
  const char* rules = syntax == Syntax::cii ? "/cii/xslt/EN16931-CII-validation.xslt" : "/ubl/xslt/EN16931-UBL-validation.xslt";
  auto run = testing_support::runCommand("java -cp /usr/share/java/Saxon-HE.jar net.sf.saxon.Transform -s:'" +
                                         (work / "in").string() + "' -o:'" + (work / "out").string() + "' -xsl:'" +
                                         artefacts() + rules + "'");
  std::vector<std::vector<std::string>> out(xml.size());
  for (std::size_t i = 0; i < xml.size(); ++i) {
    if (syntax == Syntax::cii) {
      auto schema = testing_support::runCommand("xmllint --noout --schema '" + artefacts() +
                                                "/cii/schema/CrossIndustryInvoice_100pD16B.xsd' '" + file("in", i) + "'");
      if (schema.status != 0) out[i].push_back("schéma : " + schema.out);
    }
    std::ifstream in(file("out", i));
    const std::string report{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string fatal = "//svrl:failed-assert[@flag='fatal']";
    auto ids = nodes(report, fatal + "/@id"), texts = nodes(report, fatal + "/svrl:text");
    for (std::size_t f = 0; f < ids.size() && f < texts.size(); ++f) out[i].push_back(ids[f] + ": " + texts[f]);
    if (run.status != 0 || report.empty()) out[i].push_back("règles : " + run.out);
  }
  fs::remove_all(work);
  return out;
}

}  // namespace einvoice_test
