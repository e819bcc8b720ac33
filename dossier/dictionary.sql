-- Schema of a dossier, accounting base "CP": one SQLite file per dossier, or one schema
-- of a PostgreSQL server, where the engine spells each column's type for itself and
-- makes every table a column ROWID of its own (host/postgres_storage.cc). What only one
-- engine says (triggers, the planner's figures) is in sqlite.sql and postgresql.sql.
--
-- Table and column names are those the modules bind, verbatim and upper case, so any
-- SQL client can read a dossier. Every stored column is NOT NULL with a default; the first
-- word of its declared type says what kind of value it carries (the cursor layer reads
-- it back from PRAGMA table_xinfo):
--
--   TEXT           text: codes, labels, identifiers ('' when empty)
--   DATE TEXT      a calendar date as 'YYYY-MM-DD', '' when empty, so text order is date order
--   MONEY TEXT     an exact decimal amount as text: '119.6', '-0.12', '0'; never a float
--   RATE REAL      a VAT rate in percent or an exchange rate
--   INTEGER        a number or a ledger identifier (UNIQ, NUSYS, MOUVE_UNIQ...)
--
-- A column GENERATED ALWAYS (a sort key) is computed by the dossier from the others with
-- functions both engines know, so that any SQL client still reads and writes the
-- table; nobody writes it, and it costs room only in the indexes that use it. A column
-- whose type ends in KEPT is kept by the dossier's triggers from other tables: nobody
-- writes it either, and it comes after the stored columns, since a trigger may change
-- it while a user holds the row (the row's hash, which tells whether someone else
-- changed it, stops at the last stored column).
--
-- Keys are PRIMARY KEY constraints on ordinary rowid tables. A named index of the
-- dictionary ("INDX1", "INDX2") is created as "<TABLE>_<NAME>" because SQLite index
-- names are global; a plain index for a list order is named "<TABLE>_<COLUMN>".
--
-- The rows of one operation hang together by key prefix:
--   MIRVAE.IDENT     '00000042'
--   MIRVAL.NUMERO    '00000042|000001'   the operation's IDENT, '|', the line order on 6 digits
--   MIRVAANA.NUMERO  '00000107|000001'   the line's IDENT, '|', then what tells its rows apart
--   MIRVAJUS.IDENTR  '00000107'          the line's IDENT
-- so that a prefix selects one operation's (or one line's) rows in key order.

------------------------------------------------------------------------------------------
-- Own tables: written, replaced and deleted with their operation.
------------------------------------------------------------------------------------------

-- Operation header. TYPE is "FC", "FF", "NDF", "BQ", "CA" or "OD"; amounts are in the
-- entry currency MONNAIE_IDENT at rate COURS.
CREATE TABLE "MIRVAE" (
  "IDENT"          TEXT       NOT NULL DEFAULT '',
  "TYPE"           TEXT       NOT NULL DEFAULT '',
  "DTOPE"          DATE TEXT  NOT NULL DEFAULT '',
  "NUMCP"          TEXT       NOT NULL DEFAULT '',  -- client, supplier, staff, bank or cash account
  "NUMJL"          TEXT       NOT NULL DEFAULT '',
  "NPIEC"          TEXT       NOT NULL DEFAULT '',  -- piece number, '[PIECE]' until drawn
  "INPIE"          TEXT       NOT NULL DEFAULT '',  -- piece label
  "NPIES"          TEXT       NOT NULL DEFAULT '',  -- ledger piece made from it, '' until posted
  "MONNAIE_IDENT"  TEXT       NOT NULL DEFAULT '',
  "COURS"          RATE REAL  NOT NULL DEFAULT 0,
  "DTECH"          DATE TEXT  NOT NULL DEFAULT '',
  "SAISIE_MTT"     TEXT       NOT NULL DEFAULT '',  -- "1" lines typed excluding tax, "2" including tax
  "HT"             MONEY TEXT NOT NULL DEFAULT '0',
  "TVA"            MONEY TEXT NOT NULL DEFAULT '0',
  "TTC"            MONEY TEXT NOT NULL DEFAULT '0',
  "TYPE_DR"        TEXT       NOT NULL DEFAULT '',  -- bank and cash: "R" receipt, "D" disbursement
  "DEBPIS"         MONEY TEXT NOT NULL DEFAULT '0', -- miscellaneous: debit total of the piece
  "CREPIS"         MONEY TEXT NOT NULL DEFAULT '0', -- miscellaneous: credit total of the piece
  "DATEC"          DATE TEXT  NOT NULL DEFAULT '',
  "HEUREC"         TEXT       NOT NULL DEFAULT '',
  "DATEM"          DATE TEXT  NOT NULL DEFAULT '',
  "HEUREM"         TEXT       NOT NULL DEFAULT '',
  "USERM"          TEXT       NOT NULL DEFAULT '',
  -- NPIEC as a person orders it, VT2 before VT10: the text before the digits that end
  -- the number, then those digits on 20 places (more than any counter draws).
  "NPIEC_TRI"      TEXT       GENERATED ALWAYS AS (rtrim("NPIEC", '0123456789') || substr(
    '00000000000000000000' || substr("NPIEC", length(rtrim("NPIEC", '0123456789')) + 1),
    length("NPIEC") - length(rtrim("NPIEC", '0123456789')) + 1)) VIRTUAL,
  -- "O" when the operation counts as posted, "N" otherwise; kept by the triggers that
  -- follow the table PIECE.
  "POSTED"         TEXT KEPT  NOT NULL DEFAULT '',
  -- A supplier invoice: the number the supplier gave it, one operation per supplier and
  -- number so that the same invoice never enters twice.
  "SUPPLIER_INVOICE" TEXT     NOT NULL DEFAULT '',
  -- A client credit note: the piece number of the invoice it corrects.
  "CORRECTED_INVOICE" TEXT    NOT NULL DEFAULT '',
  PRIMARY KEY ("IDENT")
);
CREATE INDEX "MIRVAE_INDX1" ON "MIRVAE" ("TYPE", "DTOPE", "NPIEC_TRI", "IDENT");
-- A browser limited to one account (a client, a bank) or to one piece number reads it
-- in the same order.
CREATE INDEX "MIRVAE_COMPTE" ON "MIRVAE" ("TYPE", "NUMCP", "DTOPE", "NPIEC_TRI", "IDENT");
CREATE INDEX "MIRVAE_PIECE" ON "MIRVAE" ("TYPE", "NPIEC", "DTOPE", "NPIEC_TRI", "IDENT");
CREATE INDEX "MIRVAE_NPIES" ON "MIRVAE" ("NPIES");
CREATE UNIQUE INDEX "MIRVAE_SUPPLIER_INVOICE" ON "MIRVAE" ("NUMCP", "SUPPLIER_INVOICE")
  WHERE "TYPE" = 'FF' AND "SUPPLIER_INVOICE" <> '';
-- The browsers' posting-state and direction filters, alone or with an account, read
-- only the rows they show, in the same order.
CREATE INDEX "MIRVAE_POSTED" ON "MIRVAE" ("TYPE", "POSTED", "DTOPE", "NPIEC_TRI", "IDENT");
CREATE INDEX "MIRVAE_ACCOUNT_POSTED" ON "MIRVAE" ("TYPE", "NUMCP", "POSTED", "DTOPE", "NPIEC_TRI", "IDENT");
CREATE INDEX "MIRVAE_ACCOUNT_DIRECTION" ON "MIRVAE" ("TYPE", "NUMCP", "TYPE_DR", "DTOPE", "NPIEC_TRI", "IDENT");
CREATE INDEX "MIRVAE_ACCOUNT_DIRECTION_POSTED"
  ON "MIRVAE" ("TYPE", "NUMCP", "TYPE_DR", "POSTED", "DTOPE", "NPIEC_TRI", "IDENT");
-- The operations whose date is no stored date (edited by hand): a list bounded by
-- dates cannot hold them, and names them from here without reading the others.
CREATE INDEX "MIRVAE_UNREADABLE_DTOPE" ON "MIRVAE" ("TYPE", "IDENT")
  WHERE date("DTOPE", '+0 days') IS DISTINCT FROM "DTOPE";

-- Operation lines. IDENT is the line's own identifier (8 characters, "NDOC" counter).
CREATE TABLE "MIRVAL" (
  "IDENT"          TEXT       NOT NULL DEFAULT '',
  "NUMERO"         TEXT       NOT NULL DEFAULT '',  -- operation IDENT || '|' || order on 6 digits
  "NUMCP"          TEXT       NOT NULL DEFAULT '',
  "LIBEC"          TEXT       NOT NULL DEFAULT '',
  "COTVA"          TEXT       NOT NULL DEFAULT '',
  "TXTVA"          RATE REAL  NOT NULL DEFAULT 0,   -- percent: 19.6 is 19.6 %
  "HT"             MONEY TEXT NOT NULL DEFAULT '0',
  "TVA"            MONEY TEXT NOT NULL DEFAULT '0',
  "TTC"            MONEY TEXT NOT NULL DEFAULT '0',
  "CPOST"          TEXT       NOT NULL DEFAULT '',
  "CCRIT"          TEXT       NOT NULL DEFAULT '',
  "SENS_DC"        TEXT       NOT NULL DEFAULT '',  -- miscellaneous: "D" or "C"
  "MTDEBS"         MONEY TEXT NOT NULL DEFAULT '0', -- miscellaneous: debit in entry currency
  "MTCRES"         MONEY TEXT NOT NULL DEFAULT '0', -- miscellaneous: credit in entry currency
  "MOUVE_UNIQ"     INTEGER    NOT NULL DEFAULT 0,   -- ledger movement made from the line
  PRIMARY KEY ("NUMERO")
);
CREATE INDEX "MIRVAL_IDENT" ON "MIRVAL" ("IDENT");

-- Analytic breakdown of a line, amounts in the entry currency.
CREATE TABLE "MIRVAANA" (
  "IDENT"          TEXT       NOT NULL DEFAULT '',
  -- The line's IDENT, '|', then the row's order on 6 digits once the analytic screen
  -- has saved its rows; the row's own IDENT for a row the screen's start wrote (the
  -- line's section or its key's spread); nothing for a row copied with a line from an
  -- entry model. Every reader takes the line's rows by the prefix IDENT || '|'.
  "NUMERO"         TEXT       NOT NULL DEFAULT '',
  "CSECT"          TEXT       NOT NULL DEFAULT '',
  "MTADE"          MONEY TEXT NOT NULL DEFAULT '0',
  "MTACR"          MONEY TEXT NOT NULL DEFAULT '0',
  PRIMARY KEY ("NUMERO", "IDENT")
);
-- The identifier counter reads the largest IDENT at each draw.
CREATE INDEX "MIRVAANA_IDENT" ON "MIRVAANA" ("IDENT");

-- Due dates of the ledger settled by a bank or cash line.
CREATE TABLE "MIRVAJUS" (
  "IDENTR"         TEXT       NOT NULL DEFAULT '',  -- the settling MIRVAL line
  "NUSYS"          INTEGER    NOT NULL DEFAULT 0,   -- ECHEA.NUSYS
  "MTREG"          MONEY TEXT NOT NULL DEFAULT '0', -- settled, keeping currency
  "MTREGS"         MONEY TEXT NOT NULL DEFAULT '0', -- settled, settlement currency
  "MTEEUR"         MONEY TEXT NOT NULL DEFAULT '0', -- rounding difference, keeping currency
  "MTECHG"         MONEY TEXT NOT NULL DEFAULT '0', -- exchange gain or loss, keeping currency
  PRIMARY KEY ("IDENTR", "NUSYS")
);

-- What a client invoice or credit note says of its parties, kept when it is saved (and
-- again at each save while it may change), so that a copy printed or sent later says
-- what the original said: the company's options (DOSSIER_INFO, key in upper case) and
-- the client's card (COMPT, its own names) as they were then.
CREATE TABLE "INVOICE_PARTIES" (
  "IDENT"              TEXT       NOT NULL DEFAULT '',  -- MIRVAE.IDENT
  "COMPANY_NAME"       TEXT       NOT NULL DEFAULT '',
  "COMPANY_ADDRESS"    TEXT       NOT NULL DEFAULT '',
  "COMPANY_POSTCODE"   TEXT       NOT NULL DEFAULT '',
  "COMPANY_TOWN"       TEXT       NOT NULL DEFAULT '',
  "COMPANY_COUNTRY"    TEXT       NOT NULL DEFAULT '',
  "COMPANY_SIREN"      TEXT       NOT NULL DEFAULT '',
  "COMPANY_SIRET"      TEXT       NOT NULL DEFAULT '',
  "COMPANY_VAT_NUMBER" TEXT       NOT NULL DEFAULT '',
  "COMPANY_LEGAL_FORM" TEXT       NOT NULL DEFAULT '',
  "COMPANY_CAPITAL"    TEXT       NOT NULL DEFAULT '',
  "COMPANY_RCS"        TEXT       NOT NULL DEFAULT '',
  "COMPANY_LATE_RATE"  TEXT       NOT NULL DEFAULT '',
  "LIBCP"              TEXT       NOT NULL DEFAULT '',
  "ADRE1"              TEXT       NOT NULL DEFAULT '',
  "ADRE2"              TEXT       NOT NULL DEFAULT '',
  "CPOCP"              TEXT       NOT NULL DEFAULT '',
  "VILCP"              TEXT       NOT NULL DEFAULT '',
  "COUNTRY"            TEXT       NOT NULL DEFAULT '',
  "SIREN"              TEXT       NOT NULL DEFAULT '',
  "VAT_NUMBER"         TEXT       NOT NULL DEFAULT '',
  "CTYPR"              TEXT       NOT NULL DEFAULT '',
  PRIMARY KEY ("IDENT")
);

------------------------------------------------------------------------------------------
-- Work tables. These are templates: each user session works on its own copies, shared by
-- the screens of that session.
------------------------------------------------------------------------------------------

-- The one line handed to the analytic screen: a copy of the MIRVAL row.
CREATE TABLE "MIRVAL_M01" (
  "IDENT"          TEXT       NOT NULL DEFAULT '',
  "NUMERO"         TEXT       NOT NULL DEFAULT '',
  "NUMCP"          TEXT       NOT NULL DEFAULT '',
  "LIBEC"          TEXT       NOT NULL DEFAULT '',
  "COTVA"          TEXT       NOT NULL DEFAULT '',
  "TXTVA"          RATE REAL  NOT NULL DEFAULT 0,
  "HT"             MONEY TEXT NOT NULL DEFAULT '0',
  "TVA"            MONEY TEXT NOT NULL DEFAULT '0',
  "TTC"            MONEY TEXT NOT NULL DEFAULT '0',
  "CPOST"          TEXT       NOT NULL DEFAULT '',
  "CCRIT"          TEXT       NOT NULL DEFAULT '',
  "SENS_DC"        TEXT       NOT NULL DEFAULT '',
  "MTDEBS"         MONEY TEXT NOT NULL DEFAULT '0',
  "MTCRES"         MONEY TEXT NOT NULL DEFAULT '0',
  "MOUVE_UNIQ"     INTEGER    NOT NULL DEFAULT 0,
  PRIMARY KEY ("IDENT")
);

-- Analytic rows of the document being entered.
CREATE TABLE "MIRVAANA_M01" (
  "IDENT"          TEXT       NOT NULL DEFAULT '',
  "NUMERO"         TEXT       NOT NULL DEFAULT '',
  "CSECT"          TEXT       NOT NULL DEFAULT '',
  "MTADE"          MONEY TEXT NOT NULL DEFAULT '0',
  "MTACR"          MONEY TEXT NOT NULL DEFAULT '0',
  PRIMARY KEY ("NUMERO", "IDENT")
);

-- Justification rows of the document being entered.
CREATE TABLE "MIRVAJUS_M01" (
  "IDENTR"         TEXT       NOT NULL DEFAULT '',
  "NUSYS"          INTEGER    NOT NULL DEFAULT 0,
  "MTREG"          MONEY TEXT NOT NULL DEFAULT '0',
  "MTREGS"         MONEY TEXT NOT NULL DEFAULT '0',
  "MTEEUR"         MONEY TEXT NOT NULL DEFAULT '0',
  "MTECHG"         MONEY TEXT NOT NULL DEFAULT '0',
  PRIMARY KEY ("IDENTR", "NUSYS")
);

-- Due dates listed by the justification screen, one row per due date.
CREATE TABLE "MIRVAJUS_M02" (
  "NUSYS"          INTEGER    NOT NULL DEFAULT 0,
  "UNIQ"           INTEGER    NOT NULL DEFAULT 0,   -- movement carrying the due date
  "DTECH"          DATE TEXT  NOT NULL DEFAULT '',
  "DTOPE"          DATE TEXT  NOT NULL DEFAULT '',
  "NPIES"          TEXT       NOT NULL DEFAULT '',  -- first 11 characters of MOUVE.NLIGS
  "NPIEC"          TEXT       NOT NULL DEFAULT '',
  "MTREG"          MONEY TEXT NOT NULL DEFAULT '0',
  "MTREGS"         MONEY TEXT NOT NULL DEFAULT '0',
  "MTEEUR"         MONEY TEXT NOT NULL DEFAULT '0',
  "MTECHG"         MONEY TEXT NOT NULL DEFAULT '0',
  "FLAG_CHG"       TEXT       NOT NULL DEFAULT '',  -- "O" when an exchange difference applies
  PRIMARY KEY ("NUSYS")
);
CREATE INDEX "MIRVAJUS_M02_INDX1" ON "MIRVAJUS_M02" ("DTECH", "NUSYS");

-- Year-months of the dossier, 'YYYYMM', as the accounting library lists them.
CREATE TABLE "MEM02" (
  "ANMOI"          TEXT       NOT NULL DEFAULT ''
);

-- Rows of the period choice of the access screens, in the order they are written.
CREATE TABLE "MEM04" (
  "ANMOI"          TEXT       NOT NULL DEFAULT '',
  "EXERCICE"       TEXT       NOT NULL DEFAULT '',  -- "N" or "N+1"
  "MOIAN"          TEXT       NOT NULL DEFAULT ''   -- 'MM/YYYY' or ' Exercice N', ' Exercice N+1'
);

------------------------------------------------------------------------------------------
-- Reference tables of the accounting application.
------------------------------------------------------------------------------------------

-- Dossier parameters: the row whose PNUME is 1.
CREATE TABLE "PARAM" (
  "PNUME"             INTEGER    NOT NULL DEFAULT 0,
  "MONNAIE_IDENT"     TEXT       NOT NULL DEFAULT '',  -- keeping currency
  "MONNAIE_CMP_IDENT" TEXT       NOT NULL DEFAULT '',  -- accounting currency
  "PDDEX"             DATE TEXT  NOT NULL DEFAULT '',  -- first day of the current exercise
  "PDFEX"             DATE TEXT  NOT NULL DEFAULT '',  -- last day of the current exercise
  "PDTCL"             DATE TEXT  NOT NULL DEFAULT '',  -- last operation date open to entry
  "PXCLO"             TEXT       NOT NULL DEFAULT '',  -- "N" open, "C" closed but reopenable, "O" closed
  "PRE18"             TEXT       NOT NULL DEFAULT '',  -- "O": simplified operations in use
  "PRE19"             TEXT       NOT NULL DEFAULT '',  -- "1": bank and cash lines on expense/revenue accounts
  "PFO13"             TEXT       NOT NULL DEFAULT '',  -- "O": bank and cash lines justify due dates
  "PMTVA"             TEXT       NOT NULL DEFAULT '',  -- VAT due on "D" debits, "E" receipts, else by account
  "PCECC"             TEXT       NOT NULL DEFAULT '',  -- account for exchange losses
  "PCECP"             TEXT       NOT NULL DEFAULT '',  -- account for exchange gains
  "PCEEC"             TEXT       NOT NULL DEFAULT '',  -- account for rounding losses
  "PCEEP"             TEXT       NOT NULL DEFAULT '',  -- account for rounding gains
  "PJOCHAN"           TEXT       NOT NULL DEFAULT '',  -- journal of exchange differences
  "PJOEURO"           TEXT       NOT NULL DEFAULT '',  -- journal of rounding differences
  -- Dossier options, 0 off or 1 on, in the order the option procedure hands them out.
  "OPT_TVA"           INTEGER    NOT NULL DEFAULT 0,   -- VAT
  "OPT_TVA1"          INTEGER    NOT NULL DEFAULT 0,   -- VAT on debits or receipts
  "OPT_QTE"           INTEGER    NOT NULL DEFAULT 0,   -- quantities
  "OPT_QTE1"          INTEGER    NOT NULL DEFAULT 0,
  "OPT_QTE2"          INTEGER    NOT NULL DEFAULT 0,
  "OPT_ANA"           INTEGER    NOT NULL DEFAULT 0,   -- analytics
  "OPT_ANA1"          INTEGER    NOT NULL DEFAULT 0,   -- analytics on every account nature
  "OPT_ANA2"          INTEGER    NOT NULL DEFAULT 0,   -- analytic posts
  "OPT_ECHCLI"        INTEGER    NOT NULL DEFAULT 0,   -- client due dates
  "OPT_ECHFOU"        INTEGER    NOT NULL DEFAULT 0,   -- supplier due dates
  "OPT_ECHAUT"        INTEGER    NOT NULL DEFAULT 0,   -- other tiers' due dates
  "OPT_ECH"           INTEGER    NOT NULL DEFAULT 0,   -- due dates
  "OPT_DEVISE"        INTEGER    NOT NULL DEFAULT 0,   -- foreign currencies
  "OPT_REGT"          INTEGER    NOT NULL DEFAULT 0,   -- settlements
  PRIMARY KEY ("PNUME")
);

-- Chart of accounts. NATUC is a string of nature letters: "C" client, "F" supplier,
-- "A" staff, "B" bank, "I" cash, "P" revenue, "H" expense, "M" fixed asset, "T" VAT
-- account, "U" lines carry VAT, "Q" open to analytics, "R"/"S" bills receivable/payable.
CREATE TABLE "COMPT" (
  "NUMCP"          TEXT       NOT NULL DEFAULT '',
  "LIBCP"          TEXT       NOT NULL DEFAULT '',  -- short title, unique: screens read an account by it
  "NATUC"          TEXT       NOT NULL DEFAULT '',
  "CCTRA"          TEXT       NOT NULL DEFAULT '',  -- "O": left out of the lists
  "COTVA"          TEXT       NOT NULL DEFAULT '',  -- default VAT code
  "CPOST"          TEXT       NOT NULL DEFAULT '',  -- default analytic post
  "CCRIT"          TEXT       NOT NULL DEFAULT '',  -- default distribution key
  "CSECT"          TEXT       NOT NULL DEFAULT '',  -- default analytic section
  "SAANA"          TEXT       NOT NULL DEFAULT '',  -- "O": analytic breakdown mandatory
  "TPTVA"          TEXT       NOT NULL DEFAULT '',  -- VAT due basis of the account: "D" debits, "E" receipts
  "CTYPR"          TEXT       NOT NULL DEFAULT '',  -- payment terms of a tiers
  "JLTRT"          TEXT       NOT NULL DEFAULT '',  -- settlement journal of a tiers
  "CTYEC"          TEXT       NOT NULL DEFAULT '',  -- due-date type of a tiers
  "RGPAY"          TEXT       NOT NULL DEFAULT '',  -- payment method of a tiers
  "ADRE1"          TEXT       NOT NULL DEFAULT '',
  "ADRE2"          TEXT       NOT NULL DEFAULT '',
  "CPOCP"          TEXT       NOT NULL DEFAULT '',  -- postcode
  "VILCP"          TEXT       NOT NULL DEFAULT '',  -- town
  "SIREN"          TEXT       NOT NULL DEFAULT '',  -- a tiers' SIREN, 9 digits
  "VAT_NUMBER"     TEXT       NOT NULL DEFAULT '',  -- a tiers' intra-community VAT number
  "CHARGE_ACCOUNT" TEXT       NOT NULL DEFAULT '',  -- a supplier's default charge account
  "COUNTRY"        TEXT       NOT NULL DEFAULT '',  -- a tiers' country, ISO 3166 code; '' France
  "IBAN"           TEXT       NOT NULL DEFAULT '',  -- a tiers' IBAN, upper case without blanks; '' unknown
  PRIMARY KEY ("NUMCP")
);
CREATE INDEX "COMPT_LIBCP" ON "COMPT" ("LIBCP");
-- The chart's banks and its cash accounts in number order: a bank or cash screen opens
-- on the first of them, which the chart's thousands of tiers numbered before would
-- otherwise be read through to find.
CREATE INDEX "COMPT_BANKS" ON "COMPT" ("NUMCP") WHERE instr("NATUC", 'B') > 0;
CREATE INDEX "COMPT_CASH" ON "COMPT" ("NUMCP") WHERE instr("NATUC", 'I') > 0;

-- Journals. TYPJL: "V" sales, "A" purchases, "T" treasury, "O" miscellaneous.
CREATE TABLE "JONAL" (
  "NUMJL"          TEXT       NOT NULL DEFAULT '',
  "LIBELLE"        TEXT       NOT NULL DEFAULT '',
  "TYPJL"          TEXT       NOT NULL DEFAULT '',
  "NUMEROPI"       TEXT       NOT NULL DEFAULT '',  -- "A": pieces numbered automatically
  "PREFIXPI"       TEXT       NOT NULL DEFAULT '',  -- pattern of the piece number prefix
  "PREFIXIN"       TEXT       NOT NULL DEFAULT '',  -- pattern of the piece label prefix
  "RAZPI"          TEXT       NOT NULL DEFAULT '',  -- "O": numbering restarts every month
  "CLOAM"          TEXT       NOT NULL DEFAULT '',  -- last closed year-month 'YYYYMM', '' when none
  "CPTRE"          TEXT       NOT NULL DEFAULT '',  -- account of a treasury journal
  "MONNAIE_IDENT"  TEXT       NOT NULL DEFAULT '',
  PRIMARY KEY ("NUMJL")
);

-- VAT codes. The rate in force at a date is in HISTVA.
CREATE TABLE "CDTVA" (
  "COTVA"          TEXT       NOT NULL DEFAULT '',
  "LIBELLE"        TEXT       NOT NULL DEFAULT '',
  "TYTVA"          TEXT       NOT NULL DEFAULT '',  -- "V" sales, "A" purchases
  "CITVA"          TEXT       NOT NULL DEFAULT '',  -- VAT account, due on debits
  "CETVA"          TEXT       NOT NULL DEFAULT '',  -- VAT account, due on receipts
  "DETVA"          TEXT       NOT NULL DEFAULT '',  -- deductible VAT account
  PRIMARY KEY ("COTVA")
);

-- Entry models: header.
CREATE TABLE "MODTE" (
  "CODE"           TEXT       NOT NULL DEFAULT '',  -- up to 11 characters
  "LIBELLE"        TEXT       NOT NULL DEFAULT '',
  "NUMJL"          TEXT       NOT NULL DEFAULT '',
  "NPIEC"          TEXT       NOT NULL DEFAULT '',
  "INPIE"          TEXT       NOT NULL DEFAULT '',
  PRIMARY KEY ("CODE")
);

-- Entry models: lines. NLIGNE is the model code padded with blanks to 11 characters
-- followed by the line number; COL_NUMCP is an account, an account root, or "C"/"T" for
-- the tiers and VAT lines that the entry screens make themselves.
CREATE TABLE "MODLI" (
  "CODE"           TEXT       NOT NULL DEFAULT '',
  "NLIGNE"         TEXT       NOT NULL DEFAULT '',
  "COL_NUMCP"      TEXT       NOT NULL DEFAULT '',
  "COL_LIBEC"      TEXT       NOT NULL DEFAULT '',
  "COL_COTVA"      TEXT       NOT NULL DEFAULT '',
  "COL_MTDEB"      MONEY TEXT NOT NULL DEFAULT '0',
  "COL_MTCRE"      MONEY TEXT NOT NULL DEFAULT '0',
  PRIMARY KEY ("CODE", "NLIGNE")
);

-- Expense types of staff expense notes.
CREATE TABLE "TYPFR" (
  "CTYFR"          TEXT       NOT NULL DEFAULT '',
  "ITYFR"          TEXT       NOT NULL DEFAULT '',
  PRIMARY KEY ("CTYFR")
);

-- Standard labels of bank, cash and miscellaneous operations.
CREATE TABLE "TYPLB" (
  "CTYLB"          TEXT       NOT NULL DEFAULT '',
  "ITYLB"          TEXT       NOT NULL DEFAULT '',
  PRIMARY KEY ("CTYLB")
);

-- Sections of a distribution key; MTVEN is a weight against the key's total.
CREATE TABLE "VENSE" (
  "CCRIT"          TEXT       NOT NULL DEFAULT '',
  "CSECT"          TEXT       NOT NULL DEFAULT '',
  "MTVEN"          RATE REAL  NOT NULL DEFAULT 0,
  PRIMARY KEY ("CCRIT", "CSECT")
);

------------------------------------------------------------------------------------------
-- Ledger: written only by the piece import component and the ledger's own procedures.
------------------------------------------------------------------------------------------

-- Pieces. NPIES is the ledger's piece number (11 characters).
CREATE TABLE "PIECE" (
  "NPIES"          TEXT       NOT NULL DEFAULT '',
  "NINST"          TEXT       NOT NULL DEFAULT '',  -- import instance that made it
  "NPIEC"          TEXT       NOT NULL DEFAULT '',  -- the piece's own number
  "NIPIE"          INTEGER    NOT NULL DEFAULT 0,   -- internal piece sequence
  "NUMJL"          TEXT       NOT NULL DEFAULT '',
  "DTOPE"          DATE TEXT  NOT NULL DEFAULT '',
  "DTPIE"          DATE TEXT  NOT NULL DEFAULT '',
  "INPIE"          TEXT       NOT NULL DEFAULT '',  -- label as imported
  "LIBPI"          TEXT       NOT NULL DEFAULT '',  -- label as the ledger shows it
  "NSAIS"          TEXT       NOT NULL DEFAULT '',
  "CORIG"          TEXT       NOT NULL DEFAULT '',  -- origin, '*COMPTA*' for imported pieces
  "MONNAIE_IDENT"  TEXT       NOT NULL DEFAULT '',
  "COURS"          RATE REAL  NOT NULL DEFAULT 0,
  "IMPUT"          TEXT       NOT NULL DEFAULT '',  -- "O": validated for good
  "DTCRE"          DATE TEXT  NOT NULL DEFAULT '',
  "DTVAL"          DATE TEXT  NOT NULL DEFAULT '',  -- day it was validated, '' before
  "NVALI"          INTEGER    NOT NULL DEFAULT 0,   -- order of validation in the dossier, 0 before
  PRIMARY KEY ("NPIES")
);
-- A journal's pieces by their own number: whether a number is already used there.
CREATE INDEX "PIECE_NUMJL" ON "PIECE" ("NUMJL", "NPIEC");
-- The pieces in the order they were validated (the FEC's EcritureNum), and those
-- still open to change by their day (what a validation takes).
CREATE INDEX "PIECE_NVALI" ON "PIECE" ("NVALI", "NPIES");
CREATE INDEX "PIECE_IMPUT" ON "PIECE" ("IMPUT", "DTOPE");
-- The pieces of a period, as a VAT return reads them.
CREATE INDEX "PIECE_DTOPE" ON "PIECE" ("DTOPE", "NPIES");

-- An operation's POSTED state is kept by triggers, one spelling per engine: sqlite.sql
-- and postgresql.sql.

-- Movements. MTDEB/MTCRE are in the keeping currency, MTDEBS/MTCRES in the piece's.
CREATE TABLE "MOUVE" (
  "UNIQ"           INTEGER    NOT NULL DEFAULT 0,
  "NPIES"          TEXT       NOT NULL DEFAULT '',
  "NLIGS"          TEXT       NOT NULL DEFAULT '',  -- NPIES (11 characters) then the line
  "NUMCP"          TEXT       NOT NULL DEFAULT '',
  "NUMJL"          TEXT       NOT NULL DEFAULT '',
  "JLNOR"          TEXT       NOT NULL DEFAULT '',  -- journal of origin of a carried-forward movement
  "DTOPE"          DATE TEXT  NOT NULL DEFAULT '',
  "LIBEC"          TEXT       NOT NULL DEFAULT '',
  "COTVA"          TEXT       NOT NULL DEFAULT '',
  "CPOST"          TEXT       NOT NULL DEFAULT '',
  "CCRIT"          TEXT       NOT NULL DEFAULT '',
  "MONNAIE_IDENT"  TEXT       NOT NULL DEFAULT '',
  "MTDEBS"         MONEY TEXT NOT NULL DEFAULT '0',
  "MTCRES"         MONEY TEXT NOT NULL DEFAULT '0',
  "MTDEB"          MONEY TEXT NOT NULL DEFAULT '0',
  "MTCRE"          MONEY TEXT NOT NULL DEFAULT '0',
  "RELET"          TEXT       NOT NULL DEFAULT '',  -- lettering code, '' when not lettered
  "DTLET"          DATE TEXT  NOT NULL DEFAULT '',  -- day the lettering was made, '' when not lettered
  "RRAPB"          TEXT       NOT NULL DEFAULT '',  -- bank reconciliation mark, '' when not pointed
  "INDX2"          TEXT       NOT NULL DEFAULT '',  -- NUMCP || '|' || date: an account's movements
  PRIMARY KEY ("UNIQ")
);
CREATE INDEX "MOUVE_INDX2" ON "MOUVE" ("INDX2");
CREATE INDEX "MOUVE_NLIGS" ON "MOUVE" ("NLIGS");
-- A piece's movements, and one account's movements in a piece (the entry screen leaves
-- its own piece out of an account's balance).
CREATE INDEX "MOUVE_NPIES" ON "MOUVE" ("NPIES", "NUMCP");
-- The movements of one lettering group, read by each settlement to tell whether the
-- group is settled and to join two groups into one.
CREATE INDEX "MOUVE_RELET" ON "MOUVE" ("RELET");

-- The sums of each account's movements by month (PERIOD: the first seven characters of
-- their DTOPE, "2024-03"), amounts as in MOUVE: an account's balance reads its months
-- here and only the days of the months its range cuts from MOUVE. The ledger keeps them
-- in the unit that writes or removes the movements.
CREATE TABLE "ACCOUNT_TOTALS" (
  "NUMCP"          TEXT       NOT NULL DEFAULT '',
  "PERIOD"         TEXT       NOT NULL DEFAULT '',
  "MTDEB"          MONEY TEXT NOT NULL DEFAULT '0',
  "MTCRE"          MONEY TEXT NOT NULL DEFAULT '0',
  PRIMARY KEY ("NUMCP", "PERIOD")
);
-- The same by day (DAY: the movements' DTOPE), a row only for a day with movements of
-- some amount: a balance to a day inside a month reads that month's days here.
CREATE TABLE "ACCOUNT_DAY_TOTALS" (
  "NUMCP"          TEXT       NOT NULL DEFAULT '',
  "DAY"            TEXT       NOT NULL DEFAULT '',
  "MTDEB"          MONEY TEXT NOT NULL DEFAULT '0',
  "MTCRE"          MONEY TEXT NOT NULL DEFAULT '0',
  PRIMARY KEY ("NUMCP", "DAY")
);

-- What the bank statements have pointed of each account's movements (MOUVE.RRAPB set),
-- summed by day as the day totals are: what is not yet on a statement is the account's
-- totals less these, never a read of every movement of the account.
CREATE TABLE "POINTED_DAY_TOTALS" (
  "NUMCP"          TEXT       NOT NULL DEFAULT '',
  "DAY"            TEXT       NOT NULL DEFAULT '',
  "MTDEB"          MONEY TEXT NOT NULL DEFAULT '0',
  "MTCRE"          MONEY TEXT NOT NULL DEFAULT '0',
  PRIMARY KEY ("NUMCP", "DAY")
);

-- Analytic rows of the movements, amounts in the piece's currency.
CREATE TABLE "VTSEC" (
  "UNIQ"           INTEGER    NOT NULL DEFAULT 0,
  "MOUVE_UNIQ"     INTEGER    NOT NULL DEFAULT 0,
  "CSECT"          TEXT       NOT NULL DEFAULT '',
  "MTADE"          MONEY TEXT NOT NULL DEFAULT '0',
  "MTACR"          MONEY TEXT NOT NULL DEFAULT '0'
);
CREATE INDEX "VTSEC_MOUVE_UNIQ" ON "VTSEC" ("MOUVE_UNIQ");
-- The row counter reads the largest UNIQ at each draw.
CREATE INDEX "VTSEC_UNIQ" ON "VTSEC" ("UNIQ");

-- Due dates. MTECH is in the keeping currency, MTECHS in the piece's.
CREATE TABLE "ECHEA" (
  "NUSYS"          INTEGER    NOT NULL DEFAULT 0,
  "UNIQ"           INTEGER    NOT NULL DEFAULT 0,   -- movement carrying the due date
  "NPIES"          TEXT       NOT NULL DEFAULT '',
  "INDX1"          TEXT       NOT NULL DEFAULT '',  -- UNIQ as text
  "UNIQR"          INTEGER    NOT NULL DEFAULT 0,   -- settling movement, 0 while open
  "DTECH"          DATE TEXT  NOT NULL DEFAULT '',
  "CTYPR"          TEXT       NOT NULL DEFAULT '',
  "NJLTR"          TEXT       NOT NULL DEFAULT '',  -- settlement journal
  "CTYEC"          TEXT       NOT NULL DEFAULT '',
  "BPECH"          TEXT       NOT NULL DEFAULT '',  -- payment method
  "MTECH"          MONEY TEXT NOT NULL DEFAULT '0',
  "MTECHS"         MONEY TEXT NOT NULL DEFAULT '0',
  "ECART"          MONEY TEXT NOT NULL DEFAULT '0', -- conversion difference
  -- Settlement state, kept up to date by the settlement of bank and cash pieces.
  "MTPAY"          MONEY TEXT NOT NULL DEFAULT '0', -- paid, keeping currency
  "MTPAYS"         MONEY TEXT NOT NULL DEFAULT '0', -- paid, piece currency
  "MTRES"          MONEY TEXT NOT NULL DEFAULT '0', -- still due, keeping currency
  "MTRESS"         MONEY TEXT NOT NULL DEFAULT '0', -- still due, piece currency
  "RELET"          TEXT       NOT NULL DEFAULT '',  -- lettering group of its settlement, '' while open
  "SIECH"          TEXT       NOT NULL DEFAULT '',
  "NUREL"          TEXT       NOT NULL DEFAULT '',
  "DERNL"          TEXT       NOT NULL DEFAULT '',
  "OBECH"          TEXT       NOT NULL DEFAULT '',
  PRIMARY KEY ("NUSYS")
);
CREATE INDEX "ECHEA_INDX1" ON "ECHEA" ("INDX1");
CREATE INDEX "ECHEA_UNIQ" ON "ECHEA" ("UNIQ");
CREATE INDEX "ECHEA_NPIES" ON "ECHEA" ("NPIES");
-- The due dates of one lettering group, read by each settlement as the movements are.
CREATE INDEX "ECHEA_RELET" ON "ECHEA" ("RELET");
-- The due dates a movement settled (a VAT return counts what the period's receipts paid).
CREATE INDEX "ECHEA_UNIQR" ON "ECHEA" ("UNIQR");

------------------------------------------------------------------------------------------
-- Transfer tables towards the piece import component: rows tagged with their import
-- instance NINST, in the order they were written.
------------------------------------------------------------------------------------------

CREATE TABLE "PIECE_IMM" (
  "NINST"          TEXT       NOT NULL DEFAULT '',
  "NUMJL"          TEXT       NOT NULL DEFAULT '',
  "DTOPE"          DATE TEXT  NOT NULL DEFAULT '',
  "NSAIS"          TEXT       NOT NULL DEFAULT '',
  "NPIEC"          TEXT       NOT NULL DEFAULT '',
  "INPIE"          TEXT       NOT NULL DEFAULT '',
  "MONNAIE_IDENT"  TEXT       NOT NULL DEFAULT '',
  "COURS"          RATE REAL  NOT NULL DEFAULT 0,
  "CORIG"          TEXT       NOT NULL DEFAULT ''
);

CREATE TABLE "MOUVE_IMM" (
  "NINST"          TEXT       NOT NULL DEFAULT '',
  "NUMCP"          TEXT       NOT NULL DEFAULT '',
  "LIBEC"          TEXT       NOT NULL DEFAULT '',
  "MTCRE"          MONEY TEXT NOT NULL DEFAULT '0',
  "MTDEB"          MONEY TEXT NOT NULL DEFAULT '0',
  "COTVA"          TEXT       NOT NULL DEFAULT '',
  "CPOST"          TEXT       NOT NULL DEFAULT '',
  "CCRIT"          TEXT       NOT NULL DEFAULT ''
);

CREATE TABLE "ECHEA_IMM" (
  "NINST"          TEXT       NOT NULL DEFAULT '',
  "DTECH"          DATE TEXT  NOT NULL DEFAULT '',
  "CTYPR"          TEXT       NOT NULL DEFAULT '',
  "NJLTR"          TEXT       NOT NULL DEFAULT '',
  "CTYEC"          TEXT       NOT NULL DEFAULT '',
  "MTECH"          MONEY TEXT NOT NULL DEFAULT '0',
  "BPECH"          TEXT       NOT NULL DEFAULT ''
);

CREATE TABLE "VTSEC_IMM" (
  "NINST"          TEXT       NOT NULL DEFAULT '',
  "CSECT"          TEXT       NOT NULL DEFAULT '',
  "MTADE"          MONEY TEXT NOT NULL DEFAULT '0',
  "MTACR"          MONEY TEXT NOT NULL DEFAULT '0'
);

-- Rounding and exchange differences gathered by the settlement of bank and cash pieces.
CREATE TABLE "EAEUR" (
  "NINST"          TEXT       NOT NULL DEFAULT '',
  "NUMJL"          TEXT       NOT NULL DEFAULT '',
  "NPIEC"          TEXT       NOT NULL DEFAULT '',
  "NPICPTA"        TEXT       NOT NULL DEFAULT '',  -- ledger piece settled
  "NIPIE"          INTEGER    NOT NULL DEFAULT 0,
  "NUMCP"          TEXT       NOT NULL DEFAULT '',
  "LIBECR"         TEXT       NOT NULL DEFAULT '',
  "MONTANT"        MONEY TEXT NOT NULL DEFAULT '0',
  "SENS"           TEXT       NOT NULL DEFAULT '',  -- "D" or "C"
  "NUMENG"         INTEGER    NOT NULL DEFAULT 0
);

------------------------------------------------------------------------------------------
-- Tables of the accounting application's own services.
------------------------------------------------------------------------------------------

-- Piece counters of the journals. CLE is "N", "N+1" or a year-month 'YYYYMM' for a
-- journal whose numbering restarts every month; NUMERO is the last number given.
CREATE TABLE "NUMPI" (
  "NUMJL"          TEXT       NOT NULL DEFAULT '',
  "CLE"            TEXT       NOT NULL DEFAULT '',
  "NUMERO"         INTEGER    NOT NULL DEFAULT 0,
  PRIMARY KEY ("NUMJL", "CLE")
);

-- Numbers drawn from a counter for an operation not saved yet, and the process that
-- holds each ("host:pid:start"): given back or cancelled when the operation is not
-- saved, by the next draw when that process is gone.
CREATE TABLE "NUMPI_HELD" (
  "NUMJL"          TEXT       NOT NULL DEFAULT '',
  "CLE"            TEXT       NOT NULL DEFAULT '',
  "NUMERO"         INTEGER    NOT NULL DEFAULT 0,
  "NPIEC"          TEXT       NOT NULL DEFAULT '',
  "DTOPE"          DATE TEXT  NOT NULL DEFAULT '',
  "PROCESS"        TEXT       NOT NULL DEFAULT '',
  "USERNAME"       TEXT       NOT NULL DEFAULT '',
  PRIMARY KEY ("NUMJL", "CLE", "NUMERO")
);

-- The register of the numbers cancelled: drawn for an operation that was not saved,
-- when another number had been drawn since. NPIEC is the piece number as it was
-- shown, DTOPE the day of the operation it was drawn for.
CREATE TABLE "NUMPI_CANCELLED" (
  "NUMJL"          TEXT       NOT NULL DEFAULT '',
  "CLE"            TEXT       NOT NULL DEFAULT '',
  "NUMERO"         INTEGER    NOT NULL DEFAULT 0,
  "NPIEC"          TEXT       NOT NULL DEFAULT '',
  "DTOPE"          DATE TEXT  NOT NULL DEFAULT '',
  "CANCELLED_ON"   DATE TEXT  NOT NULL DEFAULT '',
  "CANCELLED_AT"   TEXT       NOT NULL DEFAULT '',
  "USERNAME"       TEXT       NOT NULL DEFAULT '',
  "REASON"         TEXT       NOT NULL DEFAULT ''
);
CREATE INDEX "NUMPI_CANCELLED_NUMJL" ON "NUMPI_CANCELLED" ("NUMJL", "DTOPE", "NUMERO");

-- VAT rate history: the rate of a code holds from DTDEB until the next row's DTDEB.
CREATE TABLE "HISTVA" (
  "COTVA"          TEXT       NOT NULL DEFAULT '',
  "DTDEB"          DATE TEXT  NOT NULL DEFAULT '',
  "TXTVA"          RATE REAL  NOT NULL DEFAULT 0,
  PRIMARY KEY ("COTVA", "DTDEB")
);

-- Currencies. ZONE_EURO "O" for a currency tied to the euro; COURS_FIXE is its fixed
-- parity (units per euro), 0 for a floating currency.
CREATE TABLE "MONNAIE" (
  "IDENT"          TEXT       NOT NULL DEFAULT '',
  "LIBELLE"        TEXT       NOT NULL DEFAULT '',
  "DECIMALES"      INTEGER    NOT NULL DEFAULT 0,
  "ZONE_EURO"      TEXT       NOT NULL DEFAULT '',
  "COURS_FIXE"     RATE REAL  NOT NULL DEFAULT 0,
  PRIMARY KEY ("IDENT")
);

-- Exchange rates of the floating currencies, units of the currency per euro, holding
-- from DTCOURS until the next row's DTCOURS.
CREATE TABLE "MONNAIE_COURS" (
  "IDENT"          TEXT       NOT NULL DEFAULT '',
  "DTCOURS"        DATE TEXT  NOT NULL DEFAULT '',
  "COURS"          RATE REAL  NOT NULL DEFAULT 0,
  PRIMARY KEY ("IDENT", "DTCOURS")
);

-- Document-number counters: DERNIER is the last number given for NOM.
CREATE TABLE "NDOC" (
  "NOM"            TEXT       NOT NULL DEFAULT '',
  "DERNIER"        INTEGER    NOT NULL DEFAULT 0,
  PRIMARY KEY ("NOM")
);

-- Label tables: LIBE1 overrides LIBEL code by code.
CREATE TABLE "LIBE1" (
  "CODE"           TEXT       NOT NULL DEFAULT '',
  "TEXTE"          TEXT       NOT NULL DEFAULT '',
  PRIMARY KEY ("CODE")
);

CREATE TABLE "LIBEL" (
  "CODE"           TEXT       NOT NULL DEFAULT '',
  "TEXTE"          TEXT       NOT NULL DEFAULT '',
  PRIMARY KEY ("CODE")
);

-- Analytic posts.
CREATE TABLE "POANA" (
  "IDENT"          TEXT       NOT NULL DEFAULT '',
  "LPOST"          TEXT       NOT NULL DEFAULT '',
  PRIMARY KEY ("IDENT")
);

-- Distribution keys; their sections and shares are in VENSE.
CREATE TABLE "CRITA" (
  "IDENT"          TEXT       NOT NULL DEFAULT '',
  "LCRIT"          TEXT       NOT NULL DEFAULT '',
  PRIMARY KEY ("IDENT")
);

-- Analytic sections. SCLOT "O" closed; CLOAN "O" lets entries through whatever the
-- closing state and the dates.
CREATE TABLE "SECAN" (
  "CSECT"          TEXT       NOT NULL DEFAULT '',
  "LSECT"          TEXT       NOT NULL DEFAULT '',
  "SCLOT"          TEXT       NOT NULL DEFAULT '',
  "CLOAN"          TEXT       NOT NULL DEFAULT '',
  "DTOUV"          DATE TEXT  NOT NULL DEFAULT '',
  "DTCLO"          DATE TEXT  NOT NULL DEFAULT '',
  PRIMARY KEY ("CSECT")
);

-- Records read by the reading procedures of the accounting modules: each holds the
-- record last read, with the columns of the table it was read from.
CREATE TABLE "I_MONNAIE" (
  "IDENT"          TEXT       NOT NULL DEFAULT '',
  "LIBELLE"        TEXT       NOT NULL DEFAULT '',
  "DECIMALES"      INTEGER    NOT NULL DEFAULT 0,
  "ZONE_EURO"      TEXT       NOT NULL DEFAULT '',
  "COURS_FIXE"     RATE REAL  NOT NULL DEFAULT 0
);

CREATE TABLE "I_CPCOMPT" (
  "NUMCP"          TEXT       NOT NULL DEFAULT '',
  "LIBCP"          TEXT       NOT NULL DEFAULT '',
  "NATUC"          TEXT       NOT NULL DEFAULT '',
  "CCTRA"          TEXT       NOT NULL DEFAULT '',
  "COTVA"          TEXT       NOT NULL DEFAULT '',
  "CPOST"          TEXT       NOT NULL DEFAULT '',
  "CCRIT"          TEXT       NOT NULL DEFAULT '',
  "CSECT"          TEXT       NOT NULL DEFAULT '',
  "SAANA"          TEXT       NOT NULL DEFAULT '',
  "TPTVA"          TEXT       NOT NULL DEFAULT '',
  "CTYPR"          TEXT       NOT NULL DEFAULT '',
  "JLTRT"          TEXT       NOT NULL DEFAULT '',
  "CTYEC"          TEXT       NOT NULL DEFAULT '',
  "RGPAY"          TEXT       NOT NULL DEFAULT '',
  "ADRE1"          TEXT       NOT NULL DEFAULT '',
  "ADRE2"          TEXT       NOT NULL DEFAULT '',
  "CPOCP"          TEXT       NOT NULL DEFAULT '',
  "VILCP"          TEXT       NOT NULL DEFAULT ''
);

CREATE TABLE "I_CPSECAN" (
  "CSECT"          TEXT       NOT NULL DEFAULT '',
  "LSECT"          TEXT       NOT NULL DEFAULT '',
  "SCLOT"          TEXT       NOT NULL DEFAULT '',
  "CLOAN"          TEXT       NOT NULL DEFAULT '',
  "DTOUV"          DATE TEXT  NOT NULL DEFAULT '',
  "DTCLO"          DATE TEXT  NOT NULL DEFAULT ''
);

CREATE TABLE "I_CPPOANA" (
  "IDENT"          TEXT       NOT NULL DEFAULT '',
  "LPOST"          TEXT       NOT NULL DEFAULT ''
);

CREATE TABLE "I_CPCRITA" (
  "IDENT"          TEXT       NOT NULL DEFAULT '',
  "LCRIT"          TEXT       NOT NULL DEFAULT ''
);

-- Error texts of a piece import, in the order the import component reports them.
CREATE TABLE "IMPORT_ERREUR" (
  "NINST"          TEXT       NOT NULL DEFAULT '',
  "ORDRE"          INTEGER    NOT NULL DEFAULT 0,
  "CODE"           INTEGER    NOT NULL DEFAULT 0,
  "TEXTE"          TEXT       NOT NULL DEFAULT '',
  PRIMARY KEY ("NINST", "ORDRE")
);

-- Import instances of the piece import component.
CREATE TABLE "IMPORT_INSTANCE" (
  "NINST"          TEXT       NOT NULL DEFAULT '',
  "ETAT"           TEXT       NOT NULL DEFAULT '',
  "DTCRE"          DATE TEXT  NOT NULL DEFAULT '',
  PRIMARY KEY ("NINST")
);

-- Pieces reserved for deletion, and by whom.
CREATE TABLE "PIECE_RESERVEE" (
  "NPIES"          TEXT       NOT NULL DEFAULT '',
  "PROPRIETAIRE"   TEXT       NOT NULL DEFAULT '',
  "DTRES"          TEXT       NOT NULL DEFAULT '',
  PRIMARY KEY ("NPIES")
);

-- The people who may open the dossier through the server, and what each may do:
-- "administrateur" (users, options, imports), "saisie" (enter, modify, remove
-- operations), "consultation" (read and print only). The password is kept only as
-- its Argon2id hash.
CREATE TABLE "USERS" (
  "NAME"           TEXT       NOT NULL DEFAULT '',
  "ROLE"           TEXT       NOT NULL DEFAULT '',
  "PASSWORD_HASH"  TEXT       NOT NULL DEFAULT '',
  "DISABLED"       INTEGER    NOT NULL DEFAULT 0,
  "CREATED_AT"     TEXT       NOT NULL DEFAULT '',
  "CHANGED_AT"     TEXT       NOT NULL DEFAULT '',
  PRIMARY KEY ("NAME")
);

-- The audit trail: what was done to the books, by whom and when, one row an event,
-- numbered from 1 without gaps. Each row's HASH is the SHA-256 of the previous row's
-- HASH and of its own fields, so that a row changed, removed or inserted in the
-- middle breaks the chain. BEFORE and AFTER hold what changed, as JSON objects.
CREATE TABLE "AUDIT" (
  "SEQ"            INTEGER    NOT NULL,
  "AT"             TEXT       NOT NULL DEFAULT '',
  "USERNAME"       TEXT       NOT NULL DEFAULT '',
  "ACTION"         TEXT       NOT NULL DEFAULT '',
  "KIND"           TEXT       NOT NULL DEFAULT '',
  "IDENT"          TEXT       NOT NULL DEFAULT '',
  "NPIEC"          TEXT       NOT NULL DEFAULT '',
  "BEFORE"         TEXT       NOT NULL DEFAULT '',
  "AFTER"          TEXT       NOT NULL DEFAULT '',
  "PREV_HASH"      TEXT       NOT NULL DEFAULT '',
  "HASH"           TEXT       NOT NULL DEFAULT '',
  PRIMARY KEY ("SEQ")
);

-- The program only ever appends to the trail: each engine's own share of the dictionary
-- refuses any change or removal (sqlite.sql, postgresql.sql).

-- The supplier e-invoices received to review, each file as received. STATUS is ''
-- while it waits, 'E' once entered (OPERATION the MIRVAE.IDENT), 'R' set aside (REASON
-- why); DONE_BY and DONE_AT say who did either and when.
CREATE TABLE "RECEIVED_INVOICE" (
  "IDENT"          INTEGER    NOT NULL,
  "FILE_NAME"      TEXT       NOT NULL DEFAULT '',
  "CONTENT"        BLOB       NOT NULL DEFAULT '',
  "RECEIVED_AT"    TEXT       NOT NULL DEFAULT '',
  "RECEIVED_BY"    TEXT       NOT NULL DEFAULT '',
  "STATUS"         TEXT       NOT NULL DEFAULT '',
  "OPERATION"      TEXT       NOT NULL DEFAULT '',
  "DONE_BY"        TEXT       NOT NULL DEFAULT '',
  "DONE_AT"        TEXT       NOT NULL DEFAULT '',
  "REASON"         TEXT       NOT NULL DEFAULT '',
  PRIMARY KEY ("IDENT")
);

-- Validations: each run that made the pieces up to UNTIL definitive, in order (NUMBER),
-- with who ran it, when, and how many pieces it took. A validation never goes back
-- before the last one's UNTIL.
CREATE TABLE "VALIDATION" (
  "NUMBER"         INTEGER    NOT NULL,
  "UNTIL"          DATE TEXT  NOT NULL DEFAULT '',
  "DONE_AT"        TEXT       NOT NULL DEFAULT '',
  "USERNAME"       TEXT       NOT NULL DEFAULT '',
  "PIECES"         INTEGER    NOT NULL DEFAULT 0,
  PRIMARY KEY ("NUMBER")
);

-- VAT returns filed: one row a period (a month or a quarter), never two that overlap.
-- The amounts are those of the return as filed; NPIES the piece that settled the VAT
-- accounts, '' when none was entered.
CREATE TABLE "VAT_RETURN" (
  "PERIOD_START"   DATE TEXT  NOT NULL DEFAULT '',
  "PERIOD_END"     DATE TEXT  NOT NULL DEFAULT '',
  "FILED_AT"       TEXT       NOT NULL DEFAULT '',
  "USERNAME"       TEXT       NOT NULL DEFAULT '',
  "COLLECTED"      MONEY TEXT NOT NULL DEFAULT '0',  -- VAT collected
  "DEDUCTIBLE"     MONEY TEXT NOT NULL DEFAULT '0',  -- VAT deductible
  "PAYABLE"        MONEY TEXT NOT NULL DEFAULT '0',  -- VAT to pay, 0 with a credit
  "CREDIT"         MONEY TEXT NOT NULL DEFAULT '0',  -- credit carried forward
  "NPIES"          TEXT       NOT NULL DEFAULT '',
  PRIMARY KEY ("PERIOD_START")
);

-- The pieces each filed return counted (PERIOD_START its return): a piece entered into
-- a filed period after the filing is in none, and goes to the next return filed.
CREATE TABLE "VAT_RETURN_PIECE" (
  "NPIES"          TEXT       NOT NULL DEFAULT '',
  "PERIOD_START"   DATE TEXT  NOT NULL DEFAULT '',
  PRIMARY KEY ("NPIES")
);

-- The movements of a piece a filed return counted, kept when the ledger removed the
-- piece: what the returns read of them (the piece's day and whether it had due dates,
-- each movement's account, VAT code and amounts in keeping currency, in its order).
-- PERIOD_START is the return that declared the piece, REMOVAL_START the one that
-- declared its removal, '' until one is filed: until then the removal counts, negative,
-- in the next return filed.
CREATE TABLE "VAT_REMOVED_MOVE" (
  "NPIES"          TEXT       NOT NULL DEFAULT '',
  "NLIGS"          TEXT       NOT NULL DEFAULT '',
  "DTOPE"          DATE TEXT  NOT NULL DEFAULT '',
  "DUE_DATES"      INTEGER    NOT NULL DEFAULT 0,
  "NUMCP"          TEXT       NOT NULL DEFAULT '',
  "COTVA"          TEXT       NOT NULL DEFAULT '',
  "MTDEB"          MONEY TEXT NOT NULL DEFAULT '0',
  "MTCRE"          MONEY TEXT NOT NULL DEFAULT '0',
  "PERIOD_START"   DATE TEXT  NOT NULL DEFAULT '',
  "REMOVAL_START"  DATE TEXT  NOT NULL DEFAULT '',
  PRIMARY KEY ("NPIES", "NLIGS")
);
CREATE INDEX "VAT_REMOVED_MOVE_DTOPE" ON "VAT_REMOVED_MOVE" ("DTOPE", "NPIES");

-- The exercises closed, in order: their dates, the result (classes 7 less classes 6,
-- keeping currency), who closed it and when, and the piece of the next one's opening
-- entries. The current exercise is PARAM's.
CREATE TABLE "EXERCISE" (
  "PDDEX"          DATE TEXT  NOT NULL DEFAULT '',
  "PDFEX"          DATE TEXT  NOT NULL DEFAULT '',
  "RESULT"         MONEY TEXT NOT NULL DEFAULT '0',
  "CLOSED_AT"      TEXT       NOT NULL DEFAULT '',
  "USERNAME"       TEXT       NOT NULL DEFAULT '',
  "OPENING_NPIES"  TEXT       NOT NULL DEFAULT '',
  PRIMARY KEY ("PDDEX")
);

-- Bank statements brought in from the bank's files, their lines, each waiting until
-- it is entered as a bank or cash operation (STATUS 'E', OPERATION its IDENT), and the
-- rules a person keeps to enter a line whose label says what it is.
CREATE TABLE "BANK_STATEMENT" (
  "IDENT"            INTEGER    NOT NULL,
  "NUMCP"            TEXT       NOT NULL DEFAULT '',  -- the bank (or cash) account
  "BANK_ACCOUNT"     TEXT       NOT NULL DEFAULT '',  -- the bank's identifier of it: IBAN, or bank, branch, number
  "FORMAT"           TEXT       NOT NULL DEFAULT '',  -- "CFONB", "CAMT" or "OFX"
  "FILE_NAME"        TEXT       NOT NULL DEFAULT '',
  "REFERENCE"        TEXT       NOT NULL DEFAULT '',  -- the statement's own number or identifier
  "CURRENCY"         TEXT       NOT NULL DEFAULT '',
  "OPENING_DATE"     DATE TEXT  NOT NULL DEFAULT '',
  "OPENING_BALANCE"  MONEY TEXT NOT NULL DEFAULT '0', -- signed: positive in the company's favour
  "CLOSING_DATE"     DATE TEXT  NOT NULL DEFAULT '',
  "CLOSING_BALANCE"  MONEY TEXT NOT NULL DEFAULT '0',
  "IMPORTED_AT"      TEXT       NOT NULL DEFAULT '',
  "IMPORTED_BY"      TEXT       NOT NULL DEFAULT '',
  PRIMARY KEY ("IDENT")
);
CREATE INDEX "BANK_STATEMENT_NUMCP" ON "BANK_STATEMENT" ("NUMCP", "CLOSING_DATE");

CREATE TABLE "BANK_LINE" (
  "IDENT"            INTEGER    NOT NULL,
  "STATEMENT"        INTEGER    NOT NULL DEFAULT 0,   -- BANK_STATEMENT.IDENT
  "LINE"             INTEGER    NOT NULL DEFAULT 0,   -- its order in the statement, from 1
  "NUMCP"            TEXT       NOT NULL DEFAULT '',
  "DTOPE"            DATE TEXT  NOT NULL DEFAULT '',  -- booking day
  "DTVAL"            DATE TEXT  NOT NULL DEFAULT '',  -- value day
  "AMOUNT"           MONEY TEXT NOT NULL DEFAULT '0', -- signed: positive a receipt, negative a payment
  "CURRENCY"         TEXT       NOT NULL DEFAULT '',
  "ORIGINAL_AMOUNT"  MONEY TEXT NOT NULL DEFAULT '',  -- a line converted from another currency: the amount in
  "ORIGINAL_CURRENCY" TEXT      NOT NULL DEFAULT '',  -- that currency, signed as AMOUNT, and which; '' none
  "LABEL"            TEXT       NOT NULL DEFAULT '',
  "REFERENCE"        TEXT       NOT NULL DEFAULT '',
  "COUNTERPARTY"     TEXT       NOT NULL DEFAULT '',
  "IBAN"             TEXT       NOT NULL DEFAULT '',  -- the counterparty's account, when given
  "STATUS"           TEXT       NOT NULL DEFAULT '',  -- '' waiting, 'E' entered
  "OPERATION"        TEXT       NOT NULL DEFAULT '',  -- MIRVAE.IDENT of the operation it became
  "DONE_BY"          TEXT       NOT NULL DEFAULT '',
  "DONE_AT"          TEXT       NOT NULL DEFAULT '',
  PRIMARY KEY ("IDENT")
);
CREATE INDEX "BANK_LINE_STATEMENT" ON "BANK_LINE" ("STATEMENT", "LINE");
CREATE INDEX "BANK_LINE_OPEN" ON "BANK_LINE" ("NUMCP", "STATUS", "DTOPE");
CREATE INDEX "BANK_LINE_SAME" ON "BANK_LINE" ("NUMCP", "DTOPE", "AMOUNT", "REFERENCE");

CREATE TABLE "BANK_RULE" (
  "IDENT"            INTEGER    NOT NULL,
  "NUMCP"            TEXT       NOT NULL DEFAULT '',  -- the bank account it holds for, '' every one
  "PATTERN"          TEXT       NOT NULL DEFAULT '',  -- what the line's label contains, case ignored
  "ACCOUNT"          TEXT       NOT NULL DEFAULT '',  -- the counterpart account
  "LIBEC"            TEXT       NOT NULL DEFAULT '',  -- the label given to the line entered, '' the bank's
  "CREATED_BY"       TEXT       NOT NULL DEFAULT '',
  "CREATED_AT"       TEXT       NOT NULL DEFAULT '',
  PRIMARY KEY ("IDENT")
);

-- What the server processes on the dossier share of who is at the pages, so that the
-- limits hold whichever process a request reaches (app/web/signin.h, sessions.h):
-- the failed passwords by key ("nom:NAME", "adresse:ADDRESS") with the time of the
-- last; the sign-ins open, each by the SHA-256 of its cookie (the cookie itself is
-- never kept); the screen sessions open, each held by one process (PROCESS, as the
-- numbers held name it; SERVER the name it gives its cookie), EXPIRED once closed for
-- being left idle, so that its tab is told why. Times are milliseconds since 1970 (UTC).
CREATE TABLE "SIGNIN_FAILURE" (
  "KEY"            TEXT       NOT NULL DEFAULT '',
  "FAILURES"       INTEGER    NOT NULL DEFAULT 0,
  "LAST_AT"        INTEGER    NOT NULL DEFAULT 0,
  PRIMARY KEY ("KEY")
);
CREATE TABLE "SIGNIN" (
  "TOKEN_HASH"     TEXT       NOT NULL DEFAULT '',
  "USERNAME"       TEXT       NOT NULL DEFAULT '',
  "ADDRESS"        TEXT       NOT NULL DEFAULT '',
  "LAST_USE"       INTEGER    NOT NULL DEFAULT 0,
  PRIMARY KEY ("TOKEN_HASH")
);
CREATE INDEX "SIGNIN_ADDRESS" ON "SIGNIN" ("ADDRESS");
CREATE TABLE "SCREEN_SESSION" (
  "ID"             TEXT       NOT NULL DEFAULT '',
  "USERNAME"       TEXT       NOT NULL DEFAULT '',
  "PROCESS"        TEXT       NOT NULL DEFAULT '',
  "SERVER"         TEXT       NOT NULL DEFAULT '',
  "LAST_USE"       INTEGER    NOT NULL DEFAULT 0,
  "EXPIRED"        INTEGER    NOT NULL DEFAULT 0,
  PRIMARY KEY ("ID")
);
CREATE INDEX "SCREEN_SESSION_USERNAME" ON "SCREEN_SESSION" ("USERNAME", "EXPIRED");

-- Facts about the dossier file itself.
CREATE TABLE "DOSSIER_INFO" (
  "CLE"            TEXT       NOT NULL DEFAULT '',
  "VALEUR"         TEXT       NOT NULL DEFAULT '',
  PRIMARY KEY ("CLE")
);

-- The dossier's own identifier ('dossier_id': a sign-in is good for one dossier only) is
-- drawn when it is made.
INSERT INTO "DOSSIER_INFO" ("CLE", "VALEUR") VALUES ('schema_version', '16');
