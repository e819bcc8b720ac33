// A text laid out by Pango cut between two of its lines, to go on over a page.
#pragma once

#include <pango/pangocairo.h>

#include <string>

namespace model {

// Cuts the text `layout` holds before its first line that ends lower than `height` from
// its top: the lines above into `head` (perhaps none), the rest into `rest`, each set
// again in the same box as the lines it had. Returns false, leaving both alone, when the
// whole text ends within `height`.
bool cutLines(PangoLayout* layout, double height, std::string& head, std::string& rest);

}  // namespace model
