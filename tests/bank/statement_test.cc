/*
 * Checks that bank statements read from CFONB 120-column records, camt.053 XML and OFX (SGML or
 * XML) come out as the same statement and lines. It also checks that a line the bank converted
 * keeps its foreign amount, and that a faulty file is refused with its reason while nothing from
 * it is kept. Helpers build each format's text in memory from one March statement. The fixture
 * writes that text to a temporary file, passes it to the importer and returns any thrown error as
 * its message. Loops that import several files delete the statement and line rows between rounds,
 * so each round starts empty.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "app/bank/cfonb.h"
#include "app/bank/import.h"
#include "dossier/dossier.h"
#include "host/error.h"
#include "host/text.h"
#include "tests/support/fixture.h"

namespace {

// One "04" movement for cfonb(): `value` is the value date, all blanks when there is none, and a
// non-empty `who` adds a "05" record carrying that name.
struct Move {
  const char *day, *value, *amount, *label, *ref, *who;  // amount in the 14 signed characters
};

// Builds one 120-character record plus CRLF, putting each field at its 1-based column; an empty
// `amount` leaves its 14 columns blank, as the "05" records need.
std::string record(const char* code, const char* day, const char* amount, const char* bank = "30002") {
  std::string r(120, ' ');
  // Converts the 1-based column to the 0-based offset that std::string::replace takes.
  auto put = [&r](std::size_t at, std::string_view text) { r.replace(at - 1, text.size(), text); };
  put(1, code), put(3, bank), put(12, "00550"), put(17, "EUR2"), put(22, "0000123456X"), put(35, day);
  if (*amount) put(91, amount);
  return r + "\r\n";
}

std::string cfonb(const char* open, const char* from, const char* close, const char* to,
                  const std::vector<Move>& moves, const char* bank = "30002") {
  // The "01" record carries the opening balance dated `from`, and the "07" record the closing
  // balance dated `to`; movements lie between them.
  std::string out = record("01", from, open, bank);
  for (const Move& m : moves) {
    std::string r = record("04", m.day, m.amount, bank);
    // Offsets are 0-based here: the value date starts at column 43, the label at column 49 and the
    // reference at column 105.
    r.replace(42, 6, m.value), r.replace(48, std::string_view(m.label).size(), m.label);
    r.replace(104, std::string_view(m.ref).size(), m.ref);
    out += r;
    // The "05" record puts its name at column 49, the same "complément" field whose columns 49 to
    // 118 the control-character refusal below reports.
    if (*m.who) out += record("05", m.day, "", bank).replace(45, 3, "NPY").replace(48, strlen(m.who), m.who);
  }
  return out + record("07", to, close, bank);
}

// March: -100.05 on the 1st, +1200.00 from the brewery, -45.50 to the URSSAF, 1054.45 on the 31st.
const std::vector<Move> kMarch = {{"050324", "060324", "0000000012000{", "VIR SEPA FACTURE VT1", "REF1200",
                                   "Brasserie Lissandre"},
                                  {"070324", "      ", "0000000000455}", "PRLV URSSAF", "REF4550", ""}};
// The last character carries the last digit and the sign, so "…1000N" reads -100.05 and "…10544E"
// reads 1054.45; -100.05 + 1200.00 - 45.50 = 1054.45, so the balances agree with the lines.
std::string march() { return cfonb("0000000001000N", "010324", "0000000010544E", "310324", kMarch); }

// Records one after the other, as some banks send them.
std::string unbroken(std::string records) {
  // Drops every CR and LF, leaving the 120-character records back to back.
  std::erase_if(records, [](char c) { return c == '\r' || c == '\n'; });
  return records;
}

// `content` with each of `changes` (what, by what) made.
std::string changed(std::string content, const std::vector<std::pair<std::string, std::string>>& changes) {
  // Replaces every occurrence of each pair in the order given, so a later pair sees the text the
  // earlier ones produced.
  for (const auto& [what, by] : changes) host::text::replaceAll(content, what, by);
  return content;
}

// `converted`: the URSSAF's 45.50 were 50.00 USD, which the bank converted.
std::string camt(const char* version, bool converted = false) {
  // Compares version strings, so "02" takes the bare Nm and "08" the Pty-wrapped one.
  const bool party = std::string(version) >= "08";  // the name sits in a Pty from version 08 on
  auto bal = [](const char* type, const char* amount, const char* dir, const char* day) {
    return std::string("<Bal><Tp><CdOrPrtry><Cd>") + type + "</Cd></CdOrPrtry></Tp><Amt Ccy='EUR'>" + amount +
           "</Amt><CdtDbtInd>" + dir + "</CdtDbtInd><Dt><Dt>" + day + "</Dt></Dt></Bal>";
  };
  // The opening balance is 100.05 marked DBIT, which the test expects as -100.05. The second entry
  // gives its booking date as a DtTm and has no ValDt, so its value date comes out empty.
  return std::string("<?xml version='1.0'?><Document xmlns='urn:iso:std:iso:20022:tech:xsd:camt.053.001.") + version +
         "'><BkToCstmrStmt><Stmt><Id>S1</Id><Acct><Id><IBAN>FR7630002005500000123456X12</IBAN></Id></Acct>" +
         bal("OPBD", "100.05", "DBIT", "2024-03-01") + bal("CLBD", "1054.45", "CRDT", "2024-03-31") +
         "<Ntry><NtryRef>REF1200</NtryRef><Amt Ccy='EUR'>1200.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><BookgDt><Dt>"
         "2024-03-05</Dt></BookgDt><ValDt><Dt>2024-03-06</Dt></ValDt><NtryDtls><TxDtls><RltdPties><Dbtr>" +
         (party ? "<Pty><Nm>Brasserie Lissandre</Nm></Pty>" : "<Nm>Brasserie Lissandre</Nm>") +
         "</Dbtr></RltdPties><RmtInf><Ustrd>VIR SEPA FACTURE VT1</Ustrd></RmtInf></TxDtls></NtryDtls></Ntry>"
         "<Ntry><AcctSvcrRef>REF4550</AcctSvcrRef><Amt Ccy='EUR'>45.50</Amt><CdtDbtInd>DBIT</CdtDbtInd><BookgDt><DtTm>"
         "2024-03-07T10:00:00</DtTm></BookgDt><NtryDtls><TxDtls>" +
         (converted ? "<AmtDtls><InstdAmt><Amt Ccy='USD'>50.00</Amt></InstdAmt></AmtDtls>" : "") +
         "<RmtInf><Ustrd>PRLV URSSAF</Ustrd></RmtInf></TxDtls>"
         "</NtryDtls></Ntry></Stmt></BkToCstmrStmt></Document>";
}

// OFX 1.x leaves a value's element open; 2.x closes it.
std::string ofx(bool xml, bool converted = false) {
  // Each pair is a tag and its value; an empty value marks an aggregate opening or closing tag,
  // such as STMTTRN and /STMTTRN.
  std::vector<std::pair<const char*, const char*>> items = {
      {"OFX", ""}, {"BANKMSGSRSV1", ""}, {"STMTTRNRS", ""}, {"TRNUID", "1"}, {"STMTRS", ""}, {"CURDEF", "EUR"},
      {"BANKACCTFROM", ""}, {"BANKID", "30002"}, {"BRANCHID", "00550"}, {"ACCTID", "0000123456X"},
      {"/BANKACCTFROM", ""}, {"BANKTRANLIST", ""}, {"DTSTART", "20240301"}, {"DTEND", "20240331"},
      {"STMTTRN", ""}, {"TRNTYPE", "CREDIT"}, {"DTPOSTED", "20240305120000[+1:CET]"}, {"DTAVAIL", "20240306"},
      {"TRNAMT", "1200.00"}, {"FITID", "REF1200"}, {"PAYEE", ""}, {"NAME", "Brasserie Lissandre"}, {"/PAYEE", ""},
      {"MEMO", "VIR SEPA FACTURE VT1"}, {"/STMTTRN", ""}, {"STMTTRN", ""}, {"TRNTYPE", "DEBIT"},
      {"DTPOSTED", "20240307"}, {"TRNAMT", "-45,50"}, {"FITID", "REF4550"}, {"NAME", "PRLV URSSAF"},
      {"/STMTTRN", ""}, {"/BANKTRANLIST", ""}, {"LEDGERBAL", ""}, {"BALAMT", "1054.45"}, {"DTASOF", "20240331"},
      {"/LEDGERBAL", ""}, {"/STMTRS", ""}, {"/STMTTRNRS", ""}, {"/BANKMSGSRSV1", ""}, {"/OFX", ""}};
  // Index 31 is the second transaction's /STMTTRN, so the currency block lands inside the URSSAF
  // debit; 50.00 USD × 0.91 = 45.50 EUR.
  if (converted)  // 0.91 EUR a dollar
    items.insert(items.begin() + 31,
                 {{"ORIGCURRENCY", ""}, {"CURRATE", "0.91"}, {"CURSYM", "USD"}, {"/ORIGCURRENCY", ""}});
  // The XML form opens with an XML and OFX processing-instruction header, and the SGML form with
  // colon-separated header lines and a blank line.
  std::string out = xml ? "<?xml version='1.0' encoding='UTF-8'?><?OFX OFXHEADER='200' VERSION='220'?>\n"
                        : "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nCHARSET:1252\n\n";
  // Only the XML form closes an element, and only one with a value; aggregates close through their
  // own "/TAG" items in both forms.
  for (const auto& [tag, value] : items)
    out += std::string("<") + tag + ">" + value + (xml && *value ? std::string("</") + tag + ">" : "") + "\n";
  return out;
}

class BankStatement : public testing_support::DossierTest {
 protected:
  // Imports `content` as a file; "" when it went in, else why not.
  std::string import(const std::string& content, const std::string& account = "512100") {
    // The file is written in binary mode so the CRLF and the 0x1A byte reach the importer
    // unchanged.
    const std::string file = testing_support::cheminTemporaire("releve");
    std::ofstream(file, std::ios::binary) << content;
    return testing_support::errorOf(
        [&] { app::bank::importStatements(*dossier::ouvrirDossier(path_), file, account, "lea"); });
  }
};

TEST_F(BankStatement, TheSameStatementReadsAlikeInEveryFormat) {
  // AUDIT rows are not deleted between rounds, so the expected count of import entries grows by
  // one per format.
  int imported = 0;
  for (const auto& [format, content] : std::vector<std::pair<std::string, std::string>>{
           {"CFONB", march()}, {"CFONB", unbroken(march())}, {"CFONB", march() + "\x1a"}, {"CAMT", camt("02")},
           {"CAMT", camt("08")}, {"OFX", ofx(false)}, {"OFX", ofx(true)},
           {"OFX", changed(ofx(false), {{"<NAME>PRLV URSSAF", "<NAME>\n<MEMO>PRLV URSSAF"}})}}) {
    SCOPED_TRACE(content.substr(0, 60));
    // The rows are deleted after each round, so this import never meets the same statement from an
    // earlier round.
    ASSERT_EQ(import(content), "");
    EXPECT_EQ(sql("SELECT FORMAT || '|' || OPENING_BALANCE || '|' || OPENING_DATE || '|' || CLOSING_BALANCE || '|' || "
                  "CLOSING_DATE FROM BANK_STATEMENT"),
              format + "|-100.05|2024-03-01|1054.45|2024-03-31");
    EXPECT_EQ(sql("SELECT group_concat(LINE || '|' || DTOPE || '|' || DTVAL || '|' || AMOUNT || '|' || REFERENCE || "
                  "'|' || LABEL || '|' || COUNTERPARTY || '|' || STATUS, ';') FROM BANK_LINE"),
              "1|2024-03-05|2024-03-06|1200.00|REF1200|VIR SEPA FACTURE VT1|Brasserie Lissandre|;"
              "2|2024-03-07||-45.50|REF4550|PRLV URSSAF||");
    // Counts the AUDIT rows left by every round so far, not just this one.
    EXPECT_EQ(sql("SELECT count(*) FROM AUDIT WHERE ACTION = 'releve.importe'"), std::to_string(++imported));
    sql("DELETE FROM BANK_LINE"), sql("DELETE FROM BANK_STATEMENT");
  }
  // Without DTSTART, an OFX statement opens with its earliest line, listed first or not.
  EXPECT_EQ(import(changed(ofx(false), {{"<DTSTART>20240301\n", ""}, {"20240305120000[+1:CET]", "20240310"}})), "");
}

// Converted by the bank (camt's instructed amount, OFX's ORIGCURRENCY), or on reading at
// the counter-value or the rate the file gives (camt's TxAmt, OFX's CURRENCY).
const std::string kDollars = "<Amt Ccy='USD'>50.00</Amt>", kInstructed = "<InstdAmt>" + kDollars + "</InstdAmt>";
const std::pair<std::string, std::string> kEntryInDollars = {"<Amt Ccy='EUR'>45.50</Amt>", kDollars};

// Every variant must give the same pair of rows, whether the bank converted the amount or the file
// gave the dollar amount with a rate or a counter-value.
TEST_F(BankStatement, AConvertedLineKeepsWhatWasPaidInTheOtherCurrency) {
  const std::string rate = "<CcyXchg><SrcCcy>USD</SrcCcy><TrgtCcy>EUR</TrgtCcy><XchgRate>0.91</XchgRate></CcyXchg>";
  // Turns the bank-converted form into a dollar amount with its rate: CURRENCY instead of
  // ORIGCURRENCY, and -50.00 instead of -45,50.
  const std::vector<std::pair<std::string, std::string>> ofxCurrency = {{"ORIGCURRENCY", "CURRENCY"},
                                                                       {"-45,50", "-50.00"}};
  for (const std::string& content :
       {camt("08", true), ofx(false, true), ofx(true, true),
        changed(camt("08", true), {kEntryInDollars, {kInstructed, "<TxAmt><Amt Ccy='EUR'>45.50</Amt></TxAmt>"}}),
        changed(camt("08", true), {kEntryInDollars, {kInstructed, "<TxAmt>" + kDollars + rate + "</TxAmt>"}}),
        changed(ofx(false, true), ofxCurrency), changed(ofx(true, true), ofxCurrency)}) {
    SCOPED_TRACE(content.substr(0, 60));
    ASSERT_EQ(import(content), "");
    EXPECT_EQ(sql("SELECT group_concat(AMOUNT || ' ' || CURRENCY || ' ' || ORIGINAL_AMOUNT || ORIGINAL_CURRENCY, ';') "
                  "FROM BANK_LINE"),
              "1200.00 EUR ;-45.50 EUR -50.00USD");
    sql("DELETE FROM BANK_LINE"), sql("DELETE FROM BANK_STATEMENT");
  }
}

TEST_F(BankStatement, AFaultyFileIsRefusedWithItsReasonAndNothingIsKept) {
  // The March statement stays as statement 1 with its two lines; every refusal below must leave
  // exactly that in the tables.
  ASSERT_EQ(import(march()), "");
  // Its old balance dated March's closing day, its lines on its first and last days.
  const std::vector<Move> april = {{"310324", "010424", "0000000000050{", "REMISE CHEQUES", "A1", ""},
                                   {"300424", "300424", "0000000000050{", "INTERETS", "A2", ""}};
  // April opens at March's closing 1054.45 on 31/03 and adds two lines of 5.00 ("…50{"), closing
  // at 1064.45.
  const std::string aprilOk = cfonb("0000000010544E", "310324", "0000000010644E", "300424", april);
  const std::string aprilInDollars = changed(aprilOk, {{"EUR2", "USD2"}});
  // Offset 122 skips the first record and its CRLF, and 16 more reaches column 17 of the first
  // "04" record, so only that line's currency becomes USD.
  const std::string lineInDollars = std::string(aprilOk).replace(122 + 16, 3, "USD");
  // A single movement of 10.00 on `day`, used to place a line outside the statement's dates.
  auto aprilOne = [](const char* day) {
    return cfonb("0000000010544E", "310324", "0000000010644E", "300424",
                 {{day, day, "0000000000100{", "REMISE CHEQUES", "A1", ""}});
  };
  const struct {
    std::string content, account, reason;
  } refused[] = {
      {march(), "512100", "REF1200) est déjà importée (relevé n° 1, ligne 1)"},
      {aprilOk + cfonb("0000000009990{", "010524", "0000000009990{", "310524", {}), "512100",
       "(999.00 EUR au 01/05/2024) n'est pas le solde de clôture du relevé précédent du compte 512100 (dans ce "
       "fichier : 1064.45 EUR au 30/04/2024)"},
      {cfonb("0000000010000{", "310324", "0000000010100{", "300424", april), "512100",
       "n'est pas le solde de clôture du relevé précédent du compte 512100 (n° 1 : 1054.45 EUR au 31/03/2024)"},
      {cfonb("0000000010544E", "310324", "0000000010644F", "300424", april), "512100",
       "+ lignes 10.00 EUR = 1064.45 EUR, or il annonce un solde de clôture de 1064.46 EUR"},
      {cfonb("0000000010544E", "310324", "00000000106X4E", "300424", april), "512100",
       "enregistrement 4 (« 07 ») : montant « 00000000106X4E » illisible"},
      {cfonb("0000000010544E", "300424", "0000000010644E", "310324", april), "512100",
       "le relevé 1 se clôt le 31/03/2024, avant son ouverture le 30/04/2024"},
      {aprilOne("290224"), "512100",
       "enregistrement 2 : la ligne du 29/02/2024 de 10.00 EUR est hors des jours du relevé 1 (du 31/03/2024 au "
       "30/04/2024)"},
      {aprilOne("010524"), "512100", "la ligne du 01/05/2024 de 10.00 EUR est hors des jours du relevé 1"},
      {cfonb("0000000010544E", "010224", "0000000010644E", "290224",
             {{"150224", "150224", "0000000000100{", "", "", ""}}),
       "512100",
       "le relevé 1 (du 01/02/2024 au 29/02/2024) commence avant la fin du relevé précédent du compte 512100 "
       "(n° 1 : du 01/03/2024 au 31/03/2024) : importez les relevés dans l'ordre de leurs dates"},
      {lineInDollars, "512100",
       "enregistrement 2 : la ligne du 31/03/2024 de 5.00 USD n'est pas en EUR, la monnaie du relevé, et le fichier "
       "n'en donne ni le cours ni la contre-valeur en EUR"},
      {changed(camt("08", true), {kEntryInDollars}), "512100",
       "relevé 1, écriture 2 : la ligne du 07/03/2024 de -50.00 USD n'est pas en EUR"},
      {aprilOk, "411001", "le compte 411001 n'est ni un compte de banque ni un compte de caisse"},
      {aprilInDollars, "512100", "le relevé 1 est en USD, or le compte 512100 est tenu en EUR, la monnaie du dossier"},
      {cfonb("0000000010544E", "310324", "0000000010644E", "300424", april, "10107"), "", "--compte 512100"},
      {cfonb("0000000010000{", "310324", "0000000010100{", "300424", april, "10107"), "512100",
       "celui-ci est du compte bancaire « 10107 00550 0000123456X », le précédent du compte bancaire « 30002 00550"},
      // A text refused names the field it lies in and its position there, the accents composed.
      {changed(ofx(false), {{"<NAME>PRLV URSSAF", "<NAME>PRLV URSSAF\n<MEMO>E\xCC\x81" "CH\x07"}}), "512100",
       "relevé 1, opération 2, champ MEMO : caractère de contrôle U+0007 en position 4 du champ ; rien n'est"},
      {changed(camt("08"), {{"FACTURE VT1</Ustrd>", "</Ustrd><Ustrd>FACT\u0085URE</Ustrd>"}}), "512100",
       "relevé 1, écriture 1, champ RmtInf/Ustrd 2 : caractère de contrôle U+0085 en position 5 du champ"},
      {changed(march(), {{"NPY", "LIB"}, {"Brasserie Lissandre", "Brasserie\x07"}}), "512100",
       "enregistrement 3, champ complément (colonnes 49 à 118) : caractère de contrôle U+0007 en position 10 du"},
      {camt("08").substr(0, 300), "512100", "le fichier XML est illisible à la ligne 1 : mal formé, tronqué"},
  };
  for (const auto& r : refused) {
    // The second import call only runs when the check fails, to print the full message.
    EXPECT_NE(import(r.content, r.account).find(r.reason), std::string::npos) << import(r.content, r.account);
    EXPECT_EQ(sql("SELECT count(*) || ' ' || (SELECT count(*) FROM BANK_LINE) FROM BANK_STATEMENT"), "1 2");
  }
  // With no account given, the statement goes to the account that took earlier statements of the
  // same bank account.
  EXPECT_EQ(import(aprilOk, ""), "");  // the account its earlier statements went to
  EXPECT_EQ(sql("SELECT group_concat(NUMCP || ' ' || CLOSING_BALANCE) FROM BANK_STATEMENT WHERE IDENT = 2"),
            "512100 1064.45");
  // Opening and closing on the same day, at the same balance and with no movements; importing it
  // again is refused as a duplicate.
  const std::string quiet = cfonb("0000000010644E", "300424", "0000000010644E", "300424", {});
  EXPECT_EQ(import(quiet), "");  // a day without movements, kept once
  EXPECT_NE(import(quiet).find("(du 30/04/2024 au 30/04/2024, sans mouvement) est déjà importé (relevé n° 3"),
            std::string::npos);
}

TEST(CfonbAmount, TheLastCharacterCarriesTheLastDigitAndTheSign) {
  const struct {
    const char* digits;
    int decimals;
    const char* amount;  // "" when refused
  } cases[] = {{"0000000001000{", 2, "100.00"}, {"0000000001000}", 2, "-100.00"}, {"0000000000012A", 2, "1.21"},
               {"0000000000012I", 2, "1.29"},  {"0000000000012J", 2, "-1.21"}, {"0000000000012R", 0, "-129.00"},
               {"0000000000120{", 3, "1.20"}, {"0000000000012S", 2, ""},     {"00000000000X2{", 2, ""}};
  for (const auto& c : cases) {
    // "…0120{" with 3 decimals reads 1.200 and prints as 1.20, and "…12R" with 0 decimals reads
    // -129.
    auto read = app::bank::signedAmount(c.digits, c.decimals);
    EXPECT_EQ(read ? read->toString() : "", c.amount) << c.digits;
  }
}

}  // namespace
