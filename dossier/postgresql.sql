-- The server's own share of a dossier's making, run after dictionary.sql in the dossier's
-- schema: the triggers of sqlite.sql in the server's words. An operation's POSTED state
-- is worked out before its row is written, from its piece and the exercise's start; a
-- change to the piece or to the exercise marks the operations concerned with '', which
-- makes them work it out again. Names inside a function's body are left unquoted: the
-- server folds them to its own spelling of the dictionary's names; each function finds
-- the tables in the dossier's schema, whatever the search path of whoever writes.

CREATE FUNCTION mirvae_posted() RETURNS trigger LANGUAGE plpgsql SET search_path FROM CURRENT AS $$
BEGIN
  IF TG_OP = 'INSERT' OR NEW.POSTED NOT IN ('O', 'N') OR NEW.NPIES IS DISTINCT FROM OLD.NPIES
      OR NEW.DTOPE IS DISTINCT FROM OLD.DTOPE THEN
    NEW.POSTED := CASE WHEN coalesce(
        (SELECT IMPUT = 'O' FROM PIECE WHERE PIECE.NPIES = NEW.NPIES),
        NEW.DTOPE < (SELECT PDDEX FROM PARAM WHERE PNUME = 1)) THEN 'O' ELSE 'N' END;
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER "MIRVAE_POSTED" BEFORE INSERT OR UPDATE ON "MIRVAE"
  FOR EACH ROW EXECUTE FUNCTION mirvae_posted();

CREATE FUNCTION piece_posted() RETURNS trigger LANGUAGE plpgsql SET search_path FROM CURRENT AS $$
BEGIN
  UPDATE MIRVAE SET POSTED = '' WHERE NPIES IN (
    CASE WHEN TG_OP = 'INSERT' THEN NULL ELSE OLD.NPIES END,
    CASE WHEN TG_OP = 'DELETE' THEN NULL ELSE NEW.NPIES END);
  RETURN NULL;
END $$;
CREATE TRIGGER "PIECE_POSTED_NEW" AFTER INSERT OR DELETE ON "PIECE" FOR EACH ROW EXECUTE FUNCTION piece_posted();
CREATE TRIGGER "PIECE_POSTED_CHANGED" AFTER UPDATE OF "NPIES", "IMPUT" ON "PIECE"
  FOR EACH ROW WHEN (NEW."NPIES" IS DISTINCT FROM OLD."NPIES" OR NEW."IMPUT" IS DISTINCT FROM OLD."IMPUT")
  EXECUTE FUNCTION piece_posted();

-- A new start of the exercise (a year closed or reopened) reads every operation again.
CREATE FUNCTION param_posted() RETURNS trigger LANGUAGE plpgsql SET search_path FROM CURRENT AS $$
BEGIN
  UPDATE MIRVAE SET POSTED = '';
  RETURN NULL;
END $$;
CREATE TRIGGER "PARAM_POSTED" AFTER UPDATE OF "PNUME", "PDDEX" ON "PARAM"
  FOR EACH ROW WHEN (NEW."PNUME" IS DISTINCT FROM OLD."PNUME" OR NEW."PDDEX" IS DISTINCT FROM OLD."PDDEX")
  EXECUTE FUNCTION param_posted();
CREATE TRIGGER "PARAM_POSTED_NEW" AFTER INSERT ON "PARAM" FOR EACH ROW EXECUTE FUNCTION param_posted();

-- The program only ever appends to the trail.
CREATE FUNCTION audit_unchanged() RETURNS trigger LANGUAGE plpgsql SET search_path FROM CURRENT AS $$
BEGIN
  RAISE EXCEPTION 'le journal d''audit ne se modifie pas';
END $$;
CREATE TRIGGER "AUDIT_NO_CHANGE" BEFORE UPDATE OR DELETE ON "AUDIT" FOR EACH ROW EXECUTE FUNCTION audit_unchanged();
