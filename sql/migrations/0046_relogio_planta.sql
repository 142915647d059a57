-- The plant's clock. The ERP's SYSDATE is the server's clock in the
-- server's zone, read per statement. localtimestamp follows each session's
-- TimeZone (a workstation in another zone would get another production day)
-- and stands still for a whole transaction (a lot step that waited for its
-- lock would see the time before the wait). So the plant keeps its zone in
-- one row, the same for every session, and sysdate() reads the statement's
-- time in it.
CREATE TABLE zelta.relogio_planta (
    unica        boolean PRIMARY KEY DEFAULT true CHECK (unica),
    -- An IANA zone name ('America/Sao_Paulo') or an offset; refused when the
    -- server does not know it.
    fuso_horario text NOT NULL CHECK (pg_catalog.timezone(fuso_horario, timestamptz '2000-01-01') IS NOT NULL)
);
-- Until the plant sets its zone: the server's, as the migrating session
-- sees it (the cluster's setting when the session did not choose another).
INSERT INTO zelta.relogio_planta (fuso_horario) VALUES (current_setting('TimeZone'));
-- Stations read the plant's clock; the database's owner sets it.
REVOKE INSERT, UPDATE, DELETE ON zelta.relogio_planta FROM zelta_user;

-- Any instant as the plant's wall-clock time, cut (not rounded) to the
-- second. PL/pgSQL keeps its plan for the session: every statement of a
-- box calls this, and an SQL function with a subquery would be planned
-- again in each of them.
CREATE FUNCTION zelta.hora_planta(instante timestamptz) RETURNS timestamp(0)
LANGUAGE plpgsql STABLE AS $$
DECLARE
    fuso text;
BEGIN
    SELECT r.fuso_horario INTO fuso FROM zelta.relogio_planta r;
    IF fuso IS NULL THEN
        RAISE EXCEPTION 'O fuso horário da planta não está definido (zelta.relogio_planta)';
    END IF;
    RETURN date_trunc('second', instante AT TIME ZONE fuso);
END
$$;

-- SYSDATE: the statement's time on the plant's clock, whatever the
-- session's TimeZone.
CREATE OR REPLACE FUNCTION zelta.sysdate() RETURNS timestamp(0)
LANGUAGE plpgsql STABLE AS $$
BEGIN
    RETURN zelta.hora_planta(statement_timestamp());
END
$$;
