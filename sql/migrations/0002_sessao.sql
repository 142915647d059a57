-- Session-private tables. Each database session gets an id of its own the
-- first time it asks; the rows of these tables carry it, and the views
-- under the public names show and change only the current session's rows,
-- so many stations can share one database (superusers included, which row
-- security would not cover).
CREATE FUNCTION zelta.id_sessao() RETURNS text
LANGUAGE plpgsql STABLE AS $$
DECLARE
    v text := current_setting('zelta.sessao', true);
BEGIN
    IF v IS NULL OR v = '' THEN
        v := pg_backend_pid()::text || '-' || gen_random_uuid()::text;
        PERFORM set_config('zelta.sessao', v, false);
    END IF;
    RETURN v;
END
$$;

-- Connection parameters that the host leaves for the module (*BDE* rows).
CREATE TABLE zelta.zelta_session_base (
    sessao  text NOT NULL DEFAULT zelta.id_sessao(),
    name    varchar(200) NOT NULL,
    c_value varchar(4000),
    n_value numeric
);
CREATE INDEX zelta_session_base_sessao ON zelta.zelta_session_base (sessao);

CREATE VIEW zelta.zelta_session AS
    SELECT name, c_value, n_value
      FROM zelta.zelta_session_base
     WHERE sessao = zelta.id_sessao()
    WITH CHECK OPTION;

-- Value lists for IN clauses, one row per value under a key.
CREATE TABLE zelta.clausula_in_base (
    sessao   text NOT NULL DEFAULT zelta.id_sessao(),
    chave    numeric NOT NULL,
    numero   numeric,
    data     timestamp(0),
    caracter varchar(4000)
);
CREATE INDEX clausula_in_base_sessao ON zelta.clausula_in_base (sessao, chave);

CREATE VIEW zelta.clausula_in AS
    SELECT chave, numero, data, caracter
      FROM zelta.clausula_in_base
     WHERE sessao = zelta.id_sessao()
    WITH CHECK OPTION;

-- System-wide configuration: one row, one column per item.
CREATE TABLE zelta.config_zelta (
    nome_sistema      varchar(100),
    versao_sistema    varchar(20),
    casas_decimais_peso numeric(2),
    dias_validade_padrao numeric(5)
);
