// Entry documents, the line side (Sdocum): the line list over the line table,
// through the document's memory image.
//
// Configuration (configureDocument): the header groups entered before the list
// ("P1,GRP1,LST"), the list's name ("LST") and the line table ("MIRVAL"). A line
// belongs to its header through NUMERO: the header's IDENT, "|", then the line's
// order on 6 digits, so that "begins with IDENT|" selects a document's lines in
// order and every line has its own NUMERO.
//
// The memory image of the line table ("MEM:MIRVAL", which the screen may declare
// under its own alias, "MEM_MIRVAL") holds the lines being entered. When a
// document opens, the image is filled with the line table's rows whose NUMERO
// begins with IDENT + "|", in key order, numbered again from 1; for each,
// "EXTRACTION_DONNEES" runs with the line table's buffer on that line. Saving
// (Saisie::validation) deletes the saved lines ("SUPPRESSION_DONNEES" before each)
// and writes the image's lines with their final NUMERO ("VALIDATION_DONNEES" after
// each). Handlers may read and change the image through their own binding.
//
// The current line is the line table binding's buffer (the handlers read
// MIRVAL.xxx). Never write that buffer with ecrit(): the model stores the line into
// the image when it is validated, and the image reaches the line table when the
// document is saved. Apply list function 20 (Ecran::fonction(20, "LST")) to show a
// changed line.
//
// Line cycle, driven by the user (model/mains.h):
//   - entering the list from the header runs "<group>_SORTIE" for each header group
//     before the list, then "<list>_ENTREE"; a refusal keeps the user in the header;
//   - going to line n: the line is read into the buffer, "SELECTION" runs (the
//     line's display variables), then "CTRL_DEBUT_LIGNE" (a refusal leaves no line
//     current);
//   - a new line: blank buffer, "CTRL_DEBUT_LIGNE", then "DEBUT_CREATION_LIGNE";
//   - typing into a column ("LST_MIRVAL.NUMCP", "LST_V_HT") puts an existing line
//     into modification ("CTRL_DEBUT_MODIF_LISTE") and runs the column's branch;
//   - validating: "VALIDATION_LIGNE", whose base stores the line into the image (a
//     refusal before the base keeps the line in entry), then "SELECTION" and
//     "APRES_VALIDATION_LIGNE";
//   - deleting: the line leaves the image, then "APRES_SUPPRESSION_LIGNE", with the
//     deleted line still in the buffer; the buffer is blanked afterwards;
//   - abandoning: "APRES_ABANDON_LIGNE", whose base drops the line in entry.
// Nothing of this is allowed in visualisation.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/table.h"
#include "model/row_text.h"
#include "model/saisie.h"

namespace model {

class Sdocum : public Setape {
 public:
  explicit Sdocum(host::Evt* e);
  ~Sdocum() override;

  // Header groups entered before the list, in order and comma-separated (the
  // list's own name may end them), the list's name and the line table's name.
  void configureDocument(const char* headerGroups, const char* list, const char* lineTable);
  const std::string& listName() const { return list_; }
  // The line table binding (the current line), or null for a document without lines.
  host::Table* lineTable() const { return line_; }

  // Refuses control `name`: the focus goes back to it (an empty name refuses the
  // document's validation as a whole). The caller then rejects its event.
  void controler(const char* name);
  using host::Automate::controler;
  // Last control refused ("" when none since the last user action).
  const std::string& refusedControl() const { return refused_control_; }
  void forgetRefusedControl() { refused_control_.clear(); }

  // ---- standard events; each is the base of the branch of its upper-case name
  // "DIALOGUE": parameters TYPE (text) and REPONSE (integer, returned). The base
  // asks the user a yes/no question: for "VA_CREAT", whether to go on creating once
  // a creation was saved (REPONSE 1 yes, 0 no).
  virtual void dialogue(host::Evt* e);
  // "APRES_VALIDATION", "APRES_DEBUT_CREATION", "APRES_ABANDON": after those steps;
  // the base does nothing.
  virtual void apres_validation(host::Evt* e);
  virtual void apres_debut_creation(host::Evt* e);
  virtual void apres_abandon(host::Evt* e);
  // "CTRL_DEBUT_LIGNE": a line is entered; the base accepts.
  virtual void ctrl_debut_ligne(host::Evt* e);
  // "DEBUT_CREATION_LIGNE": a new line starts; the base does nothing.
  virtual void debut_creation_ligne(host::Evt* e);
  // "VALIDATION_LIGNE": stores the line in entry into the image (a new line at the
  // end). A handler calls it once its checks passed.
  virtual void validation_ligne(host::Evt* e);
  // "APRES_VALIDATION_LIGNE", "APRES_SUPPRESSION_LIGNE": the base does nothing.
  virtual void apres_validation_ligne(host::Evt* e);
  virtual void apres_suppression_ligne(host::Evt* e);
  // "APRES_ABANDON_LIGNE": drops the line in entry, if any (a handler may queue it).
  virtual void apres_abandon_ligne(host::Evt* e);
  // Data steps, run per line with the line table's buffer on the line; the base
  // does nothing. "EXTRACTION_DONNEES" when a document opens, "SUPPRESSION_DONNEES"
  // per saved line before it is deleted, "VALIDATION_DONNEES" per line written.
  virtual void extraction_donnees(host::Evt* e);
  virtual void validation_donnees(host::Evt* e);
  virtual void suppression_donnees(host::Evt* e);
  // "SELECTION": a line is shown; the base does nothing.
  virtual void selection(host::Evt* e);
  // "CTRL_CACHE_COLONNE ", "CTRL_CUSTOM_COLONNE": the list's columns; the base does
  // nothing.
  virtual void ctrl_cache_colonne(host::Evt* e);
  virtual void ctrl_custom_colonne(host::Evt* e);
  // "CTRL_DEBUT_MODIF_LISTE": parameter 0 the list's name; the current line enters
  // modification. Refused in visualisation or when no line is current.
  virtual void ctrl_debut_modif_liste(host::Evt* e);
  // "AJOUTER_LIGNE": adds the line table's buffer as a new line at the end of the
  // image (its NUMERO is given by the model).
  virtual void ajouter_ligne(host::Evt* e);
  // "RENUMEROTE_LIGNES": numbers the image's lines again from 1, in their order.
  virtual void renumerote_lignes(host::Evt* e);

  // ---- the list, for the user's hands (model/mains.h); each returns false when
  // refused. They run the steps above and must be called inside a user action.
  bool enterList();
  bool newLine();
  bool goToLine(int n);
  bool validateLine();
  bool deleteLine();
  bool abandonLine();
  // Puts the current line into modification if it is not already.
  bool beginLineChange();
  // The focus is back in the header: the list will be entered again.
  void leaveList() { in_list_ = false; }
  // When a handler redisplayed the list, shows every line again ("SELECTION" per
  // line, so that what a line shows follows the header, the amount mode or the
  // currency), the current one last and as it stands in entry.
  void catchUpList();

  void keepState(host::Snapshot& snapshot) override;

  // Lines of the image, in order, as shown: "MIRVAL.NUMCP" and "NUMCP" for the
  // fields, and the variables as "SELECTION" last left them for that line.
  std::vector<RowText> rows();
  std::size_t lineCount();
  // The lines as a reply draws them for a page that holds them as `reading` and
  // `version` gave them: the key of every line in order, and the rows of those that
  // changed since (all of them when `reading` is not the document's current one).
  // The keys stay a line's own while the document is open; `reading` changes when
  // the lines are read anew whole.
  struct ShownLines {
    unsigned long long reading = 0, version = 0;
    std::vector<long long> keys;
    std::vector<std::pair<long long, RowText>> changed;
  };
  ShownLines rowsSince(unsigned long long reading, unsigned long long version);
  // A digest of the fields of every line, which changes when any changes.
  unsigned long long linesDigest();
  // Current line (from 1), 0 for a new line or none.
  int currentLine();
  bool lineInEntry() const { return in_entry_; }
  bool hasCurrentLine() const { return current_.has_value(); }

 protected:
  bool closeLineEntry() override;
  void discardLineEntry() override;
  void loadLines(bool extract) override;
  void clearLines() override;
  void saveLines(const std::string& ident) override;
  void deleteLines(const std::string& ident) override;

 private:
  host::Table& image();
  host::Table& saved();
  std::string prefix(const std::string& ident) const { return ident + "|"; }
  std::string numero(const std::string& ident, int order) const;
  // NUMERO of every image line, in order.
  std::vector<std::string> imageNumeros();
  bool readImageLine(const std::string& numero);
  void showLine(const std::string& numero);
  bool refusedInVisu();
  // What line `numero` shows beside its fields; nothing forgets it. The values it
  // showed before the action's first change are kept for a failed action to put back.
  using Shown = std::map<std::string, std::string>;
  struct ShownLine {
    Shown values;
    unsigned long long version = 0;  // of the change that gave them
  };
  void setShown(const std::string& numero, std::optional<Shown> shown);
  // Brings `lines_` up to date with the image, reading only the rows changed since.
  void followLines();
  // Order the next line added takes: one past the highest the image's lines have.
  int nextOrder();

  std::string header_groups_, list_, line_table_name_;
  host::Table* line_ = nullptr;
  std::unique_ptr<host::Table> image_, saved_lines_;
  // NUMERO of the current line in the image; "" for a new line; none when no line.
  std::optional<std::string> current_;
  bool in_entry_ = false;
  bool in_list_ = false;
  bool line_stored_ = false;
  std::map<std::string, ShownLine> shown_variables_;
  // Lines whose shown values changed since the action began, with the values they had
  // then (nothing: none), so that keeping them for a failed action costs nothing for the
  // lines it does not touch. `keeping_` numbers the actions kept.
  std::map<std::string, std::optional<ShownLine>> shown_before_;
  unsigned long long keeping_ = 0;
  // The image's lines as shown, by rowid (their order), each with the version of its
  // fields' last change, as of the image's change `lines_mark_` and in the currency
  // `lines_currency_`. `version_` numbers the changes of what lines show, never put
  // back: a line shown as before a failed action is a change for whoever held it.
  struct Line {
    std::string numero;
    RowText fields;
    unsigned long long version = 0, digest = 0;
  };
  std::map<long long, Line> lines_;
  unsigned long long lines_mark_ = 0, reading_ = 0, version_ = 0, digest_ = 0;
  std::string lines_currency_;
  std::string refused_control_;
};

}  // namespace model
