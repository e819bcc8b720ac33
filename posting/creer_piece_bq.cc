/*
 * Posts a bank or cash operation through PostingProcess, then settles the due dates its lines
 * justify. The constructor registers the shared branches and four procedures of its own.
 * afterPiece runs FAIT_JUSTIFICATION, which feeds each line's justification rows to the Settlement
 * member through JUSTIFICATION_ECHEANCE. If those settlements leave rows in EAEUR,
 * FAIT_IMPORT_PIECE_EAEUR posts them as pieces through the CPPIECE import interface and
 * FAIT_JUSTIFICATION_EAEUR letters them; otherwise the settlement groups are closed at once.
 */
#include "posting/creer_piece_bq.h"

#include "host/audit.h"
#include "host/error.h"
#include "host/session.h"

namespace posting {

// Bank posting uses operation kind 4, with CREER_LIGNE_BANQUE writing the counterpart row; the
// cash subclass passes 5 and CREER_LIGNE_CAISSE.
MIRVAECreer_piece_bq::MIRVAECreer_piece_bq(host::Evt* e) : MIRVAECreer_piece_bq(e, 4, "CREER_LIGNE_BANQUE") {}

MIRVAECreer_piece_bq::MIRVAECreer_piece_bq(host::Evt* e, int kind, const char* counterpart)
    : PostingProcess(e, kinds::operationKind(kind)), counterpart_(counterpart) {
  // counterpart_ keeps the pointer as given, so the name must outlive the process; both callers
  // pass string literals.
  registerBranches(counterpart);
  addBranch("FAIT_JUSTIFICATION", &MIRVAECreer_piece_bq::fait_justification);
  addBranch("JUSTIFICATION_ECHEANCE", &MIRVAECreer_piece_bq::justification_echeance);
  addBranch("FAIT_IMPORT_PIECE_EAEUR", &MIRVAECreer_piece_bq::fait_import_piece_eaeur);
  addBranch("FAIT_JUSTIFICATION_EAEUR", &MIRVAECreer_piece_bq::fait_justification_eaeur);
}

posting::Side MIRVAECreer_piece_bq::lineSide() {
  // Only an exact "D" is a payment with debit lines; any other value, empty included, is a
  // receipt.
  return MIRVAE_TYPE_DR == "D" ? posting::Side::Debit : posting::Side::Credit;
}

host::Valeur MIRVAECreer_piece_bq::vatAccount() {
  if (MIRVAE_TYPE_DR == "D") return CDTVA_DETVA.valeur();
  return salesVatAccount(posting::VatBasis::Debits);
}

bool MIRVAECreer_piece_bq::sendCounterpart() {
  lireCompte(MIRVAE_NUMCP);
  procedure(counterpart_);
  if (!importer("DEBUT_LIGNE")) return false;
  if (!importer("FIN_LIGNE")) return false;
  MOUVE_IMM.raz('N');
  return true;
}

void MIRVAECreer_piece_bq::afterPiece() { procedure("FAIT_JUSTIFICATION"); }

void MIRVAECreer_piece_bq::fait_justification(host::Evt*) {
  // The differences of this posting are tagged with its import instance.
  settlement_.begin({V_INSTANCE.chaine(), MIRVAE_MONNAIE_IDENT.chaine(), MIRVAE_NPIEC.chaine(), MIRVAE_DTOPE.jour(),
                     MIRVAE_TYPE.chaine(), MIRVAE_IDENT.chaine()});
  // With no stored piece number, or a piece that cannot be read, nothing is settled and EAEUR
  // stays as begin() cleared it.
  if (V_NPIES.estVide() || PIECE.lit(3, PIECE_NPIES, '=', V_NPIES) != 0) return;
  MIRVAL.initRequete();
  MIRVAL.ajouteFiltre(MIRVAL_NUMERO, '/', MIRVAE_IDENT.chaine() + "|");
  MIRVAL.choisitIndex("NUMERO");
  MIRVAL.activeRequete();
  for (int rc = MIRVAL.suivant(3); rc == 0; rc = MIRVAL.suivant(1)) {
    // Lines with zero HT are skipped, as are lines whose movement cannot be read; openLine stops
    // the posting when a line's rows do not add up to its TTC magnitude.
    if (MIRVAL_HT == 0 ||
        !settlement_.openLine(MIRVAL_IDENT.chaine(), MIRVAL_MOUVE_UNIQ, MIRVAL_NUMCP.chaine(), MIRVAL_TTC.decimal()))
      continue;
    while (settlement_.nextRow()) procedure("JUSTIFICATION_ECHEANCE");
  }
  MIRVAL.initRequete();

  // Groups are closed here only when no difference is pending; otherwise letterDifferences closes
  // them once the difference movements are lettered.
  if (settlement_.hasDifferences()) {
    procedure("FAIT_IMPORT_PIECE_EAEUR");
    procedure("FAIT_JUSTIFICATION_EAEUR");
  } else {
    settlement_.closeGroups();
  }
  // Deletes this instance's EAEUR rows so the differences do not carry over to a later posting.
  settlement_.end();
}

void MIRVAECreer_piece_bq::justification_echeance(host::Evt*) { settlement_.settleDueDate(); }

void MIRVAECreer_piece_bq::fait_import_piece_eaeur(host::Evt*) {
  host::EvtParamRef instance(1, &V_INSTANCE);
  appelerProcedure("*", "CPPIECE", "INTERFACE", "DEBUT_IMPORT", &instance, -1);
  // A failed connection throws before any difference piece is written.
  if (erreurMethode() != 0) throw host::HostError("La connexion à la comptabilité est impossible !");
  // Every failed import step throws HostError, stopping the posting instead of leaving it partly
  // saved.
  auto failed = [] {
    throw host::HostError("Les écarts du règlement n'ont pu être comptabilisés : l'opération n'est pas enregistrée.");
  };
  for (const std::string& journal : settlement_.differenceJournals()) {
    PIECE_IMM.raz('N');
    PIECE_IMM.raz();
    PIECE_IMM_NINST = V_INSTANCE;
    PIECE_IMM_NUMJL = journal;
    PIECE_IMM_DTOPE = MIRVAE_DTOPE;
    const posting::Settlement::DifferencePiece piece = settlement_.differencePiece(journal);
    PIECE_IMM_NPIEC = piece.number;
    PIECE_IMM_INPIE = piece.label;
    PIECE_IMM_MONNAIE_IDENT = piece.currency;
    // Difference amounts are in keeping currency (piece.currency comes from PARAM), so the rate is
    // 1.
    PIECE_IMM_COURS = host::Valeur::reel(1);
    PIECE_IMM_CORIG = "*COMPTA*";
    PIECE_IMM.ecrit();
    host::Chaine npies("npies", "", "", 4, this);
    host::EvtParamRef header(1, &npies);
    if (!importer("DEBUT_PIECE", &header)) failed();
    for (const posting::Settlement::Difference& difference : piece.rows) {
      // Each difference makes two movements that balance: movement 0 on the tiers account on
      // tiersDebit's side, movement 1 on the firm's loss or gain account on the other side. For
      // example, a 0.02 difference with tiersDebit true debits the tiers 0.02 and credits the firm
      // account 0.02.
      for (int movement = 0; movement < 2; ++movement) {
        MOUVE_IMM.raz('N');
        MOUVE_IMM.raz();
        MOUVE_IMM_NINST = V_INSTANCE;
        const bool debit = movement == 0 ? difference.tiersDebit : !difference.tiersDebit;
        MOUVE_IMM_NUMCP = movement == 0 ? difference.tiersAccount : difference.firmAccount;
        MOUVE_IMM_LIBEC = difference.label;
        (debit ? MOUVE_IMM_MTDEB : MOUVE_IMM_MTCRE) = difference.amount;
        MOUVE_IMM.ecrit();
        host::EvtParamRef uniq(1, &V_MOUVE_UNIQ);
        if (!importer("DEBUT_LIGNE", &uniq) || !importer("FIN_LIGNE")) failed();
        // Only the tiers movement is recorded, with its due date, for letterDifferences to letter.
        if (movement == 0) settlement_.differencePosted(V_MOUVE_UNIQ.entier(), difference.dueDate);
      }
    }
    host::Chaine valider("O");
    host::EvtParamRef fin(1, &valider);
    if (!importer("FIN_PIECE", &fin)) failed();
    host::Decimal total;
    // The audit total counts each difference once, not both of its movements.
    for (const posting::Settlement::Difference& difference : piece.rows) total += difference.amount;
    host::audit::record(session().base(), {host::audit::kPiecePosted, kind_.type, MIRVAE_IDENT.chaine(), piece.number,
                                           "", host::audit::json({{"NPIES", npies.chaine()}, {"NUMJL", journal},
                                                                  {"DTOPE", host::jourIso(MIRVAE_DTOPE.jour())},
                                                                  {"MONTANT", total.toString(0)}})});
  }
  if (!importer("FIN_IMPORT")) failed();
}

void MIRVAECreer_piece_bq::fait_justification_eaeur(host::Evt*) { settlement_.letterDifferences(); }

MIRVAECreer_piece_ca::MIRVAECreer_piece_ca(host::Evt* e) : MIRVAECreer_piece_bq(e, 5, "CREER_LIGNE_CAISSE") {}

}  // namespace posting
