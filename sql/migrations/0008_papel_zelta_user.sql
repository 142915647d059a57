-- The role that carries the ERP's rights. A module that connects by itself
-- takes it with SET ROLE; users get it by membership (GRANT zelta_user TO
-- <login>). Roles belong to the whole cluster, so another database of the
-- same cluster may have made it already.
DO $$
BEGIN
    CREATE ROLE zelta_user NOLOGIN;
EXCEPTION WHEN duplicate_object OR unique_violation THEN
    NULL;
END
$$;

GRANT USAGE ON SCHEMA zelta, zelta_pcp, zelta_ven, zelta_fis, zelta_mat, zelta_pec TO zelta_user;
GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA zelta, zelta_pcp, zelta_ven, zelta_fis, zelta_mat, zelta_pec
    TO zelta_user;
GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA zelta, zelta_pcp, zelta_ven, zelta_fis, zelta_mat, zelta_pec TO zelta_user;
-- Session-private rows are reached only through their views.
REVOKE ALL ON zelta.zelta_session_base, zelta.clausula_in_base,
              zelta_fis.inconsistencia_pendente_base, zelta_fis.inconsistencia_contabilizacao_base FROM zelta_user;

-- Objects of later files get the same rights (base tables of session-private
-- views revoke theirs).
ALTER DEFAULT PRIVILEGES IN SCHEMA zelta, zelta_pcp, zelta_ven, zelta_fis, zelta_mat, zelta_pec
    GRANT SELECT, INSERT, UPDATE, DELETE ON TABLES TO zelta_user;
ALTER DEFAULT PRIVILEGES IN SCHEMA zelta, zelta_pcp, zelta_ven, zelta_fis, zelta_mat, zelta_pec
    GRANT USAGE, SELECT ON SEQUENCES TO zelta_user;
