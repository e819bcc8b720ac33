/*
 * Wraps a libxml2 text writer that builds an indented UTF-8 document in a memory buffer. Callers
 * chain open, leaf and close, then call finish once to get the text. Any failing libxml call
 * throws host::HostError.
 */
#include "app/einvoice/xml_writer.h"

#include <libxml/xmlwriter.h>

#include "host/error.h"

namespace einvoice {

namespace {

const xmlChar* x(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

void check(int result) {
  if (result < 0) throw host::HostError("écriture XML impossible");
}

}  // namespace

// Owns the buffer and the writer that writes into it. The writer is freed first because it still
// refers to the buffer.
struct XmlWriter::Impl {
  xmlBufferPtr buffer = xmlBufferCreate();
  xmlTextWriterPtr writer = xmlNewTextWriterMemory(buffer, 0);
  ~Impl() {
    if (writer) xmlFreeTextWriter(writer);
    if (buffer) xmlBufferFree(buffer);
  }
};

XmlWriter::XmlWriter() : impl_(std::make_unique<Impl>()) {
  if (!impl_->buffer || !impl_->writer) throw host::HostError("écriture XML impossible");
  check(xmlTextWriterSetIndent(impl_->writer, 1));
  check(xmlTextWriterSetIndentString(impl_->writer, BAD_CAST "  "));
  check(xmlTextWriterStartDocument(impl_->writer, "1.0", "UTF-8", nullptr));
}

XmlWriter::~XmlWriter() = default;

XmlWriter& XmlWriter::open(const std::string& name, const Attributes& attributes) {
  check(xmlTextWriterStartElement(impl_->writer, x(name)));
  for (const auto& [key, value] : attributes) check(xmlTextWriterWriteAttribute(impl_->writer, x(key), x(value)));
  return *this;
}

XmlWriter& XmlWriter::close() {
  check(xmlTextWriterEndElement(impl_->writer));
  return *this;
}

XmlWriter& XmlWriter::leaf(const std::string& name, const std::string& text, const Attributes& attributes) {
  // Empty text writes no element at all, which callers rely on to leave optional fields out.
  if (text.empty()) return *this;
  open(name, attributes);
  check(xmlTextWriterWriteString(impl_->writer, x(text)));
  return close();
}

std::string XmlWriter::finish() {
  check(xmlTextWriterEndDocument(impl_->writer));
  xmlFreeTextWriter(impl_->writer);  // flushes into the buffer
  // Set to null so the Impl destructor does not free the writer a second time. No method may be
  // called after this.
  impl_->writer = nullptr;
  return std::string(reinterpret_cast<const char*>(xmlBufferContent(impl_->buffer)), xmlBufferLength(impl_->buffer));
}

std::string legalInformation(const Party& p) {
  // Example: form SAS, capital 1000, town Lyon and SIREN 123 give "SAS au capital de 1000 €, RCS
  // Lyon 123". Each separator is added only after text that is not empty.
  std::string legal = p.legalForm;
  if (!p.capital.empty()) legal += (legal.empty() ? "" : " ") + std::string("au capital de ") + p.capital + " €";
  if (!p.rcsTown.empty()) legal += (legal.empty() ? "" : ", ") + std::string("RCS ") + p.rcsTown + " " + p.siren;
  return legal;
}

}  // namespace einvoice
