/*
 * Checks electronic invoices against the standard's artefacts, found in the folder that
 * MIRVAE_EINVOICING_DIR names. findings writes each text into a temporary in folder and runs one
 * Saxon transform over the whole folder with the CII or UBL validation stylesheet. For CII it also
 * runs xmllint against the schema on each file. It then reads each SVRL report and keeps its fatal
 * failed assertions through texts. texts evaluates an XPath with the svrl and CII prefixes
 * registered and joins the squeezed content of the nodes it selects.
 */
#include "tests/einvoice/standard.h"

#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/einvoice/namespaces.h"

#include "tests/support/fixture.h"

namespace einvoice_test {

std::string artefacts() {
  const char* dir = std::getenv("MIRVAE_EINVOICING_DIR");
  return dir ? dir : "";
}

std::string texts(const std::string& xml, const std::string& path, const std::string& separator) {
  std::string out;
  // Parse errors stay silent; a text that does not parse leaves doc null, nothing is evaluated,
  // and the result is "".
  xmlDoc* doc = xmlReadMemory(xml.data(), int(xml.size()), nullptr, nullptr, XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  xmlXPathContext* context = xmlXPathNewContext(doc);
  xmlXPathRegisterNs(context, BAD_CAST "svrl", BAD_CAST "http://purl.oclc.org/dsdl/svrl");
  for (const einvoice::XmlNamespace& ns : einvoice::kCiiNamespaces)
    xmlXPathRegisterNs(context, BAD_CAST ns.prefix, BAD_CAST ns.uri.c_str());
  xmlXPathObject* found = doc ? xmlXPathEvalExpression(BAD_CAST path.c_str(), context) : nullptr;
  for (int i = 0; found && found->nodesetval && i < found->nodesetval->nodeNr; ++i) {
    xmlChar* text = xmlNodeGetContent(found->nodesetval->nodeTab[i]);
    std::istringstream words(reinterpret_cast<char*>(text));
    // The separator goes only between nodes, never before the first one.
    out += i ? separator : "";
    // Collapses any run of whitespace into one space: "  BR-CO-10 \n text " becomes "BR-CO-10
    // text".
    for (std::string word, space; words >> word; space = " ") out += space + word;
    xmlFree(text);
  }
  xmlXPathFreeObject(found);
  xmlXPathFreeContext(context);
  xmlFreeDoc(doc);
  return out;
}

std::vector<std::vector<std::string>> findings(Syntax syntax, const std::vector<std::string>& xml) {
  const std::string work = testing_support::cheminTemporaire("einvoice-rules"), dir = artefacts();
  for (const char* folder : {"/in", "/out"}) std::filesystem::create_directories(work + folder);
  // The input at index 2 is written to work/in/2.xml, and its report is read back from
  // work/out/2.xml.
  auto file = [&](const char* folder, std::size_t i) { return work + folder + std::to_string(i) + ".xml"; };
  for (std::size_t i = 0; i < xml.size(); ++i) std::ofstream(file("/in/", i)) << xml[i];
  auto run = testing_support::runCommand(
      "java -cp /usr/share/java/Saxon-HE.jar net.sf.saxon.Transform -s:'" + work + "/in' -o:'" + work + "/out' -xsl:'" +
      dir + (syntax == Syntax::cii ? "/cii/xslt/EN16931-CII-validation.xslt'" : "/ubl/xslt/EN16931-UBL-validation.xslt'"));
  std::vector<std::vector<std::string>> out(xml.size());
  for (std::size_t i = 0; i < xml.size(); ++i) {
    // UBL gets a zero-status empty result, so it adds no schema finding.
    auto schema = syntax == Syntax::ubl ? testing_support::CommandResult{0, ""}
                                        : testing_support::runCommand("xmllint --noout --schema '" + dir +
                                                                      "/cii/schema/CrossIndustryInvoice_100pD16B.xsd' '" +
                                                                      file("/in/", i) + "'");
    if (schema.status != 0) out[i].push_back("schéma : " + schema.out);
    std::ifstream in(file("/out/", i));
    const std::string report{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Only fatal assertions count; the "\n" separator puts each one on its own line for the loop
    // below.
    std::istringstream fatal(texts(report, "//svrl:failed-assert[@flag='fatal']", "\n"));
    for (std::string line; std::getline(fatal, line);) out[i].push_back(line);
    // A failed transform or an empty report is recorded against every text, so a text whose rules
    // were never run cannot pass.
    if (run.status != 0 || report.empty()) out[i].push_back("règles : " + run.out);
  }
  std::filesystem::remove_all(work);
  return out;
}

}  // namespace einvoice_test
