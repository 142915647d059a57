-- The ERP's six schemas. Package routines of the ERP live in their owner
-- schema as <package>__<routine> (see docs/ARCHITECTURE.md, "Server routines").
CREATE SCHEMA IF NOT EXISTS zelta;
CREATE SCHEMA IF NOT EXISTS zelta_pcp;
CREATE SCHEMA IF NOT EXISTS zelta_ven;
CREATE SCHEMA IF NOT EXISTS zelta_fis;
CREATE SCHEMA IF NOT EXISTS zelta_mat;
CREATE SCHEMA IF NOT EXISTS zelta_pec;

-- The server's clock as the station reads it: wall-clock time of the
-- session's zone, cut (not rounded) to the second.
CREATE FUNCTION zelta.sysdate() RETURNS timestamp(0)
LANGUAGE sql STABLE AS $$ SELECT date_trunc('second', localtimestamp)::timestamp(0) $$;
