// The layouts of the screens as the browser page draws them: for a screen code
// ("MIRVAE-ACCES1", "MIRVAE-GESTION4", "MIRVAE-GEST_ANA"), its groups of fields with
// captions and formats (and whether a person types into them), its list and columns,
// its buttons. Kept as data
// (app/screens/dispositions.json, built into the program).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace app {

// The layout of screen `code` as JSON text, or nothing when no layout names it.
std::optional<std::string> dispositionEcran(const std::string& code);

// The names of the columns the layout of screen `code` gives its list, in order
// ("DTOPE", "MIRVAE.NUMCP"); none when no layout names the screen or it lists nothing.
std::vector<std::string> colonnesListe(const std::string& code);

// Whether a person may type into `object` (named as the hands name it: "MIRVAE.DTOPE",
// "LST_V_HT") on screen `code`: nothing when its layout offers it for input, or when no
// layout names the screen; else the caption of what the layout shows only (a total, a
// balance, a rate the screen computes), or the object's name when the layout does not
// show it at all.
std::optional<std::string> notForInput(const std::string& code, const std::string& object);

// What the page makes of typing into `object` on screen `code`, beside sending the
// text: the caption it names the field by ("Date" for "MIRVAE.DTOPE"; "" when the
// layout gives none), and the action it presses once the text is accepted (the
// layout's "puis": "VTIERS1" after "VTIERS"; "" when none).
struct TypedField {
  std::string caption, then;
};
TypedField typedField(const std::string& code, const std::string& object);

}  // namespace app
