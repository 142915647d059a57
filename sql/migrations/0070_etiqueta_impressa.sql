-- Every label the station sends, kept as the bytes that went to the printer.
--
-- A torn or badly scanned label is printed again from here, unchanged, and
-- an auditor asking what a box's label said gets the exact text. One row
-- per send: the production label of an entry, the error label of a log
-- row, or a reprint (which points at the row it repeats).
CREATE TABLE zelta_pcp.etiqueta_impressa (
    id_etiqueta_impressa   bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    id_lote_entrada        numeric(12),            -- the entry of a production label
    numero_caixa           varchar(60),
    id_producao_automatica numeric(12),            -- the log row of an error label
    id_layout_exp          numeric(10),
    resolucao              varchar(10),
    tipo                   char(1) NOT NULL CHECK (tipo IN ('Z', 'A', 'S')), -- ZPL text, legacy file to a port, legacy file to the spooler
    pagina_codigo          varchar(20) NOT NULL,   -- how the bytes are written: UTF-8, Windows-1252, ISO-8859-1
    porta                  varchar(200),           -- port or queue; empty for the default printer
    estacao                varchar(100),
    usuario                varchar(60) NOT NULL DEFAULT upper(session_user),
    data_hora              timestamp(3) NOT NULL DEFAULT zelta.sysdate(),
    conteudo               bytea NOT NULL,
    enviada                boolean NOT NULL,
    mensagem               varchar(4000),          -- why the send failed
    id_original            bigint REFERENCES zelta_pcp.etiqueta_impressa ON DELETE SET NULL -- a reprint's source
);
CREATE INDEX etiqueta_impressa_entrada ON zelta_pcp.etiqueta_impressa (id_lote_entrada) WHERE id_lote_entrada IS NOT NULL;
CREATE INDEX etiqueta_impressa_log ON zelta_pcp.etiqueta_impressa (id_producao_automatica) WHERE id_producao_automatica IS NOT NULL;
CREATE INDEX etiqueta_impressa_dia ON zelta_pcp.etiqueta_impressa (data_hora);
CREATE INDEX etiqueta_impressa_original ON zelta_pcp.etiqueta_impressa (id_original) WHERE id_original IS NOT NULL;

-- Append-only for the ERP's role: what was printed is not rewritten.
-- Old rows go only through the retention routine below.
REVOKE UPDATE, DELETE ON zelta_pcp.etiqueta_impressa FROM zelta_user;

-- Days a sent label is kept; null or 0 keeps them all.
ALTER TABLE zelta.config_zelta ADD COLUMN dias_arquivo_etiquetas numeric(5) DEFAULT 400;
UPDATE zelta.config_zelta SET dias_arquivo_etiquetas = 400 WHERE dias_arquivo_etiquetas IS NULL;

-- Removes labels older than the retention, at most p_limite rows a call so
-- a first clean-up of a long history never holds the table for long.
-- Returns how many rows went. Runs with its owner's rights: the ERP's role
-- may delete nothing else.
CREATE FUNCTION zelta_pcp.limpar_etiquetas_impressas(p_limite integer DEFAULT 10000)
RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    v_dias numeric;
    v_removidas integer;
BEGIN
    SELECT max(dias_arquivo_etiquetas) INTO v_dias FROM zelta.config_zelta;
    IF coalesce(v_dias, 0) <= 0 THEN
        RETURN 0;
    END IF;
    DELETE FROM zelta_pcp.etiqueta_impressa
     WHERE id_etiqueta_impressa IN (
           SELECT id_etiqueta_impressa FROM zelta_pcp.etiqueta_impressa
            WHERE data_hora < zelta.sysdate() - make_interval(days => v_dias::integer)
            ORDER BY data_hora
            LIMIT greatest(p_limite, 1));
    GET DIAGNOSTICS v_removidas = ROW_COUNT;
    RETURN v_removidas;
END
$$;
REVOKE ALL ON FUNCTION zelta_pcp.limpar_etiquetas_impressas(integer) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION zelta_pcp.limpar_etiquetas_impressas(integer) TO zelta_user;
