/*
 * Keeps the settlement rows of each line in step between the dossier's MIRVAJUS and the work table
 * MIRVAJUS_M01, both keyed by the line's IDENT in IDENTR. The three branches move the current
 * line's rows: extraction copies the dossier's rows into the work table, validation copies them
 * back, and suppression drops the dossier's rows. The line hooks only run these branches through
 * the screen. The hooks over all lines work on each line on screen that has an IDENT.
 */
#include "entry/justification_rows.h"
#include "model/child_rows.h"

namespace entry {

namespace {

// A settlement row names its line by the line's IDENT itself.
model::LineKey byLine(Champ& identr) { return {identr, model::LineKey::Ident}; }

}  // namespace

JustificationRows::JustificationRows(EntryScreen& screen) : Part(screen) {}

void JustificationRows::provide(Handlers& handlers) {
  handlers.add("EXTRACTION_TABLE_MIRVAJUS", this, &JustificationRows::extraction_table_mirvajus);
  handlers.add("SUPPRESSION_TABLE_MIRVAJUS", this, &JustificationRows::suppression_table_mirvajus);
  handlers.add("VALIDATION_TABLE_MIRVAJUS", this, &JustificationRows::validation_table_mirvajus);
}

void JustificationRows::lineExtracted() { s_.procedure("EXTRACTION_TABLE_MIRVAJUS"); }

void JustificationRows::lineSaved() { s_.procedure("VALIDATION_TABLE_MIRVAJUS"); }

void JustificationRows::lineDeleted() { s_.procedure("SUPPRESSION_TABLE_MIRVAJUS"); }

void JustificationRows::discardWorkingRows() {
  model::removeChildRows(MIRVAJUS_M01, byLine(MIRVAJUS_M01_IDENTR), s_.MIRVAL_IDENT.chaine());
}

void JustificationRows::lineRemoved() { discardWorkingRows(); }

std::vector<std::string> JustificationRows::linesOnScreen() {
  std::vector<std::string> lines;
  s_.forEachLine([&](Table& line) { lines.push_back(line.valeur("IDENT").chaine()); });
  return lines;
}

void JustificationRows::linesLeaving() {
  for (const std::string& line : linesOnScreen())
    if (!line.empty()) model::removeChildRows(MIRVAJUS_M01, byLine(MIRVAJUS_M01_IDENTR), line);
}

void JustificationRows::linesReread() {
  for (const std::string& line : linesOnScreen()) {
    if (line.empty()) continue;
    // The line's working rows go before the dossier's are copied in, so what the work table holds
    // afterwards comes from the dossier.
    model::removeChildRows(MIRVAJUS_M01, byLine(MIRVAJUS_M01_IDENTR), line);
    model::copyChildRows(MIRVAJUS, byLine(MIRVAJUS_IDENTR), MIRVAJUS_M01, line);
  }
}

bool JustificationRows::linesSideChanging(Evt* e) {
  std::string settling;
  int n = 0;
  s_.forEachLine([&](Table& line) {
    ++n;
    const std::string ident = line.valeur("IDENT").chaine();
    // n still counts skipped lines, so the message gives the line's position among all lines on
    // screen (1 for the first); only the first settling line is reported.
    if (!settling.empty() || ident.empty()) return;
    MIRVAJUS_M01.initRequete();
    MIRVAJUS_M01.ajouteFiltre(MIRVAJUS_M01_IDENTR, '=', ident);
    MIRVAJUS_M01.activeRequete();
    if (MIRVAJUS_M01.nombre() > 0)
      settling = "La ligne " + std::to_string(n) + " (compte " + line.valeur("NUMCP").chaine() + ")";
    // The query is started anew so that the filter on this line's IDENT does not stay on the work
    // table.
    MIRVAJUS_M01.initRequete();
  });
  if (settling.empty()) return true;
  s_.refuser(e,
             settling + " règle des échéances dans le sens actuel : annulez d'abord sa justification (« Justifier ») "
                        "ou supprimez la ligne, puis changez le sens.",
             "MIRVAE.TYPE_DR");
  return false;
}

void JustificationRows::amountsConverted(const std::string& line,
                                         const std::function<Decimal(const Decimal&)>& convert) {
  // An empty IDENT names no rows to convert.
  if (line.empty()) return;
  model::convertChildRows(MIRVAJUS_M01, byLine(MIRVAJUS_M01_IDENTR), line, {&MIRVAJUS_M01_MTREGS}, convert);
}

void JustificationRows::extraction_table_mirvajus(Evt*) {
  // The line's earlier working rows go first, so the work table then holds only what the dossier
  // has for it.
  discardWorkingRows();
  model::copyChildRows(MIRVAJUS, byLine(MIRVAJUS_IDENTR), MIRVAJUS_M01, s_.MIRVAL_IDENT.chaine());
}

void JustificationRows::validation_table_mirvajus(Evt*) {
  model::copyChildRows(MIRVAJUS_M01, byLine(MIRVAJUS_M01_IDENTR), MIRVAJUS, s_.MIRVAL_IDENT.chaine());
}

void JustificationRows::suppression_table_mirvajus(Evt*) {
  model::removeChildRows(MIRVAJUS, byLine(MIRVAJUS_IDENTR), s_.MIRVAL_IDENT.chaine());
}

}  // namespace entry
