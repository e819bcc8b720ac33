#include "app/einvoice/legal_print.h"

#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "app/output_file.h"
#include "host/currency.h"
#include "host/error.h"
#include "model/cut_text.h"
#include "model/narrowed_text.h"

namespace einvoice {

namespace {

// A4 in points, as every print of the program.
constexpr double kWidth = 595.28, kHeight = 841.89;
constexpr double kMargin = 36, kFooter = 40;  // the footer holds the legal line and the page number
constexpr double kInner = kWidth - 2 * kMargin, kBottom = kHeight - kMargin - kFooter;
constexpr double kPad = 2.5;
constexpr double kGap = 8;  // between two amounts side by side, or an amount and its label

enum class Style { body, bold, small, title, name };
enum class Align { left, right };

const char* fontOf(Style style) {
  switch (style) {
    case Style::bold: return "DejaVu Sans Condensed Bold 8";
    case Style::small: return "DejaVu Sans 6.5";
    case Style::title: return "DejaVu Sans Bold 14";
    case Style::name: return "DejaVu Sans Bold 11";
    case Style::body: break;
  }
  return "DejaVu Sans Condensed 8";
}

std::string dateText(const std::chrono::year_month_day& day) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u/%02u/%04d", static_cast<unsigned>(day.day()),
                static_cast<unsigned>(day.month()), static_cast<int>(day.year()));
  return text;
}

// "20", "5,5": a rate or a quantity as a French reader writes it.
std::string decimalText(const host::Decimal& rate) {
  std::string text = rate.toString(0);
  std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

// Currencies without cents; any other is printed with two decimals.
int decimalsOf(const std::string& currency) {
  static const char* const whole[] = {"BIF", "CLP", "DJF", "GNF", "ISK", "JPY", "KMF", "KRW",
                                      "PYG", "RWF", "UGX", "VND", "VUV", "XAF", "XOF", "XPF"};
  return std::find(std::begin(whole), std::end(whole), currency) != std::end(whole) ? 0 : 2;
}

// "1 234,50 €", "1 234,50 USD", "1 500 JPY".
std::string printedAmount(const host::Decimal& amount, const std::string& currency) {
  return host::frenchAmountText(amount, decimalsOf(currency)) + " " + (currency == "EUR" ? "€" : currency);
}

// "SARL au capital de 10 000,00 €", or what of it the dossier holds.
std::string legalFormLine(const Party& seller) {
  std::string line = seller.legalForm;
  if (auto capital = host::Decimal::parse(seller.capital); capital && !seller.capital.empty())
    line += (line.empty() ? "Capital de " : " au capital de ") + printedAmount(*capital, "EUR");
  return line;
}

std::vector<std::string> addressLines(const Address& a) {
  std::vector<std::string> lines{a.line1, a.line2, a.postcode + (a.postcode.empty() ? "" : " ") + a.town};
  if (!a.country.empty() && a.country != "FR") lines.push_back(a.country);
  lines.erase(std::remove_if(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.find_first_not_of(' ') == std::string::npos; }),
              lines.end());
  return lines;
}

// The seller's identity in one line, at the foot of every page.
std::string legalFooter(const Party& seller) {
  std::string line = seller.name;
  auto add = [&line](const std::string& part) {
    if (!part.empty()) line += (line.empty() ? "" : " – ") + part;
  };
  add(legalFormLine(seller));
  add(seller.rcsTown.empty() || seller.siren.empty() ? "" : "RCS " + seller.rcsTown + " " + seller.siren);
  add(seller.siret.empty() ? "" : "SIRET " + seller.siret);
  add(seller.vatNumber.empty() ? "" : "TVA " + seller.vatNumber);
  return line;
}

struct Column {
  const char* title;
  double share;
  Align align;
};
// N°, label, quantity, unit price, VAT rate, net: the label takes what the others leave.
const Column kColumns[] = {{"N°", 0.06, Align::left},         {"Désignation", 0.44, Align::left},
                           {"Qté", 0.08, Align::right},       {"Prix unitaire HT", 0.15, Align::right},
                           {"TVA", 0.09, Align::right},       {"Montant HT", 0.18, Align::right}};
constexpr std::size_t kColumnCount = std::size(kColumns);

struct Unref {
  void operator()(void* object) const { g_object_unref(object); }
};
using FontPtr = std::unique_ptr<PangoFontDescription, decltype(&pango_font_description_free)>;

// Lays the invoice out twice: once to count the pages, once to draw them with
// "Page n / N".
class Sheet {
 public:
  Sheet(cairo_t* cr, const Invoice& invoice) : cr_(cr), inv_(invoice) {
    text_.reset(pango_cairo_create_layout(cr));
    pango_layout_set_wrap(text_.get(), PANGO_WRAP_WORD_CHAR);
    for (int s = 0; s <= static_cast<int>(Style::name); ++s)
      fonts_.emplace_back(pango_font_description_from_string(fontOf(static_cast<Style>(s))), pango_font_description_free);
  }

  int run(int pages) {
    pages_ = pages;
    page_ = 0;
    firstPage();
    linesTable();
    summary();
    mentions();
    endPage();
    return page_;
  }

 private:
  bool drawing() const { return pages_ > 0; }

  // Lays `text` out `width` wide at (x, y); returns its height. Draws when drawing.
  double text(const std::string& text, double x, double y, double width, Style style = Style::body,
              Align align = Align::left) {
    PangoLayout* l = text_.get();
    pango_layout_set_font_description(l, fonts_[static_cast<int>(style)].get());
    pango_layout_set_width(l, static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_alignment(l, align == Align::right ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT);
    pango_layout_set_text(l, text.c_str(), -1);
    int w = 0, h = 0;
    pango_layout_get_size(l, &w, &h);
    if (drawing()) {
      cairo_move_to(cr_, x, y);
      pango_cairo_show_layout(cr_, l);
    }
    return static_cast<double>(h) / PANGO_SCALE;
  }

  // A figure (an amount, a rate, a quantity) on one line, right-aligned in a box `width`
  // wide at (x, y): never broken, whose second line would read as another figure; wider
  // than its box, narrowed to it as a whole. Returns its height.
  double figure(const std::string& text, double x, double y, double width, Style style = Style::body) {
    const double natural = naturalWidth(text, style);  // the text set on one line
    int w = 0, h = 0;
    pango_layout_get_size(text_.get(), &w, &h);
    if (drawing() && natural <= width) {
      cairo_move_to(cr_, x + width - natural, y);
      pango_cairo_show_layout(cr_, text_.get());
    } else if (drawing()) {
      model::showNarrowed(cr_, text_.get(), x, y, width / natural);
    }
    return static_cast<double>(h) / PANGO_SCALE;
  }

  // The width of `text` on one line, left set in the text's layout.
  double naturalWidth(const std::string& text, Style style) {
    PangoLayout* l = text_.get();
    pango_layout_set_font_description(l, fonts_[static_cast<int>(style)].get());
    pango_layout_set_width(l, -1);
    pango_layout_set_alignment(l, PANGO_ALIGN_LEFT);
    pango_layout_set_text(l, text.c_str(), -1);
    int w = 0, h = 0;
    pango_layout_get_size(l, &w, &h);
    return static_cast<double>(w) / PANGO_SCALE;
  }

  // What `lay` returns, nothing drawn.
  template <typename Lay>
  double measured(Lay lay) {
    int pages = pages_;
    pages_ = 0;
    double h = lay();
    pages_ = pages;
    return h;
  }
  // The height of `t` in a box `width` wide, left set in the text's layout.
  double height(const std::string& t, double width, Style style = Style::body) {
    return measured([&] { return text(t, 0, 0, width, style); });
  }

  void rule(double y, double x = kMargin, double width = kInner) {
    if (!drawing()) return;
    cairo_set_line_width(cr_, 0.5);
    cairo_move_to(cr_, x, y);
    cairo_line_to(cr_, x + width, y);
    cairo_stroke(cr_);
  }

  std::string amount(const host::Decimal& a) const { return printedAmount(a, inv_.currency); }
  bool creditNote() const { return inv_.typeCode == "381"; }
  std::string title() const { return (creditNote() ? "Avoir n° " : "Facture n° ") + inv_.number; }
  std::string dated() const { return "du " + dateText(inv_.issueDate); }

  // ---- pages
  void endPage() {
    if (page_ == 0) return;
    text(legalFooter(inv_.seller), kMargin, kBottom + 14, kInner * 0.85, Style::small);
    text("Page " + std::to_string(page_) + " / " + std::to_string(pages_), kMargin, kBottom + 26, kInner,
         Style::small, Align::right);
    if (drawing()) cairo_show_page(cr_);
  }

  void newPage() {
    endPage();
    ++page_;
    y_ = kMargin;
  }

  // A page after the first: who sends what, then the table's headings again.
  void nextPage() {
    newPage();
    double h = text(inv_.seller.name, kMargin, y_, kInner * 0.5, Style::bold);
    text(title() + " " + dated() + " (suite)", kMargin + kInner * 0.5, y_, kInner * 0.5, Style::bold, Align::right);
    y_ += h + 4;
    rule(y_);
    y_ += 8;
  }

  void needs(double height) {
    if (y_ + height > kBottom) nextPage();
  }

  void firstPage() {
    newPage();
    const Party& s = inv_.seller;
    const double half = kInner * 0.5;
    double left = y_ + text(s.name, kMargin, y_, half, Style::name) + 2;
    std::vector<std::string> seller{legalFormLine(s)};
    for (const std::string& l : addressLines(s.address)) seller.push_back(l);
    if (!s.siren.empty()) seller.push_back("SIREN " + s.siren + (s.siret.empty() ? "" : " – SIRET " + s.siret));
    if (!s.rcsTown.empty()) seller.push_back("RCS " + s.rcsTown);
    if (!s.vatNumber.empty()) seller.push_back("N° de TVA intracommunautaire : " + s.vatNumber);
    for (const std::string& l : seller)
      if (!l.empty()) left += text(l, kMargin, left, half);

    const double x = kMargin + half + 20, w = half - 20;
    double right = y_ + text(title(), x, y_, w, Style::title, Align::right);
    right += text(dated(), x, right, w, Style::name, Align::right) + 2;
    if (creditNote() && !inv_.precedingNumber.empty())
      right += text("sur la facture n° " + inv_.precedingNumber +
                        (inv_.precedingDate ? " du " + dateText(*inv_.precedingDate) : ""),
                    x, right, w, Style::bold, Align::right);
    right += 14;
    const Party& b = inv_.buyer;
    right += text("Client", x, right, w, Style::small);
    right += text(b.name, x, right, w, Style::bold);
    for (const std::string& l : addressLines(b.address)) right += text(l, x, right, w);
    if (!b.siren.empty()) right += text("SIREN " + b.siren, x, right, w);
    if (!b.vatNumber.empty()) right += text("N° de TVA intracommunautaire : " + b.vatNumber, x, right, w);
    if (!inv_.buyerReference.empty()) right += text("Votre référence : " + inv_.buyerReference, x, right, w);

    y_ = std::max(left, right) + 12;
    std::string terms;
    auto add = [&terms](const std::string& part) { terms += (terms.empty() ? "" : " – ") + part; };
    if (inv_.dueDate && !creditNote()) add("Échéance : " + dateText(*inv_.dueDate));
    if (!inv_.paymentTerms.empty() && !creditNote()) add("Conditions de paiement : " + inv_.paymentTerms);
    if (inv_.currency != "EUR") add("Montants en " + inv_.currency);
    if (!terms.empty()) y_ += text(terms, kMargin, y_, kInner, Style::bold) + 8;
  }

  // ---- the lines
  // A row of the lines' table; but in its headings, a right-aligned cell is a figure,
  // kept a gap apart from the cell before it.
  double row(const std::vector<std::string>& cells, Style style, bool headings = false) {
    double x = kMargin, h = 0;
    for (std::size_t c = 0; c < kColumnCount; ++c) {
      double w = kInner * kColumns[c].share;
      h = std::max(h, kColumns[c].align == Align::right && !headings
                          ? figure(cells[c], x + kGap, y_ + kPad, w - kGap - kPad, style)
                          : text(cells[c], x + kPad, y_ + kPad, w - 2 * kPad, style, kColumns[c].align));
      x += w;
    }
    return h + 2 * kPad;
  }

  // Measured before it is drawn, so that a row is never cut by the foot of a page: one
  // taller than what is left goes on the next page, and one taller than a page's body
  // starts where it is and is cut between two lines of its texts, each going on where
  // it stopped atop the next page.
  void tableRow(std::vector<std::string> cells, Style style = Style::body) {
    double h = measured([&] { return row(cells, style); });
    bool pageTop = false;
    if (y_ + h > kBottom && h <= kBottom - bodyTop_) {
      nextPage();
      headings();
      pageTop = true;
    }
    while (y_ + h > kBottom) {
      std::vector<std::string> head = cells, rest(kColumnCount);
      bool kept = false;
      for (std::size_t c = 0; c < kColumnCount; ++c) {
        if (kColumns[c].align == Align::right) continue;  // a figure, on one line in the first part
        height(cells[c], kInner * kColumns[c].share - 2 * kPad, style);
        if (model::cutLines(text_.get(), kBottom - y_ - 2 * kPad, head[c], rest[c])) kept = kept || !head[c].empty();
      }
      if (!kept && pageTop) break;  // not a line fits a page: drawn as it is
      if (kept) {
        y_ += row(head, style);
        cells = std::move(rest);
      }
      nextPage();
      headings();
      pageTop = true;
      h = measured([&] { return row(cells, style); });
    }
    row(cells, style);
    y_ += h;
  }

  void headings() {
    std::vector<std::string> titles;
    for (const Column& c : kColumns) titles.push_back(c.title);
    needs(40);
    y_ += row(titles, Style::bold, true);
    rule(y_);
    bodyTop_ = y_;
  }

  void linesTable() {
    headings();
    for (const Line& l : inv_.lines)
      tableRow({l.id, l.label, decimalText(l.quantity), amount(l.unitPrice), decimalText(l.vatRate) + " %", amount(l.net)});
    rule(y_);
    y_ += 8;
  }

  // ---- VAT per rate at the left, totals at the right, kept on one page
  void summary() {
    std::vector<std::pair<std::string, host::Decimal>> totals{{"Total HT", inv_.taxBasis},
                                                               {"Total TVA", inv_.taxTotal},
                                                               {"Total TTC", inv_.grandTotal}};
    if (!inv_.prepaid.isZero()) totals.push_back({"Déjà réglé", inv_.prepaid});
    totals.push_back({creditNote() ? "Montant de l'avoir" : "Net à payer", inv_.duePayable});
    needs(12.0 * static_cast<double>(std::max(inv_.vat.size() * 2 + 1, totals.size())) + 10);

    // The base and the VAT each in their third, a gap before each.
    const double w = kInner * 0.55, third = w / 3;
    const double base = kMargin + third + kGap, vat = kMargin + 2 * third + kGap;
    double left = y_;
    text("Taux de TVA", kMargin, left, third, Style::bold);
    text("Base HT", base, left, third - kGap, Style::bold, Align::right);
    left += text("Montant TVA", vat, left, third - kGap, Style::bold, Align::right) + 1;
    for (const VatSubtotal& v : inv_.vat) {
      text(decimalText(v.rate) + " %", kMargin, left, third);
      figure(amount(v.base), base, left, third - kGap);
      left += figure(amount(v.vat), vat, left, third - kGap) + 1;
      if (!v.exemptionReason.empty()) left += text(v.exemptionReason, kMargin, left, w, Style::small) + 1;
    }

    const double x = kMargin + kInner * 0.62, tw = kInner * 0.38;
    double right = y_;
    for (std::size_t i = 0; i < totals.size(); ++i) {
      Style style = i + 1 == totals.size() ? Style::bold : Style::body;
      if (style == Style::bold) rule(right, x, tw);
      // The amount takes what its label leaves of the line.
      const double label = std::min(naturalWidth(totals[i].first, style), tw * 0.5) + kGap;
      text(totals[i].first, x, right + 1, tw * 0.5, style);
      right += figure(amount(totals[i].second), x + label, right + 1, tw - label, style) + 2;
    }
    // Invoiced in another currency, the VAT is also said in the one the seller declares.
    if (!inv_.taxCurrency.empty())
      right += text("dont TVA en " + inv_.taxCurrency + " : " + printedAmount(inv_.taxTotalInTaxCurrency, inv_.taxCurrency),
                    x, right + 1, tw, Style::small, Align::right) + 2;
    y_ = std::max(left, right) + 14;
  }

  // ---- what the law wants said on every invoice. The invoice's notes carry the
  // same mentions for the XML, worded for a machine: they are not printed again. A
  // credit note is owed by the seller: no due date, no penalty for paying it late.
  void mentions() {
    if (creditNote()) return;
    std::vector<std::string> lines;
    if (inv_.dueDate)
      lines.push_back("Date d'échéance : " + dateText(*inv_.dueDate) + ".");
    std::string late = "En cas de retard de paiement, des pénalités de retard sont exigibles";
    if (auto rate = host::Decimal::parse(inv_.latePaymentRate))
      late += " au taux annuel de " + decimalText(*rate) + " %";
    if (isBusiness(inv_.buyer)) {
      lines.push_back(late + ", ainsi qu'une indemnité forfaitaire pour frais de recouvrement de 40 € "
                             "(articles L441-10 et D441-5 du Code de commerce).");
      lines.push_back("Pas d'escompte pour paiement anticipé.");
    } else {
      lines.push_back(late + ".");
    }
    for (const std::string& l : lines) {
      needs(height(l, kInner));
      y_ += text(l, kMargin, y_, kInner) + 3;
    }
  }

  cairo_t* cr_;
  const Invoice& inv_;
  std::unique_ptr<PangoLayout, Unref> text_;
  std::vector<FontPtr> fonts_;
  int pages_ = 0, page_ = 0;
  double y_ = 0;
  double bodyTop_ = 0;  // where the rows of the lines' table begin on its page
};

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::string legalInvoicePdf(const Invoice& invoice) {
  std::string pdf;
  using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
  Surface surface(cairo_pdf_surface_create_for_stream(append, &pdf, kWidth, kHeight), cairo_surface_destroy);
  std::string title = (invoice.typeCode == "381" ? "Avoir " : "Facture ") + invoice.number;
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, title.c_str());
  {
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);
    cairo_set_source_rgb(cr.get(), 0, 0, 0);
    Sheet sheet(cr.get(), invoice);
    sheet.run(sheet.run(0));
  }
  cairo_surface_finish(surface.get());
  if (cairo_status_t status = cairo_surface_status(surface.get()); status != CAIRO_STATUS_SUCCESS)
    throw host::HostError("facture " + invoice.number + " impossible à mettre en page : " + cairo_status_to_string(status));
  return pdf;
}

void writeLegalInvoicePdf(const Invoice& invoice, const std::string& path) {
  std::string pdf = legalInvoicePdf(invoice);
  app::OutputFile out(path);
  out.stream().write(pdf.data(), static_cast<std::streamsize>(pdf.size()));
  out.commit();
}

}  // namespace einvoice
