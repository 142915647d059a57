-- On-line accounting inconsistencies. The accounting routines record what
-- they found as pending (session-private, committed apart from the failing
-- operation); grava_inconsistencia copies them into the listing table,
-- zera_inconsistencia clears them. Both tables are private to the session,
-- so one station never lists or clears another's.
CREATE TABLE zelta_fis.inconsistencia_pendente_base (
    sessao         text NOT NULL DEFAULT zelta.id_sessao(),
    codigo_empresa numeric(6),
    data           timestamp(0),
    chave          numeric,
    especie        varchar(60),
    documento      varchar(60),
    descricao_erro varchar(4000)
);
CREATE INDEX inconsistencia_pendente_base_sessao ON zelta_fis.inconsistencia_pendente_base (sessao);

CREATE VIEW zelta_fis.inconsistencia_pendente AS
    SELECT codigo_empresa, data, chave, especie, documento, descricao_erro
      FROM zelta_fis.inconsistencia_pendente_base
     WHERE sessao = zelta.id_sessao()
    WITH CHECK OPTION;

CREATE TABLE zelta_fis.inconsistencia_contabilizacao_base (
    sessao         text NOT NULL DEFAULT zelta.id_sessao(),
    codigo_empresa numeric(6),
    data           timestamp(0),
    chave          numeric,
    especie        varchar(60),
    documento      varchar(60),
    descricao_erro varchar(4000)
);
CREATE INDEX inconsistencia_contabilizacao_base_sessao ON zelta_fis.inconsistencia_contabilizacao_base (sessao);

CREATE VIEW zelta_fis.inconsistencia_contabilizacao AS
    SELECT codigo_empresa, data, chave, especie, documento, descricao_erro
      FROM zelta_fis.inconsistencia_contabilizacao_base
     WHERE sessao = zelta.id_sessao()
    WITH CHECK OPTION;

CREATE PROCEDURE zelta_fis.pkg_inconsistencia_contabil__grava_inconsistencia()
LANGUAGE sql AS $$
    INSERT INTO zelta_fis.inconsistencia_contabilizacao
           (codigo_empresa, data, chave, especie, documento, descricao_erro)
    SELECT codigo_empresa, data, chave, especie, documento, descricao_erro
      FROM zelta_fis.inconsistencia_pendente;
$$;

CREATE PROCEDURE zelta_fis.pkg_inconsistencia_contabil__zera_inconsistencia()
LANGUAGE sql AS $$
    DELETE FROM zelta_fis.inconsistencia_pendente;
$$;
