-- Companies, the companies each user may work with, and the session's
-- current company (a package variable in the ERP: here a session setting).
CREATE TABLE zelta_fis.empresa (
    codigo_empresa numeric(6) PRIMARY KEY,
    razao_social   varchar(100) NOT NULL,
    nome_fantasia  varchar(60),
    cnpj           varchar(18),
    sif            varchar(20),
    logotipo       bytea
);

CREATE TABLE zelta.usuario_empresa (
    usuario        varchar(60) NOT NULL,
    codigo_empresa numeric(6) NOT NULL REFERENCES zelta_fis.empresa,
    PRIMARY KEY (usuario, codigo_empresa)
);

-- Companies the connected user may see.
CREATE VIEW zelta.empresas_permitidas AS
    SELECT ue.codigo_empresa
      FROM zelta.usuario_empresa ue
     WHERE ue.usuario = upper(session_user);

CREATE PROCEDURE zelta.pkg_zelta__set_empresa(p_codigo_empresa numeric)
LANGUAGE plpgsql AS $$
BEGIN
    PERFORM set_config('zelta.pkg_zelta.empresa', coalesce(p_codigo_empresa::text, ''), false);
END
$$;

CREATE FUNCTION zelta.pkg_zelta__get_empresa() RETURNS numeric
LANGUAGE sql STABLE AS $$
    SELECT nullif(current_setting('zelta.pkg_zelta.empresa', true), '')::numeric
$$;

-- Session formats for the module's statements: ISO date output (which the
-- module parses) with day-first input, and the ERP's time zone when the
-- server is configured with one.
CREATE PROCEDURE zelta.set_nls_parameters()
LANGUAGE plpgsql AS $$
BEGIN
    PERFORM set_config('DateStyle', 'ISO, DMY', false);
    PERFORM set_config('IntervalStyle', 'postgres', false);
END
$$;
