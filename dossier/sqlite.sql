-- The SQLite road's own share of a dossier's making, run after dictionary.sql: the
-- triggers that keep the KEPT columns and guard the audit trail, and what the query
-- planner is told of the browsers' indexes. The server's own share is postgresql.sql.

-- An operation is posted when its piece is validated for good (PIECE.IMPUT "O"), or
-- when its piece is gone and it lies before the exercise: closing a year takes its
-- pieces away. A change to what the state depends on marks the operations concerned
-- with '', and the trigger MIRVAE_POSTED works their state out again.
CREATE TRIGGER "MIRVAE_POSTED" AFTER UPDATE OF "NPIES", "DTOPE", "POSTED" ON "MIRVAE"
  WHEN NEW."POSTED" IS NOT OLD."POSTED" OR NEW."POSTED" NOT IN ('O', 'N') OR NEW."NPIES" IS NOT OLD."NPIES"
    OR NEW."DTOPE" IS NOT OLD."DTOPE"
  BEGIN UPDATE "MIRVAE" SET "POSTED" = CASE WHEN coalesce(
      (SELECT "IMPUT" = 'O' FROM "PIECE" WHERE "PIECE"."NPIES" = NEW."NPIES"),
      NEW."DTOPE" < (SELECT "PDDEX" FROM "PARAM" WHERE "PNUME" = 1)) THEN 'O' ELSE 'N' END
    WHERE rowid = NEW.rowid; END;
CREATE TRIGGER "MIRVAE_POSTED_NEW" AFTER INSERT ON "MIRVAE"
  BEGIN UPDATE "MIRVAE" SET "POSTED" = '' WHERE rowid = NEW.rowid; END;
CREATE TRIGGER "PIECE_POSTED_NEW" AFTER INSERT ON "PIECE"
  BEGIN UPDATE "MIRVAE" SET "POSTED" = '' WHERE "NPIES" = NEW."NPIES"; END;
CREATE TRIGGER "PIECE_POSTED_CHANGED" AFTER UPDATE OF "NPIES", "IMPUT" ON "PIECE"
  BEGIN UPDATE "MIRVAE" SET "POSTED" = '' WHERE "NPIES" IN (OLD."NPIES", NEW."NPIES"); END;
CREATE TRIGGER "PIECE_POSTED_GONE" AFTER DELETE ON "PIECE"
  BEGIN UPDATE "MIRVAE" SET "POSTED" = '' WHERE "NPIES" = OLD."NPIES"; END;
-- A new start of the exercise (a year closed or reopened) reads every operation again.
CREATE TRIGGER "PARAM_POSTED" AFTER UPDATE OF "PNUME", "PDDEX" ON "PARAM"
  WHEN NEW."PNUME" IS NOT OLD."PNUME" OR NEW."PDDEX" IS NOT OLD."PDDEX"
  BEGIN UPDATE "MIRVAE" SET "POSTED" = ''; END;
CREATE TRIGGER "PARAM_POSTED_NEW" AFTER INSERT ON "PARAM" BEGIN UPDATE "MIRVAE" SET "POSTED" = ''; END;

-- The program only ever appends to the trail.
CREATE TRIGGER "AUDIT_NO_UPDATE" BEFORE UPDATE ON "AUDIT"
  BEGIN SELECT RAISE(ABORT, 'le journal d''audit ne se modifie pas'); END;
CREATE TRIGGER "AUDIT_NO_DELETE" BEFORE DELETE ON "AUDIT"
  BEGIN SELECT RAISE(ABORT, 'le journal d''audit ne se modifie pas'); END;

-- What the query planner knows of the browsers' indexes, shaped like a company's year
-- (the rows of one value of an index's first columns, in turn): a piece number names
-- about one operation, an account a few hundred, a posting state half a kind, and the
-- operations whose date is no date are a handful. Without it every equality weighs the
-- same, and a piece number typed with a posting state could be sought by walking every
-- operation of that state. The second ANALYZE, of no table of the dossier, makes the
-- connection read them.
ANALYZE "sqlite_schema";
INSERT INTO "sqlite_stat1" ("tbl", "idx", "stat") VALUES
  ('MIRVAE', 'MIRVAE_INDX1', '1000000 166667 500 1 1'),
  ('MIRVAE', 'MIRVAE_COMPTE', '1000000 166667 200 2 1 1'),
  ('MIRVAE', 'MIRVAE_PIECE', '1000000 166667 1 1 1 1'),
  ('MIRVAE', 'MIRVAE_POSTED', '1000000 166667 83334 250 1 1'),
  ('MIRVAE', 'MIRVAE_ACCOUNT_POSTED', '1000000 166667 200 100 2 1 1'),
  ('MIRVAE', 'MIRVAE_ACCOUNT_DIRECTION', '1000000 166667 200 100 2 1 1'),
  ('MIRVAE', 'MIRVAE_ACCOUNT_DIRECTION_POSTED', '1000000 166667 200 100 50 2 1 1'),
  ('MIRVAE', 'MIRVAE_UNREADABLE_DTOPE', '10 2 1');
ANALYZE "sqlite_schema";
