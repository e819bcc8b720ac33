// A text drawn narrower than Pango sets it, to fit a box on one line.
#pragma once

#include <pango/pangocairo.h>

namespace model {

// Draws `layout` with its top left at (x, y) of `cr`, narrowed to `factor` (below 1) of
// its width as a whole: its glyphs' shapes with their places, so that none runs into the
// next. The text stays text to a reader of the PDF.
void showNarrowed(cairo_t* cr, PangoLayout* layout, double x, double y, double factor);

}  // namespace model
