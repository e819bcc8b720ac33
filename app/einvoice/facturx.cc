/*
 * Turns the legal invoice's PDF into a Factur-X PDF/A-3 with qpdf, entirely in memory. facturxPdf
 * loads the bytes and embeds the CII XML as an associated file. It then adds an sRGB output intent
 * built from an ICC profile read from disk, sets the catalog's metadata to an XMP packet declaring
 * PDF/A-3B and the Factur-X properties, drops the trailer's /Info, and writes the result to a
 * buffer. One clock reading feeds both the attachment's date and the XMP dates. writeFacturxPdf
 * chains legalInvoicePdf, facturxPdf and an OutputFile.
 */
#include "app/einvoice/facturx.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEFStreamObjectHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <fstream>
#include <sstream>

#include "app/einvoice/legal_print.h"
#include "app/output_file.h"
#include "host/error.h"

namespace einvoice {

namespace {

// A fixed path: when the file is missing or empty, iccProfile throws before any PDF work starts.
constexpr const char* kIccProfile = "/usr/share/color/icc/sRGB.icc";
constexpr const char* kFacturxNamespace = "urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#";

// Escapes the four characters that matter in element content, so "R&D <2>" becomes "R&amp;D
// &lt;2&gt;"; apostrophes pass as they are, and the result goes only into dc:title.
std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// One property of the Factur-X schema, as the archive's validators want it described.
std::string property(const char* name, const char* description) {
  // Name and description are inserted unescaped; every call passes fixed literals.
  return std::string("<rdf:li rdf:parseType=\"Resource\"><pdfaProperty:name>") + name +
         "</pdfaProperty:name><pdfaProperty:valueType>Text</pdfaProperty:valueType>"
         "<pdfaProperty:category>external</pdfaProperty:category><pdfaProperty:description>" +
         description + "</pdfaProperty:description></rdf:li>\n";
}

// The XMP packet: PDF/A-3B, the document's title and dates, the Factur-X properties,
// and the description of the Factur-X schema, without which a PDF/A reader refuses
// properties of a namespace it does not know.
std::string xmp(const std::string& title, const std::string& when) {
  std::ostringstream x;
  // Only the title is escaped; `when` is inserted as qpdf's ISO 8601 text. The packet wrapper's
  // begin and id attributes are fixed literals, and DocumentFileName repeats kFacturxXmlName, so
  // the XMP names the very attachment facturxPdf embeds.
  x << "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
       "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
       "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
       "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">"
       "<pdfaid:part>3</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance></rdf:Description>\n"
       "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
       "<dc:format>application/pdf</dc:format><dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">"
    << escaped(title)
    << "</rdf:li></rdf:Alt></dc:title></rdf:Description>\n"
       "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
       "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"><xmp:CreatorTool>mirvae</xmp:CreatorTool>"
       "<xmp:CreateDate>"
    << when << "</xmp:CreateDate><xmp:ModifyDate>" << when
    << "</xmp:ModifyDate><pdf:Producer>mirvae</pdf:Producer></rdf:Description>\n"
       "<rdf:Description rdf:about=\"\" xmlns:fx=\""
    << kFacturxNamespace
    << "\"><fx:DocumentType>INVOICE</fx:DocumentType><fx:DocumentFileName>" << kFacturxXmlName
    << "</fx:DocumentFileName><fx:Version>1.0</fx:Version><fx:ConformanceLevel>EN 16931</fx:ConformanceLevel>"
       "</rdf:Description>\n"
       "<rdf:Description rdf:about=\"\" xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\" "
       "xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\" xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\">\n"
       "<pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType=\"Resource\">\n"
       "<pdfaSchema:schema>Factur-X PDFA Extension Schema</pdfaSchema:schema>\n"
       "<pdfaSchema:namespaceURI>"
    << kFacturxNamespace << "</pdfaSchema:namespaceURI>\n<pdfaSchema:prefix>fx</pdfaSchema:prefix>\n"
    << "<pdfaSchema:property><rdf:Seq>\n"
    << property("DocumentFileName", "The name of the embedded XML invoice file")
    << property("DocumentType", "INVOICE") << property("Version", "The version of the Factur-X XML schema")
    << property("ConformanceLevel", "The conformance level of the embedded XML invoice")
    << "</rdf:Seq></pdfaSchema:property>\n</rdf:li></rdf:Bag></pdfaExtension:schemas></rdf:Description>\n"
       "</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
  return x.str();
}

std::string iccProfile() {
  // An unreadable file and an empty one both yield no bytes, and both are refused with the path.
  std::ifstream in(kIccProfile, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty())
    throw host::HostError(std::string("profil de couleurs introuvable : ") + kIccProfile +
                          " (paquet icc-profiles-free)");
  return bytes;
}

}  // namespace

std::string facturxPdf(const std::string& pdf, const std::string& ciiXml, const Invoice& invoice) {
  // Read outside the try, so a missing profile's HostError leaves as it is rather than rewrapped
  // with the title.
  const std::string icc = iccProfile();
  // Typecode 381 with number F-12 gives "Avoir F-12", any other type "Facture F-12"; the title
  // also names the in-memory file in qpdf's messages.
  const std::string title = (invoice.typeCode == "381" ? "Avoir " : "Facture ") + invoice.number;
  try {
    QPDF doc;
    doc.processMemoryFile(title.c_str(), pdf.data(), pdf.size());
    // One reading serves both the attachment's ModDate and the XMP CreateDate and ModifyDate, so
    // the three agree.
    QUtil::QPDFTime now = QUtil::get_current_qpdf_time();
    QPDFObjectHandle catalog = doc.getRoot();

    // The XML, as the alternative form of what the pages show: it carries the whole
    // invoice, not data beside it.
    QPDFEFStreamObjectHelper stream = QPDFEFStreamObjectHelper::createEFStream(doc, ciiXml);
    stream.setSubtype("text/xml").setModDate(QUtil::qpdf_time_to_pdf_time(now));
    QPDFFileSpecObjectHelper attachment = QPDFFileSpecObjectHelper::createFileSpec(doc, kFacturxXmlName, stream);
    attachment.setDescription("Facture au format CII (profil EN 16931)");
    QPDFObjectHandle attachmentObject = attachment.getObjectHandle();
    // PDF/A-3 ties a file to the document through both the /AFRelationship on its file spec and
    // the catalog's /AF array set below.
    attachmentObject.replaceKey("/AFRelationship", QPDFObjectHandle::newName("/Alternative"));
    // Registered in the EmbeddedFiles name tree under the same name, replacing any earlier entry
    // of that name.
    QPDFEmbeddedFileDocumentHelper(doc).replaceEmbeddedFile(kFacturxXmlName, attachment);
    // /AF is replaced, not appended to: any associated files the incoming PDF listed are dropped
    // from it.
    catalog.replaceKey("/AF", QPDFObjectHandle::newArray({attachmentObject}));

    QPDFObjectHandle profile = doc.newStream(icc);
    // /N 3 declares the three colour components that an RGB profile describes.
    profile.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(3));
    QPDFObjectHandle intent = QPDFObjectHandle::newDictionary();
    intent.replaceKey("/Type", QPDFObjectHandle::newName("/OutputIntent"));
    // /GTS_PDFA1 is the output intent subtype PDF/A uses for all its parts, part 3 included.
    intent.replaceKey("/S", QPDFObjectHandle::newName("/GTS_PDFA1"));
    intent.replaceKey("/OutputConditionIdentifier", QPDFObjectHandle::newString("sRGB IEC61966-2.1"));
    intent.replaceKey("/Info", QPDFObjectHandle::newString("sRGB IEC61966-2.1"));
    intent.replaceKey("/DestOutputProfile", profile);
    // The intent is made an indirect object, and /OutputIntents is replaced by a one-element
    // array, so any intent the source had is dropped.
    catalog.replaceKey("/OutputIntents", QPDFObjectHandle::newArray({doc.makeIndirectObject(intent)}));

    QPDFObjectHandle metadata = doc.newStream(xmp(title, QUtil::qpdf_time_to_iso8601(now)));
    metadata.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
    metadata.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
    // Replaces whatever metadata stream the incoming PDF's catalog had.
    catalog.replaceKey("/Metadata", metadata);
    // The document's information dictionary would have to repeat the XMP word for
    // word; the XMP alone says it all.
    doc.getTrailer().removeKey("/Info");

    QPDFWriter writer(doc);
    writer.setOutputMemory();
    // Raises the header to at least 1.7, the version PDF/A-3 builds on; a source already higher
    // keeps its version.
    writer.setMinimumPDFVersion("1.7");
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    // Copies the writer's buffer into a string, so the result does not depend on the writer's
    // lifetime.
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
  } catch (const std::exception& e) {
    throw host::HostError("Factur-X de « " + title + " » impossible : " + e.what());
  }
}

// The whole Factur-X PDF is built in memory before the OutputFile is opened, and commit() is
// reached only when the write call has not thrown.
void writeFacturxPdf(const Invoice& invoice, const std::string& ciiXml, const std::string& path) {
  std::string pdf = facturxPdf(legalInvoicePdf(invoice), ciiXml, invoice);
  app::OutputFile out(path);
  out.stream().write(pdf.data(), static_cast<std::streamsize>(pdf.size()));
  out.commit();
}

}  // namespace einvoice
