#include "tests/einvoice/standard.h"

#include <libxml/xmlschemas.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "tests/support/fixture.h"

namespace einvoice_test {

namespace fs = std::filesystem;

std::string artefacts() {
  const char* dir = std::getenv("MIRVAE_EINVOICING_DIR");
  return dir ? dir : "";
}

namespace {

template <auto release>
struct Release {
  template <typename T>
  void operator()(T* p) const { release(p); }
};

// The text with each run of white space made one space, and none at either end.
std::string squeezed(const char* text) {
  std::string out;
  for (const char* c = text; *c; ++c)
    if (!std::isspace(static_cast<unsigned char>(*c))) out += *c;
    else if (!out.empty() && out.back() != ' ') out += ' ';
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

void collect(void* sink, const xmlError* error) {
  static_cast<std::vector<std::string>*>(sink)->push_back("schéma : " + squeezed(error->message));
}

// The schema's errors, libxml2 reading it once per call.
std::vector<std::string> schemaErrors(const std::string& xml) {
  std::vector<std::string> errors;
  const std::string xsd = artefacts() + "/cii/schema/CrossIndustryInvoice_100pD16B.xsd";
  std::unique_ptr<xmlSchemaParserCtxt, Release<xmlSchemaFreeParserCtxt>> parser(xmlSchemaNewParserCtxt(xsd.c_str()));
  std::unique_ptr<xmlSchema, Release<xmlSchemaFree>> schema(xmlSchemaParse(parser.get()));
  if (!schema) return {"schéma illisible : " + xsd};
  std::unique_ptr<xmlSchemaValidCtxt, Release<xmlSchemaFreeValidCtxt>> valid(xmlSchemaNewValidCtxt(schema.get()));
  xmlSchemaSetValidStructuredErrors(valid.get(), reinterpret_cast<xmlStructuredErrorFunc>(collect), &errors);
  std::unique_ptr<xmlDoc, Release<xmlFreeDoc>> doc(xmlReadMemory(xml.data(), int(xml.size()), "facture.xml", nullptr, 0));
  if (!doc) return {"schéma : XML illisible"};
  xmlSchemaValidateDoc(valid.get(), doc.get());
  return errors;
}

// The fatal failed assertions of an SVRL report.
std::vector<std::string> fatalAsserts(const fs::path& report) {
  std::unique_ptr<xmlDoc, Release<xmlFreeDoc>> doc(xmlReadFile(report.c_str(), nullptr, 0));
  if (!doc) return {"règles : pas de rapport " + report.string()};
  std::unique_ptr<xmlXPathContext, Release<xmlXPathFreeContext>> context(xmlXPathNewContext(doc.get()));
  xmlXPathRegisterNs(context.get(), BAD_CAST "svrl", BAD_CAST "http://purl.oclc.org/dsdl/svrl");
  std::unique_ptr<xmlXPathObject, Release<xmlXPathFreeObject>> found(
      xmlXPathEvalExpression(BAD_CAST "//svrl:failed-assert[@flag='fatal']", context.get()));
  std::vector<std::string> out;
  for (int i = 0; found->nodesetval && i < found->nodesetval->nodeNr; ++i) {
    xmlNode* node = found->nodesetval->nodeTab[i];
    xmlChar* id = xmlGetProp(node, BAD_CAST "id");
    xmlChar* text = xmlNodeGetContent(node);
    out.push_back(std::string(reinterpret_cast<char*>(id)) + ": " + squeezed(reinterpret_cast<char*>(text)));
    xmlFree(id);
    xmlFree(text);
  }
  return out;
}

}  // namespace

std::vector<std::vector<std::string>> findings(Syntax syntax, const std::vector<std::string>& xml) {
  const fs::path work = testing_support::cheminTemporaire("einvoice-rules");
  fs::create_directories(work / "in");
  fs::create_directories(work / "out");
  for (std::size_t i = 0; i < xml.size(); ++i) std::ofstream(work / "in" / (std::to_string(i) + ".xml")) << xml[i];
  const char* rules = syntax == Syntax::cii ? "/cii/xslt/EN16931-CII-validation.xslt" : "/ubl/xslt/EN16931-UBL-validation.xslt";
  auto run = testing_support::runCommand("java -cp /usr/share/java/Saxon-HE.jar net.sf.saxon.Transform -s:'" +
                                         (work / "in").string() + "' -o:'" + (work / "out").string() + "' -xsl:'" +
                                         artefacts() + rules + "'");
  std::vector<std::vector<std::string>> out;
  for (std::size_t i = 0; i < xml.size(); ++i) {
    std::vector<std::string> found = syntax == Syntax::cii ? schemaErrors(xml[i]) : std::vector<std::string>{};
    for (std::string& f : fatalAsserts(work / "out" / (std::to_string(i) + ".xml"))) found.push_back(std::move(f));
    if (run.status != 0) found.push_back("règles : " + run.out);
    out.push_back(std::move(found));
  }
  fs::remove_all(work);
  return out;
}

}  // namespace einvoice_test
