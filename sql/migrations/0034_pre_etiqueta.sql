-- Separation lots and pre-labels (the pre-printed label of each box).

-- Boxes of one product and day grouped by weight; samples are drawn from
-- each. The sequence numbers the day's lots (all products together), so it
-- is unique per day.
CREATE TABLE zelta_pcp.lote_separacao (
    id_lote_separacao  numeric(10) PRIMARY KEY,
    codigo_empresa     numeric(6) NOT NULL REFERENCES zelta_fis.empresa,
    data_lote          timestamp(0) NOT NULL,
    sequencial_produto numeric(10) NOT NULL REFERENCES zelta_ven.produto,
    sequencia_lote     numeric(6) NOT NULL,
    peso_limite_lote   numeric(12,3),
    peso_produzido     numeric(12,3) NOT NULL DEFAULT 0,
    total_amostras     numeric(4) NOT NULL DEFAULT 0,
    situacao           varchar(1) NOT NULL DEFAULT 'A' CHECK (situacao IN ('A', 'F')),
    CONSTRAINT lote_separacao_sequencia_dia UNIQUE (data_lote, sequencia_lote)
);
CREATE INDEX lote_separacao_produto_dia ON zelta_pcp.lote_separacao (sequencial_produto, data_lote, id_lote_separacao);

-- A pre-label is printed before the box is filled; its id is read back
-- from the box by the conveyor. The weighing, lot and sample columns are
-- written when the box passes the station.
CREATE TABLE zelta_pcp.pre_etiqueta (
    id_pre_etiqueta        numeric(10) PRIMARY KEY,
    id_linha_producao      numeric(10) NOT NULL REFERENCES zelta_pcp.linha_producao,
    -- The product the box is packed for (the window's log shows it).
    sequencial_produto     numeric(10) NOT NULL REFERENCES zelta_ven.produto,
    id_tabela_pcp          numeric(10) REFERENCES zelta_pcp.tabela_pcp,
    data_criacao           timestamp(0) NOT NULL DEFAULT zelta.sysdate(),
    usuario_criacao        varchar(60) DEFAULT upper(session_user),
    peso_liquido           numeric(12,3),
    tara                   numeric(10,3),
    pecas                  numeric(4),
    id_lote_separacao      numeric(10) REFERENCES zelta_pcp.lote_separacao,
    sequencia_etiqueta     numeric(6),
    ultima_etiqueta_lote   numeric(1),
    -- 'S' a sample box; its sample must be collected (data_coleta_amostra)
    -- before it may be produced.
    amostra                varchar(1) NOT NULL DEFAULT 'N' CHECK (amostra IN ('S', 'N')),
    amostra_automatica     numeric(1),
    data_separacao_amostra timestamp(0),
    user_separacao_amostra varchar(60),
    data_coleta_amostra    timestamp(0)
);
CREATE INDEX pre_etiqueta_lote ON zelta_pcp.pre_etiqueta (id_lote_separacao);
CREATE INDEX pre_etiqueta_produto_dia ON zelta_pcp.pre_etiqueta (sequencial_produto, data_criacao);
