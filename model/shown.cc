/*
 * Turns a screen's values into the text shown, giving an amount the decimal count of its currency.
 * The currency is taken from the main table's MONNAIE_IDENT column, or from a free list's own
 * column currency, or else the current currency. AmountDecimals keeps each currency's decimals
 * across calls.
 */
#include "model/shown.h"

#include "host/currency.h"
#include "host/table.h"
#include "model/traitecr.h"

namespace model {

std::string screenCurrency(host::Automate& screen) {
  // If there is no main table, or the table has no name, or the column holds an empty value, the
  // current currency is used.
  if (host::Table* main = screen.table(false); main && !main->nom().empty())
    for (const host::Colonne& c : main->colonnes())
      if (c.name == "MONNAIE_IDENT") {
        std::string ident = main->valeur(c.name).chaine();
        if (!ident.empty()) return ident;
      }
  return host::euro().courante();
}

std::string objectCurrency(host::Automate& screen, const std::string& object) {
  if (auto* list = dynamic_cast<FreeList*>(&screen))
    if (std::string own = list->columnCurrency(object); !own.empty()) return own;
  return screenCurrency(screen);
}

int AmountDecimals::of(const std::string& currency) {
  auto it = known_.find(currency);
  // The currency service is asked once per currency. Later calls read the map, so one
  // AmountDecimals should last for a whole list of values.
  if (it == known_.end()) it = known_.emplace(currency, host::euro().decimales(currency)).first;
  return it->second;
}

std::string shownText(const host::Valeur& value, host::Automate& screen, AmountDecimals& decimals,
                      const std::string& object) {
  // Only an amount needs a currency, so other values skip the lookups.
  if (value.genre() != host::Genre::Monnaie) return value.chaine();
  const std::string currency = object.empty() ? screenCurrency(screen) : objectCurrency(screen, object);
  return host::amountText(value.decimal(), decimals.of(currency));
}

}  // namespace model
