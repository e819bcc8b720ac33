#include "model/layout.h"

#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "host/clock.h"
#include "host/currency.h"
#include "host/decimal.h"
#include "host/error.h"
#include "host/value.h"
#include "model/cut_text.h"
#include "model/narrowed_text.h"
#include "model/spool.h"

#if defined(__SANITIZE_ADDRESS__)
// The font configuration that Pango loads through fontconfig is kept for the life of
// the process and never released: under the leak checker that is not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
// A command's output stays its own: the checker does not list the suppressions it used.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace model {

namespace {

std::map<std::string, Layout>& layouts() {
  static std::map<std::string, Layout> registered;
  return registered;
}

// A4 in points; everything below is in points.
constexpr double kPageWidth = 595.28, kPageHeight = 841.89;
constexpr double kMargin = 36, kBottom = kPageHeight - 48;
constexpr double kContentWidth = kPageWidth - 2 * kMargin;
constexpr double kPad = 2.5;  // inside a table cell
constexpr double kApart = 4;  // more between a cell narrowed to its column and the next

enum class Font { body, bold, small, title, company };
enum class Align { left, right, center };

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;
struct Unref {
  void operator()(void* object) const { g_object_unref(object); }
};

const char* fontName(Font font) {
  switch (font) {
    case Font::body: return "DejaVu Sans Condensed 8";
    case Font::bold: return "DejaVu Sans Condensed Bold 8";
    case Font::small: return "DejaVu Sans 7";
    case Font::title: return "DejaVu Sans Bold 14";
    case Font::company: return "DejaVu Sans Bold 11";
  }
  return "DejaVu Sans 8";
}

std::string amountText(const std::string& text, int decimals) {
  auto amount = host::Decimal::parse(text);
  return amount ? host::frenchAmountText(*amount, decimals) : text;
}

// Names `font` to `cr` by its face, size and options, for Cairo to make its glyphs at
// the scale they are drawn at. A font set whole (cairo_set_scaled_font) is kept as it
// was made, for the page unscaled: under a narrowing scale only its glyphs' places would
// be narrowed, and the glyphs drawn full width over one another.
void nameFont(cairo_t* cr, cairo_scaled_font_t* font) {
  cairo_set_font_face(cr, cairo_scaled_font_get_font_face(font));
  cairo_matrix_t size;
  cairo_scaled_font_get_font_matrix(font, &size);
  cairo_set_font_matrix(cr, &size);
  std::unique_ptr<cairo_font_options_t, decltype(&cairo_font_options_destroy)> options(cairo_font_options_create(),
                                                                                       cairo_font_options_destroy);
  cairo_scaled_font_get_font_options(font, options.get());
  cairo_set_font_options(cr, options.get());
}

std::string rateText(std::string text) {
  std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

// The names a layout reads in a block, in a fixed order: a block is spooled as these
// values only.
std::vector<std::string> namesRead(const Layout& layout) {
  std::vector<std::string> names;
  auto add = [&names](const std::string& name) {
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  };
  for (const auto* zones : {&layout.heading, &layout.columns, &layout.totals})
    for (const Zone& z : *zones) add(z.name);
  for (const std::string& name : layout.address) add(name);
  add(layout.recordTitle);
  if (layout.vat) {
    add(layout.vat->rate);
    add(layout.vat->base);
    add(layout.vat->vat);
  }
  add(layout.currency);
  add(layout.group);
  for (const std::string& name : layout.carried) add(name);
  return names;
}

}  // namespace

// Blocks set aside on disk between the two passes, each as its kind and the values
// the layout reads, in the order of namesRead().
class PdfWriter::Blocks {
 public:
  Blocks(const std::string& folder, std::vector<std::string> names) : file_(folder), names_(std::move(names)) {
    block_.values.reserve(names_.size());
    for (const std::string& name : names_) block_.values.emplace_back(name, "");
  }

  void write(const Block& block) {
    file_.write(block.kind);
    for (const std::string& name : names_) file_.write(valueOf(block.values, name));
  }

  // The next block, or nullptr at the end; valid until the next call.
  const Block* read() {
    if (!file_.read(block_.kind)) return nullptr;
    for (auto& value : block_.values)
      if (!file_.read(value.second)) throw host::HostError("impression : fichier de travail tronqué");
    return &block_;
  }

 private:
  Spool file_;
  std::vector<std::string> names_;
  Block block_;
};

// One pass over a document: the first measures and counts the pages (drawing nothing,
// on a surface that writes nowhere), the second draws them with "Page n / N". Both
// take the blocks one at a time and keep only the form being printed.
class PdfWriter::Painter {
 public:
  // `pages`: the count of the first pass, 0 in the first pass itself.
  Painter(cairo_surface_t* surface, const Layout& layout, const Values& heading, const Company& company,
          const std::function<int(const std::string&)>& decimals, const std::string& printedOn, int pages)
      : cr_(cairo_create(surface), cairo_destroy), layout_(layout), heading_(heading), company_(company),
        decimals_(decimals), printedOn_(printedOn), draw_(pages > 0), pages_(pages) {
    cairo_set_source_rgb(cr_.get(), 0, 0, 0);
    text_.reset(newLayout());
    cells_.resize(layout_.columns.size());
    for (Shown& cell : cells_) cell.layout.reset(newLayout());
    if (layout_.form) return;
    // The carried totals print as their columns do, labelled in the column before the first.
    for (std::size_t c = 0; c < layout_.carried.size() && c < layout_.columns.size(); ++c) {
      if (layout_.carried[c].empty()) continue;
      if (carriedZones_.empty()) carriedLabel_ = c > 0 ? c - 1 : 0;
      carriedZones_.resize(layout_.columns.size());
      carriedZones_[c] = layout_.columns[c];
      carriedZones_[c].name = layout_.carried[c];
    }
    if (!carriedZones_.empty())
      carriedRoom_ = set(text_.get(), "0", kContentWidth, Font::bold, Align::left, false) + 2 * kPad;
    startListPage();
  }

  void add(const Block& b) {
    if (layout_.form) {
      if (b.kind == "fiche") {
        endForm();
        startForm(b.values);
      } else if (record_) {
        formLine(b.values);
      }
      return;
    }
    // What the list carries once the block is on its page: a page ending inside a row
    // split over two carries that row's figures, printed above.
    auto carried = [&] {
      if (layout_.group.empty()) return;
      group_ = valueOf(b.values, layout_.group);
      carry_.clear();
      for (const Zone& z : carriedZones_) carry_.push_back(z.name.empty() ? "" : shown(z, b.values, b.values));
    };
    if (b.kind == kHeadingBlock) {
      headingRow(valueOf(b.values, layout_.columns.front().name));
      carried();
    } else {
      tableRow(cellsOf(b.values, b.values), b.kind == kSubtotalBlock ? Font::bold : Font::body, carried);
    }
    if (b.kind == kHeadingBlock || b.kind == kSubtotalBlock) return;
    anyRow_ = true;
    std::string currency = valueOf(b.values, layout_.currency);
    auto [at, added] = sums_.try_emplace(currency, layout_.columns.size());
    if (added) order_.push_back(currency);
    for (std::size_t c = 0; c < layout_.columns.size(); ++c)
      if (layout_.columns[c].total)
        at->second[c] += host::Decimal::parse(valueOf(b.values, layout_.columns[c].name)).value_or(host::Decimal());
  }

  // Ends the document; returns its count of pages.
  int end() {
    if (layout_.form) {
      if (!record_) startPage();
      endForm();
    } else {
      endList();
    }
    finishPage();
    return page_;
  }

 private:
  PangoLayout* newLayout() {
    PangoLayout* l = pango_cairo_create_layout(cr_.get());
    // A label prints as it was typed: a word broken at the end of a line gets no hyphen.
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
    pango_layout_set_attributes(l, attributes);
    pango_attr_list_unref(attributes);
    pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
    return l;
  }

  // ---- text
  // Sets `text` in `l`, in a box `width` wide; returns its height.
  double set(PangoLayout* l, const std::string& text, double width, Font font, Align align, bool wrap) {
    pango_layout_set_font_description(l, fontOf(font));
    pango_layout_set_width(l, wrap ? static_cast<int>(width * PANGO_SCALE) : -1);
    pango_layout_set_alignment(l, align == Align::right    ? PANGO_ALIGN_RIGHT
                                  : align == Align::center ? PANGO_ALIGN_CENTER
                                                           : PANGO_ALIGN_LEFT);
    pango_layout_set_text(l, text.data(), static_cast<int>(text.size()));
    int w = 0, h = 0;
    pango_layout_get_size(l, &w, &h);
    return static_cast<double>(h) / PANGO_SCALE;
  }

  void show(PangoLayout* l, double x, double y) {
    cairo_move_to(cr_.get(), x, y);
    pango_cairo_show_layout(cr_.get(), l);
  }

  // Lays `text` out in a box `width` wide; returns its height. Draws it at (x, y) when
  // drawing.
  double text(const std::string& text, double x, double y, double width, Font font = Font::body,
              Align align = Align::left, bool wrap = true) {
    double h = set(text_.get(), text, width, font, align, wrap);
    if (draw_) show(text_.get(), x, y);
    return h;
  }

  const PangoFontDescription* fontOf(Font font) {
    auto& slot = fonts_[static_cast<int>(font)];
    if (!slot) slot.reset(pango_font_description_from_string(fontName(font)));
    return slot.get();
  }

  void rule(double y, double width = 0.5) {
    if (!draw_) return;
    cairo_set_line_width(cr_.get(), width);
    cairo_move_to(cr_.get(), kMargin, y);
    cairo_line_to(cr_.get(), kMargin + kContentWidth, y);
    cairo_stroke(cr_.get());
  }

  // ---- pages
  void finishPage() {
    if (page_ == 0) return;
    if (draw_) {
      text("Page " + std::to_string(page_) + " / " + std::to_string(pages_), kMargin, kBottom + 14, kContentWidth,
           Font::small, Align::center);
      if (!layout_.form) text(printedOn_, kMargin, kBottom + 14, kContentWidth * 0.4, Font::small);
      cairo_show_page(cr_.get());
    }
  }

  // A new page with the company and the title.
  void startPage() {
    finishPage();
    ++page_;
    double top = kMargin;
    double y = top + text(company_.name, kMargin, top, kContentWidth * 0.55, Font::company);
    for (const std::string& line : company_.address)
      if (!line.empty()) y += text(line, kMargin, y, kContentWidth * 0.55);
    if (!company_.siren.empty()) y += text("SIREN " + company_.siren, kMargin, y, kContentWidth * 0.55);
    const std::string& own = record_ && !layout_.recordTitle.empty() ? valueOf(*record_, layout_.recordTitle) : "";
    double titleBottom = top + text(own.empty() ? layout_.title : own, kMargin + kContentWidth * 0.55, top,
                                    kContentWidth * 0.45, Font::title, Align::right);
    y_ = std::max(y, titleBottom) + 6;
    rule(y_, 1);
    y_ += 8;
  }

  void needs(double height) {
    if (y_ + height > kBottom) startPage();
  }

  // A new page of a list: its title, its criteria and its column heads.
  void startListPage() {
    startPage();
    y_ = labelled(layout_.heading, heading_, kMargin, kContentWidth) + 8;
    headings();
  }

  // Where a list's rows end on a page: above the room its carried totals take.
  double bottom() const { return kBottom - carriedRoom_; }

  // A list goes on over a new page inside a group: the group's totals so far at the foot
  // of the page left, and atop the new one the group's name and the same totals again.
  void continueList() {
    const bool carrying = !group_.empty() && std::any_of(carry_.begin(), carry_.end(), [](auto& c) { return !c.empty(); });
    if (carrying) carriedRow("À reporter");
    startListPage();
    if (group_.empty()) return;
    const double width = kContentWidth - 2 * kPad;
    y_ += text(group_ + " (suite)", kMargin + kPad, y_ + kPad, width, Font::bold) + 2 * kPad;
    if (carrying) carriedRow("Report");
  }

  void carriedRow(const char* label) {
    std::vector<std::string> cells = carry_;
    cells[carriedLabel_] = label;
    placeRow(measureRow(cells, Font::bold), cells.size());
  }

  // ---- labelled values
  // A form's value taller than what is left of its page goes on over the next pages,
  // cut between two lines.
  double labelled(const std::vector<Zone>& zones, const Values& values, double x, double width) {
    double y = y_;
    const double label = 70;
    for (const Zone& z : zones) {
      std::string value = shown(z, values, values), title = z.title, rest;
      if (value.empty()) continue;  // a criterion not given, a date not set
      for (bool pageTop = false;; pageTop = true) {
        std::string head = value;
        set(text_.get(), value, width - label, Font::body, Align::left, true);
        bool cut = layout_.form && cutLines(text_.get(), kBottom - y, head, rest);
        if (cut && head.empty() && pageTop) {  // not a line fits a page: drawn whole
          head = value;
          cut = false;
        }
        if (!head.empty()) {
          y += std::max(text(title, x, y, label, Font::bold), text(head, x + label, y, width - label)) + 1;
          title.clear();
        }
        if (!cut) break;
        startPage();
        y = y_;
        value = std::move(rest);
      }
    }
    return y;
  }

  std::string shown(const Zone& zone, const Values& values, const Values& record) {
    const std::string& raw = valueOf(values, zone.name);
    switch (zone.format) {
      case Format::amount: return amountText(raw, decimalsOf(record));
      case Format::rate: return rateText(raw);
      default: return raw;
    }
  }

  int decimalsOf(const Values& record) { return decimalsOf(valueOf(record, layout_.currency)); }
  // Asked of the dossier once a currency: rows of one currency follow one another.
  int decimalsOf(const std::string& currency) {
    if (lastDecimals_ < 0 || currency != lastCurrency_) {
      lastDecimals_ = decimals_(currency);
      lastCurrency_ = currency;
    }
    return lastDecimals_;
  }

  // ---- tables
  // The width of `text` on one line.
  double naturalWidth(const std::string& text, Font font) {
    set(text_.get(), text, 0, font, Align::left, false);
    int w = 0, h = 0;
    pango_layout_get_size(text_.get(), &w, &h);
    return static_cast<double>(w) / PANGO_SCALE;
  }

  // Columns share the page by their widths, each at least as wide as its heading's
  // longest word and its least text (a date, eight digits for a code): a heading, a
  // date, a usual account or piece number is never broken.
  const std::vector<double>& widths() {
    if (!widths_.empty()) return widths_;
    std::vector<double> least;
    for (const Zone& z : layout_.columns) {
      double w = 0;
      std::size_t from = 0;
      for (std::size_t to; from <= z.title.size(); from = to + 1) {
        to = std::min(z.title.find(' ', from), z.title.size());
        w = std::max(w, naturalWidth(z.title.substr(from, to - from), Font::bold));
      }
      std::string sample = !z.least.empty()              ? z.least
                           : z.format == Format::date ? "00/00/0000"
                           : z.format == Format::code ? "00000000"
                                                      : "";
      if (!sample.empty()) w = std::max(w, naturalWidth(sample, Font::body));
      least.push_back(w + 2 * kPad + 1);
    }
    std::vector<bool> fixed(least.size(), false);
    widths_.assign(least.size(), 0);
    for (bool changed = true; changed;) {
      changed = false;
      double room = kContentWidth, shares = 0;
      for (std::size_t c = 0; c < least.size(); ++c) {
        if (fixed[c]) room -= least[c];
        else shares += layout_.columns[c].width;
      }
      for (std::size_t c = 0; c < least.size(); ++c) {
        widths_[c] = fixed[c] ? least[c] : room * layout_.columns[c].width / shares;
        if (!fixed[c] && widths_[c] < least[c]) fixed[c] = changed = true;
      }
    }
    return widths_;
  }

  static Align alignOf(Format f) { return f == Format::amount || f == Format::rate ? Align::right : Align::left; }
  // A date, an amount or a code is never broken over two lines: wider than its column,
  // it is narrowed to it, rather than be misread (an account cut after its seventh
  // digit reads as another account).
  static bool wraps(Format f) { return f == Format::text || f == Format::rate; }

  // The column headings, on each page of a table.
  void headings() {
    const std::vector<double>& w = widths();
    auto row = [&] {
      double x = kMargin, h = 0;
      for (std::size_t c = 0; c < w.size(); ++c) {
        Format format = layout_.columns[c].format;
        h = std::max(h, text(layout_.columns[c].title, x + kPad, y_ + kPad, w[c] - 2 * kPad, Font::bold,
                             alignOf(format), format != Format::date));
        x += w[c];
      }
      return h + 2 * kPad;
    };
    bool drawing = draw_;
    draw_ = false;
    double h = row();
    draw_ = drawing;
    needs(h + 20);
    if (draw_) row();
    y_ += h;
    rule(y_);
    bodyTop_ = y_;
  }

  // The height of a cell: when drawing, the cell is set in its column's place, to be
  // shown as it is once its row's place is known; when measuring, a text seen before in
  // the same box is not laid out again (account names, dates and headings repeat down a
  // long list). A cell is set glyph by glyph where it can be (`setLines`), else through
  // Pango.
  double cell(std::size_t c, const std::string& text, Font font) {
    Format format = layout_.columns[c].format;
    double width = widths()[c] - 2 * kPad;
    if (draw_) {
      // The column's place still holds the row above's cell: a date of a list in date
      // order, the account of a form's lines, is shown again as it is.
      Shown& last = cells_[c];
      if (last.height < 0 || last.font != font || last.text != text) {
        last.font = font;
        last.text = text;
        last.inGlyphs = setLines(text, font, width, wraps(format), alignOf(format), &last.glyphs) > 0;
        last.height = last.inGlyphs ? last.glyphs.count * glyphs_[static_cast<int>(font)].height
                                    : set(last.layout.get(), text, width, font, alignOf(format), wraps(format));
      }
      return last.height;
    }
    if (int lines = setLines(text, font, width, wraps(format), alignOf(format), nullptr))
      return lines * glyphs_[static_cast<int>(font)].height;
    key_.assign(1, static_cast<char>('0' + static_cast<int>(font)));
    key_ += std::to_string(c);
    key_ += '|';
    key_ += text;
    auto found = measured_.find(key_);
    if (found != measured_.end()) return found->second;
    double h = set(text_.get(), text, width, font, alignOf(format), wraps(format));
    if (measured_.size() >= kMeasuredTexts) measured_.clear();  // memory stays bounded
    measured_.emplace(key_, h);
    return h;
  }

  // ---- lines of glyphs
  // Most cells of a long table are short texts in a Latin script, and laying each out
  // through Pango (its breaking, itemizing and shaping) cost most of a list's time. Such
  // a text is set here glyph by glyph: each character's glyph and advance, and each
  // pair's kerning, are asked of Pango once a font, the lines broken after spaces where
  // Pango breaks them, and the glyphs drawn through Cairo with the text they stand for
  // (a reader of the PDF finds the text). The lines are the ones Pango sets; a text
  // they might differ on (a pair Pango joins into one glyph, a break elsewhere than
  // after a space) is left to Pango.
  struct Glyph {
    unsigned long index = 0;
    int advance = kNotAsked;  // in Pango units; kNotAlone: Pango must lay the character out
  };
  static constexpr int kNotAsked = -1, kNotAlone = std::numeric_limits<int>::min();
  static constexpr std::size_t kPairsKept = 1 << 16;
  static constexpr gunichar kLatin = 0x250;  // Latin-1 and the Latin extensions, kept in a table

  struct FontGlyphs {
    std::unique_ptr<cairo_scaled_font_t, decltype(&cairo_scaled_font_destroy)> scaled{nullptr,
                                                                                      cairo_scaled_font_destroy};
    double height = 0, baseline = 0;  // of one line, in points
    std::vector<Glyph> latin = std::vector<Glyph>(kLatin);
    std::unordered_map<gunichar, Glyph> other;
    std::unordered_map<std::uint64_t, int> pairs;  // by the two characters
  };

  struct Lines {
    std::vector<cairo_glyph_t> glyphs;  // x from its line's start, y the line's number from 0
    std::vector<cairo_text_cluster_t> clusters;
    double width = 0;  // of the last line
    int count = 0;
  };

  struct Shown {
    std::unique_ptr<PangoLayout, Unref> layout;
    Lines glyphs;  // the text set glyph by glyph, when `inGlyphs`; else in `layout`
    bool inGlyphs = false;
    std::string text;
    Font font = Font::body;
    double height = -1;  // nothing laid out yet
  };

  // Characters drawn with one glyph of their own, left to right, whatever is beside
  // them: no control, combining mark, right-to-left or joining script.
  static bool standsAlone(gunichar c) {
    return (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c < kLatin) || (c >= 0x2010 && c <= 0x2027) ||
           (c >= 0x202F && c <= 0x205E) || (c >= 0x20A0 && c <= 0x20CF);
  }

  // `text` set alone by Pango in `font`: its glyphs when they are `count`, of the font's
  // own (no fallback), left to right, on a line of the font's height; else nullptr.
  const PangoGlyphInfo* setAlone(const char* text, Font font, int count) {
    FontGlyphs& f = glyphs_[static_cast<int>(font)];
    double height = set(text_.get(), text, 0, font, Align::left, false);
    double baseline = static_cast<double>(pango_layout_get_baseline(text_.get())) / PANGO_SCALE;
    PangoLayoutLine* l = pango_layout_get_line_readonly(text_.get(), 0);
    if (!l || !l->runs || l->runs->next) return nullptr;
    const auto* run = static_cast<const PangoGlyphItem*>(l->runs->data);
    if (run->glyphs->num_glyphs != count || run->item->analysis.level % 2 != 0) return nullptr;
    for (int i = 0; i < count; ++i) {
      const PangoGlyphInfo& info = run->glyphs->glyphs[i];
      if ((info.glyph & PANGO_GLYPH_UNKNOWN_FLAG) || info.glyph == PANGO_GLYPH_EMPTY || info.geometry.x_offset ||
          info.geometry.y_offset)
        return nullptr;
    }
    cairo_scaled_font_t* scaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(run->item->analysis.font));
    if (!scaled) return nullptr;
    if (!f.scaled) {
      f.scaled.reset(cairo_scaled_font_reference(scaled));
      f.height = height;
      f.baseline = baseline;
    } else if (scaled != f.scaled.get() || height != f.height || baseline != f.baseline) {
      return nullptr;
    }
    return run->glyphs->glyphs;
  }

  static std::string utf8Of(gunichar c) {
    char utf8[6];
    return std::string(utf8, static_cast<std::size_t>(g_unichar_to_utf8(c, utf8)));
  }

  // The glyph of `c` as Pango sets it alone in `font`.
  const Glyph& glyphOf(Font font, gunichar c) {
    FontGlyphs& f = glyphs_[static_cast<int>(font)];
    if (!f.scaled && c != 'x') glyphOf(font, 'x');  // the font's own, from a letter it has
    Glyph& g = c < kLatin ? f.latin[c] : f.other[c];
    if (g.advance != kNotAsked) return g;
    g.advance = kNotAlone;
    if (const PangoGlyphInfo* info = setAlone(utf8Of(c).c_str(), font, 1)) {
      g.index = info->glyph;
      g.advance = info->geometry.width;
    }
    return g;
  }

  // What Pango adds to the advance of `a` when `b` follows it (the font's kerning), in
  // Pango units; kNotAlone when the two do not stay two glyphs of their own (a ligature).
  int pairOf(Font font, gunichar a, const Glyph& ga, gunichar b, const Glyph& gb) {
    FontGlyphs& f = glyphs_[static_cast<int>(font)];
    auto [at, added] = f.pairs.try_emplace((static_cast<std::uint64_t>(a) << 32) | b, kNotAlone);
    if (!added) return at->second;
    if (f.pairs.size() > kPairsKept) {  // memory stays bounded
      f.pairs.clear();
      at = f.pairs.emplace((static_cast<std::uint64_t>(a) << 32) | b, kNotAlone).first;
    }
    const PangoGlyphInfo* two = setAlone((utf8Of(a) + utf8Of(b)).c_str(), font, 2);
    if (two && two[0].glyph == ga.index && two[1].glyph == gb.index && two[1].geometry.width == gb.advance)
      at->second = two[0].geometry.width - ga.advance;
    return at->second;
  }

  // Characters of a text that Pango breaks only after its spaces: letters, digits and
  // the punctuation of labels and amounts (a comma or a full stop before a digit, a
  // bracket or a hyphen give Pango breaks of its own: such a text is left to it).
  static bool keepsTogether(gunichar c) {
    return g_unichar_isalnum(c) || c == 0xB0 || c == 0x20AC || (c < 0x80 && std::strchr(".,:;'%&", static_cast<int>(c)));
  }
  static bool isDigit(gunichar c) { return c >= '0' && c <= '9'; }
  // A stop Pango keeps with what comes before it, and breaks after before a digit.
  static bool isStop(gunichar c) { return c >= 0x20 && c < 0x80 && std::strchr(".,:;", static_cast<int>(c)); }

  // Sets `text` into `out` (when given) in lines of glyphs: one, or when it must `wrap`
  // in a box `width` wide, as many as Pango breaks it into after its spaces (a line
  // holds what fits, its spaces but the last counted). Returns the count of lines; 0
  // when Pango must lay it out: a character that does not stand alone, a text aligned
  // otherwise than left that takes two lines, or one that may break elsewhere than
  // after a space (a word wider than the box, a hyphen, a bracket).
  int setLines(const std::string& text, Font font, double width, bool wrap, Align align, Lines* out) {
    Lines& l = out ? *out : scratch_;
    l.glyphs.clear();
    l.clusters.clear();
    pens_.clear();
    breaks_.clear();
    const int room = static_cast<int>(width * PANGO_SCALE);
    int x = 0, lines = 1;
    std::size_t lineStart = 0;
    bool onlyAtSpaces = true;
    gunichar before = 0, beforeThat = 0;
    const Glyph* glyphBefore = nullptr;
    for (const char *p = text.data(), *end = p + text.size(); p < end;) {
      gunichar c = g_utf8_get_char_validated(p, end - p);
      if (c >= 0x110000 || !standsAlone(c)) return 0;  // also a text that is not UTF-8
      const Glyph& g = glyphOf(font, c);
      if (g.advance < 0) return 0;
      if (glyphBefore) {
        int kern = pairOf(font, before, *glyphBefore, c, g);
        if (kern == kNotAlone) return 0;
        x += kern;
      }
      if (c != ' ') {
        // A line may break after the spaces before `c`, unless `c` is a stop.
        if (before == ' ' && !isStop(c)) breaks_.push_back(pens_.size());
        onlyAtSpaces = onlyAtSpaces && keepsTogether(c) && !(isDigit(c) && isStop(before) && !isDigit(beforeThat));
      }
      beforeThat = before;
      before = c;
      glyphBefore = &g;
      const char* next = g_utf8_next_char(p);
      pens_.push_back(x);
      l.glyphs.push_back({g.index, 0, static_cast<double>(lines - 1)});
      l.clusters.push_back({static_cast<int>(next - p), 1});
      x += g.advance;
      p = next;
      if (c == ' ' || !wrap || x <= room) continue;
      // Past the box: the line breaks at its last break that fits.
      if (!onlyAtSpaces || align != Align::left) return 0;
      std::size_t at = 0;
      for (std::size_t b : breaks_)
        if (b > lineStart && pens_[b - 1] - pens_[lineStart] <= room) at = b;
      if (at == 0) return 0;  // a word wider than the box: Pango breaks it inside
      const int shift = pens_[at];
      for (std::size_t i = at; i < pens_.size(); ++i) {
        pens_[i] -= shift;
        l.glyphs[i].y = lines;
      }
      x -= shift;
      lineStart = at;
      ++lines;
      if (x > room) return 0;
    }
    if (text.empty()) glyphOf(font, 'x');  // an empty cell is a line high too
    if (!glyphs_[static_cast<int>(font)].scaled) return 0;
    if (wrap && x > room) return 0;             // spaces past the edge: as Pango sees them
    if (lines > 1 && !onlyAtSpaces) return 0;  // a later line might break elsewhere
    for (std::size_t i = 0; i < pens_.size(); ++i) l.glyphs[i].x = static_cast<double>(pens_[i]) / PANGO_SCALE;
    l.width = static_cast<double>(x) / PANGO_SCALE;  // of the last line
    l.count = lines;
    return lines;
  }

  // `scaled`: drawn under a scale of its own (narrowed).
  void show(const Lines& l, const std::string& text, Font font, double x, double y, bool scaled = false) {
    const FontGlyphs& f = glyphs_[static_cast<int>(font)];
    placed_.resize(l.glyphs.size());
    for (std::size_t i = 0; i < placed_.size(); ++i)
      placed_[i] = {l.glyphs[i].index, x + l.glyphs[i].x, y + f.baseline + l.glyphs[i].y * f.height};
    if (scaled) nameFont(cr_.get(), f.scaled.get());
    else cairo_set_scaled_font(cr_.get(), f.scaled.get());
    cairo_show_text_glyphs(cr_.get(), text.data(), static_cast<int>(text.size()), placed_.data(),
                           static_cast<int>(placed_.size()), l.clusters.data(), static_cast<int>(l.clusters.size()),
                           static_cast<cairo_text_cluster_flags_t>(0));
  }

  void showCell(const Shown& cell, double x, double y) {
    if (cell.inGlyphs) show(cell.glyphs, cell.text, cell.font, x, y);
    else show(cell.layout.get(), x, y);
  }

  // Draws `cell` from (x, y) narrowed to `factor` of its width, as a whole: the glyphs'
  // shapes with their places, so that none runs into the next.
  void showNarrowed(const Shown& cell, double x, double y, double factor) {
    if (!cell.inGlyphs) return model::showNarrowed(cr_.get(), cell.layout.get(), x, y, factor);
    cairo_save(cr_.get());
    cairo_translate(cr_.get(), x, y);
    cairo_scale(cr_.get(), factor, 1);
    show(cell.glyphs, cell.text, cell.font, 0, 0, true);
    cairo_restore(cr_.get());
  }

  // A row of the table. Taller than what is left of the page, it goes on the next,
  // which repeats the headings first; taller than a page's body, it starts where it is
  // and is cut between two lines of its texts, each cell going on where it stopped atop
  // the next page: no line is lost or drawn over the foot. `placed` runs once the row's
  // first part (its figures) is on its page.
  void tableRow(std::vector<std::string> cells, Font font = Font::body, const std::function<void()>& placed = {}) {
    double h = measureRow(cells, font);
    bool pageTop = false, first = true;
    if (y_ + h > rowsEnd() && h <= rowsEnd() - bodyTop_) {
      nextTablePage();
      pageTop = true;
      h = measureRow(cells, font);  // the carried rows took the cells' places
    }
    while (y_ + h > rowsEnd()) {
      std::vector<std::string> rest = cutRow(cells, font, rowsEnd() - y_);
      if (rest.empty() && pageTop) break;  // not a line fits a page: drawn as it is
      if (!rest.empty()) {
        placeRow(measureRow(cells, font), cells.size());
        if (first && placed) placed();
        first = false;
        cells = std::move(rest);
      }
      nextTablePage();
      pageTop = true;
      h = measureRow(cells, font);
    }
    placeRow(h, cells.size());
    if (first && placed) placed();
  }

  // Where a table's rows end on a page, and its next page.
  double rowsEnd() const { return layout_.form ? kBottom : bottom(); }
  void nextTablePage() {
    if (!layout_.form) return continueList();
    startPage();
    headings();
  }

  // Cuts a row `room` high at most (its padding in) between two lines: what of each cell
  // fits stays in `cells`, and the rest of each is returned ("" for a cell whole); none
  // when no line of a cell cut fits.
  std::vector<std::string> cutRow(std::vector<std::string>& cells, Font font, double room) {
    std::vector<std::string> head = cells, rest(cells.size());
    bool kept = false;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      const Format format = layout_.columns[c].format;
      if (!wraps(format)) continue;  // one line, in the first part
      set(text_.get(), cells[c], widths()[c] - 2 * kPad, font, alignOf(format), true);
      if (cutLines(text_.get(), room - 2 * kPad, head[c], rest[c])) kept = kept || !head[c].empty();
    }
    if (!kept) return {};
    cells = std::move(head);
    return rest;
  }

  // The height of a row of `cells`, each set in its column's place to be drawn.
  double measureRow(const std::vector<std::string>& cells, Font font) {
    double h = 0;
    for (std::size_t c = 0; c < cells.size(); ++c) h = std::max(h, cell(c, cells[c], font));
    return h + 2 * kPad;
  }

  // Draws the first `count` cells measured last, a row `h` high, at the current place.
  void placeRow(double h, std::size_t count) {
    if (draw_) {
      double x = kMargin;
      for (std::size_t c = 0; c < count; ++c) {
        Shown& cell = cells_[c];
        const Format format = layout_.columns[c].format;
        const double room = widths_[c] - 2 * kPad;
        // Set against the column's right edge (an amount or a rate on one line), or
        // narrowed to the column (a text that is never broken, wider than it).
        double shift = 0;
        if (!wraps(format) || (cell.inGlyphs && alignOf(format) == Align::right)) {
          int w = 0, h = 0;
          if (!cell.inGlyphs) pango_layout_get_size(cell.layout.get(), &w, &h);
          shift = room - (cell.inGlyphs ? cell.glyphs.width : static_cast<double>(w) / PANGO_SCALE);
          if (alignOf(format) == Align::left) shift = std::min(shift, 0.0);
        }
        if (shift < 0) {
          // Wider than its column: narrowed to a little less than it, rather than run
          // into the text beside it and be read as another number.
          const double apart = alignOf(format) == Align::right ? kApart : 0;
          showNarrowed(cell, x + kPad + apart, y_ + kPad, (room - kApart) / (room - shift));
        } else {
          showCell(cell, x + kPad + shift, y_ + kPad);
        }
        x += widths_[c];
      }
    }
    y_ += h;
  }

  // A heading across the page, kept with the row that follows it.
  void headingRow(const std::string& title) {
    const double width = kContentWidth - 2 * kPad;
    double h = set(text_.get(), title, width, Font::bold, Align::left, true) + 2 * kPad;
    if (y_ + h + 16 > bottom()) startListPage();
    text(title, kMargin + kPad, y_ + kPad, width, Font::bold);
    y_ += h;
  }

  std::vector<std::string> cellsOf(const Values& values, const Values& record) {
    std::vector<std::string> cells;
    cells.reserve(layout_.columns.size());
    for (const Zone& z : layout_.columns) cells.push_back(shown(z, values, record));
    return cells;
  }

  // ---- a form: a record on pages of its own, its lines, then its VAT and totals
  void startForm(const Values& record) {
    record_ = record;
    byRate_.clear();
    startPage();
    double right = y_;
    if (!layout_.address.empty()) {
      double x = kMargin + kContentWidth * 0.58, w = kContentWidth * 0.42;
      bool firstLine = true;
      for (const std::string& name : layout_.address) {
        const std::string& line = valueOf(*record_, name);
        if (line.find_first_not_of(' ') == std::string::npos) continue;
        right += text(line, x, right, w, firstLine ? Font::bold : Font::body);
        firstLine = false;
      }
    }
    const int page = page_;
    double left = labelled(layout_.heading, *record_, kMargin, kContentWidth * 0.5);
    y_ = (page_ == page ? std::max(left, right) : left) + 10;  // the address on a page before
    headings();
  }

  void formLine(const Values& line) {
    tableRow(cellsOf(line, *record_));
    if (!layout_.vat) return;
    auto& sums = byRate_[valueOf(line, layout_.vat->rate)];
    sums.first += host::Decimal::parse(valueOf(line, layout_.vat->base)).value_or(host::Decimal());
    sums.second += host::Decimal::parse(valueOf(line, layout_.vat->vat)).value_or(host::Decimal());
  }

  // The VAT breakdown at the left and the totals at the right, kept on one page.
  void endForm() {
    if (!record_) return;
    const Values& record = *record_;
    rule(y_);
    y_ += 8;
    std::size_t summary = std::max(layout_.vat && !byRate_.empty() ? byRate_.size() + 1 : 0, layout_.totals.size());
    needs(13.0 * static_cast<double>(summary));
    int decimals = decimalsOf(record);
    double bottom = y_;
    if (layout_.vat && !byRate_.empty()) {
      double x = kMargin, w = kContentWidth * 0.5;
      double y = y_ + text("Taux de TVA", x, y_, w / 3, Font::bold) + 1;
      text("Base HT", x + w / 3, y_, w / 3, Font::bold, Align::right);
      text("TVA", x + 2 * w / 3, y_, w / 3, Font::bold, Align::right);
      std::vector<std::pair<host::Decimal, std::string>> rates;
      for (const auto& entry : byRate_)
        rates.push_back({host::Decimal::parse(entry.first).value_or(host::Decimal()), entry.first});
      std::sort(rates.begin(), rates.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      for (const auto& rate : rates) {
        const auto& sums = byRate_[rate.second];
        text(rateText(rate.second) + " %", x, y, w / 3);
        text(host::frenchAmountText(sums.first, decimals), x + w / 3, y, w / 3, Font::body, Align::right);
        y += text(host::frenchAmountText(sums.second, decimals), x + 2 * w / 3, y, w / 3, Font::body, Align::right) + 1;
      }
      bottom = y;
    }
    double x = kMargin + kContentWidth * 0.6, w = kContentWidth * 0.4, y = y_;
    for (const Zone& z : layout_.totals) {
      if (z.format == Format::text && valueOf(record, z.name).empty()) continue;
      text(z.title, x, y, w * 0.5, Font::bold);
      y += text(shown(z, record, record), x + w * 0.5, y, w * 0.5, Font::bold, Align::right) + 1;
    }
    y_ = std::max(y, bottom);
    record_.reset();
  }

  // ---- a list: its totals per currency (amounts of different currencies are never
  // added up)
  void endList() {
    if (!anyRow_ && !layout_.empty.empty())
      y_ += text(layout_.empty, kMargin + kPad, y_ + kPad, kContentWidth - 2 * kPad) + 2 * kPad;
    rule(y_);
    bool anyTotal = std::any_of(layout_.columns.begin(), layout_.columns.end(), [](const Zone& z) { return z.total; });
    if (!anyTotal) return;
    for (const std::string& currency : order_) {
      std::vector<std::string> cells(layout_.columns.size());
      cells[0] = currency.empty() ? "Total" : "Total " + currency;
      for (std::size_t c = 0; c < cells.size(); ++c)
        if (layout_.columns[c].total) cells[c] = host::frenchAmountText(sums_[currency][c], decimalsOf(currency));
      tableRow(cells, Font::bold);
    }
  }

  static constexpr std::size_t kMeasuredTexts = 4096;

  Context cr_;
  const Layout& layout_;
  const Values& heading_;
  const Company& company_;
  const std::function<int(const std::string&)>& decimals_;
  const std::string& printedOn_;
  std::unique_ptr<PangoLayout, Unref> text_;
  std::vector<Shown> cells_;  // one a column, holding the row being drawn
  FontGlyphs glyphs_[5];
  Lines scratch_;            // a cell measured
  std::vector<int> pens_;    // its glyphs' places on their lines, in Pango units
  std::vector<std::size_t> breaks_;  // the glyphs a line may start at
  std::vector<cairo_glyph_t> placed_;
  std::unordered_map<std::string, double> measured_;         // a cell's height by font, column and text
  std::string key_;
  std::vector<double> widths_;
  std::unique_ptr<PangoFontDescription, decltype(&pango_font_description_free)> fonts_[5] = {
      {nullptr, pango_font_description_free}, {nullptr, pango_font_description_free},
      {nullptr, pango_font_description_free}, {nullptr, pango_font_description_free},
      {nullptr, pango_font_description_free}};
  std::string lastCurrency_;
  int lastDecimals_ = -1;
  bool draw_;
  int pages_, page_ = 0;
  double y_ = 0;
  // A list's totals per currency, the currencies in the order met.
  std::map<std::string, std::vector<host::Decimal>> sums_;
  std::vector<std::string> order_;
  bool anyRow_ = false;  // a list's row, neither heading nor subtotal, was added
  // A list in groups: the group the last row left it in and the totals it carries, shown
  // as the columns of `carriedZones_` show them, labelled in the column `carriedLabel_`;
  // the room they take at the foot of a page.
  std::string group_;
  std::vector<std::string> carry_;
  std::vector<Zone> carriedZones_;
  std::size_t carriedLabel_ = 0;
  double carriedRoom_ = 0;
  double bodyTop_ = 0;  // where the rows of a table's page begin, below its headings
  // The form being printed and its sums by VAT rate.
  std::optional<Values> record_;
  std::map<std::string, std::pair<host::Decimal, host::Decimal>> byRate_;
};

const std::string& valueOf(const Values& values, const std::string& name) {
  static const std::string none;
  for (const auto& [n, v] : values)
    if (n == name) return v;
  return none;
}

void registerLayout(const std::string& module, Layout layout) { layouts()[module] = std::move(layout); }

const Layout* layoutFor(const std::string& module) {
  auto it = layouts().find(module);
  return it == layouts().end() ? nullptr : &it->second;
}

void showNarrowed(cairo_t* cr, PangoLayout* layout, double x, double y, double factor) {
  // Pango would set its fonts whole: its runs are drawn here, each with its font named.
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, factor, 1);
  const char* text = pango_layout_get_text(layout);
  std::vector<cairo_glyph_t> glyphs;
  std::vector<cairo_text_cluster_t> clusters;
  std::unique_ptr<PangoLayoutIter, decltype(&pango_layout_iter_free)> at(pango_layout_get_iter(layout),
                                                                         pango_layout_iter_free);
  do {
    PangoGlyphItem* run = pango_layout_iter_get_run_readonly(at.get());
    if (!run) continue;  // the end of a line
    const PangoGlyphInfo* info = run->glyphs->glyphs;
    // A glyph that stands for nothing drawn (an empty one, or a character the font
    // lacks) is left out of its cluster, which keeps its text.
    auto drawn = [info](int i) {
      return !(info[i].glyph & PANGO_GLYPH_UNKNOWN_FLAG) && info[i].glyph != PANGO_GLYPH_EMPTY;
    };
    PangoRectangle logical;
    pango_layout_iter_get_run_extents(at.get(), nullptr, &logical);
    const int baseline = pango_layout_iter_get_baseline(at.get());
    glyphs.clear();
    for (int i = 0, pen = logical.x; i < run->glyphs->num_glyphs; pen += info[i++].geometry.width)
      if (drawn(i))
        glyphs.push_back({info[i].glyph, static_cast<double>(pen + info[i].geometry.x_offset) / PANGO_SCALE,
                          static_cast<double>(baseline + info[i].geometry.y_offset) / PANGO_SCALE});
    // Its clusters in the glyphs' order: backward in a right-to-left run.
    clusters.clear();
    PangoGlyphItemIter c;
    for (bool more = pango_glyph_item_iter_init_start(&c, run, text); more;
         more = pango_glyph_item_iter_next_cluster(&c)) {
      int count = 0;
      for (int i = std::min(c.start_glyph, c.end_glyph + 1); i < std::max(c.end_glyph, c.start_glyph + 1); ++i)
        count += drawn(i);
      clusters.push_back({c.end_index - c.start_index, count});
    }
    const bool backward = run->item->analysis.level % 2 != 0;
    if (backward) std::reverse(clusters.begin(), clusters.end());
    nameFont(cr, pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(run->item->analysis.font)));
    cairo_show_text_glyphs(cr, text + run->item->offset, run->item->length, glyphs.data(),
                           static_cast<int>(glyphs.size()), clusters.data(), static_cast<int>(clusters.size()),
                           backward ? CAIRO_TEXT_CLUSTER_FLAG_BACKWARD : static_cast<cairo_text_cluster_flags_t>(0));
  } while (pango_layout_iter_next_run(at.get()));
  cairo_restore(cr);
}

bool cutLines(PangoLayout* layout, double height, std::string& head, std::string& rest) {
  std::unique_ptr<PangoLayoutIter, decltype(&pango_layout_iter_free)> at(pango_layout_get_iter(layout),
                                                                         pango_layout_iter_free);
  const int limit = static_cast<int>(height * PANGO_SCALE);
  do {
    int top = 0, bottom = 0;
    pango_layout_iter_get_line_yrange(at.get(), &top, &bottom);
    if (bottom <= limit) continue;
    // Cut before this line, in the text Pango holds (a byte that is not UTF-8 replaced),
    // so that both parts are set again as they were; the head without the line break
    // that ends it, which would open an empty line of its own.
    const std::string text = pango_layout_get_text(layout);
    const auto from = static_cast<std::size_t>(pango_layout_iter_get_line_readonly(at.get())->start_index);
    rest = text.substr(from);
    head = text.substr(0, from);
    for (const char* end : {"\n", "\r", "\xE2\x80\xA8", "\xE2\x80\xA9"})  // "\r\n" in turn
      if (head.ends_with(end)) head.resize(head.size() - std::strlen(end));
    return true;
  } while (pango_layout_iter_next_line(at.get()));
  return false;
}

namespace {

void check(cairo_surface_t* surface, const std::string& path) {
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    throw host::HostError("impression impossible dans « " + path + " » : " +
                          cairo_status_to_string(cairo_surface_status(surface)));
}

}  // namespace

PdfWriter::PdfWriter(const Layout& layout, Values heading, Company company,
                     std::function<int(const std::string&)> decimals, std::string path)
    : layout_(layout), heading_(std::move(heading)), company_(std::move(company)), decimals_(std::move(decimals)),
      path_(std::move(path)), printedOn_("Édité le " + host::jourTexte(host::clock::today())) {
  std::string folder = std::filesystem::path(path_).parent_path().string();
  blocks_ = std::make_unique<Blocks>(folder.empty() ? "." : folder, namesRead(layout));
  // Measured on a PDF surface that writes nowhere: the same metrics as the drawing.
  Surface nowhere(cairo_pdf_surface_create(nullptr, kPageWidth, kPageHeight), cairo_surface_destroy);
  check(nowhere.get(), path_);
  measure_ = std::make_unique<Painter>(nowhere.get(), layout_, heading_, company_, decimals_, printedOn_, 0);
}

PdfWriter::~PdfWriter() = default;

void PdfWriter::add(const Block& block) {
  measure_->add(block);
  blocks_->write(block);
}

void PdfWriter::finish() {
  int pages = measure_->end();
  measure_.reset();
  try {
    Surface surface(cairo_pdf_surface_create(path_.c_str(), kPageWidth, kPageHeight), cairo_surface_destroy);
    check(surface.get(), path_);
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, layout_.title.c_str());
    {
      Painter draw(surface.get(), layout_, heading_, company_, decimals_, printedOn_, pages);
      while (const Block* block = blocks_->read()) draw.add(*block);
      draw.end();
    }
    cairo_surface_finish(surface.get());
    check(surface.get(), path_);
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
    throw;
  }
}

}  // namespace model
