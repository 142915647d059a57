-- Production entries (stock entries of produced boxes) and the station's
-- log.

CREATE TABLE zelta_pcp.lote_entrada (
    id_lote_entrada           numeric(12) PRIMARY KEY,
    numero_caixa              varchar(30),
    data_producao             timestamp(0),
    sequencial_produto        numeric(10) NOT NULL REFERENCES zelta_ven.produto,
    peso                      numeric(12,3),
    -- Standard-weight boxes: the measured net weight (peso holds the
    -- standard one); null otherwise.
    peso_padrao_real          numeric(12,3),
    quantidade                numeric(6),
    tipo_movimento            numeric(6) REFERENCES zelta_mat.tipo_movimentacao,
    especie_movimento         varchar(10),
    data_validade             timestamp(0),
    data_etiqueta             timestamp(0),
    data_impressa             timestamp(0),
    data_abate                timestamp(0),
    tipo_embalagem            varchar(2),
    tara_total                numeric(10,3),
    tara_embalagem            numeric(10,3),
    tara_caixa                numeric(10,3),
    estorno                   numeric(1) NOT NULL DEFAULT 0,
    segunda_via               numeric(1) NOT NULL DEFAULT 0,
    reprocessamento           numeric(1) NOT NULL DEFAULT 0,
    reimpressao               numeric(1) NOT NULL DEFAULT 0,
    producao                  numeric(1) NOT NULL DEFAULT 0,
    liberado                  numeric(1) NOT NULL DEFAULT 0,
    -- Kept as the station hands them: a storage location or lot parameter
    -- of 0 means none, so no key on them.
    codigo_almoxarifado       numeric(6),
    id_parametro_lote         numeric(10),
    id_idioma                 numeric(6),
    sexo                      varchar(1),
    origem                    varchar(1),
    nome_terminal             varchar(60),
    id_tabela_pcp             numeric(10) REFERENCES zelta_pcp.tabela_pcp,
    id_item_tabela_pcp        numeric(10) REFERENCES zelta_pcp.item_tabela_pcp,
    id_linha_producao         numeric(10) REFERENCES zelta_pcp.linha_producao,
    id_ordem_venda            numeric(10) REFERENCES zelta_ven.ordem_venda,
    id_processo               numeric(10) REFERENCES zelta_pcp.processo,
    -- The box's pre-label: at most one entry per pre-label (entries made by
    -- hand have none).
    id_pre_etiqueta           numeric(10) REFERENCES zelta_pcp.pre_etiqueta
        CONSTRAINT lote_entrada_uma_por_pre_etiqueta UNIQUE,
    codigo_sif                varchar(20),
    utiliza_processo_producao numeric(1) NOT NULL DEFAULT 0,
    peso_recipiente           numeric(10,3) NOT NULL DEFAULT 0,
    qtde_vara                 numeric(4) NOT NULL DEFAULT 0,
    tara_total_vara           numeric(10,3) NOT NULL DEFAULT 0,
    usuario_criacao           varchar(60) NOT NULL DEFAULT upper(session_user),
    data_criacao              timestamp(0) NOT NULL DEFAULT zelta.sysdate()
);
-- Produced quantity of an item, and pieces per order and product.
CREATE INDEX lote_entrada_item ON zelta_pcp.lote_entrada (id_item_tabela_pcp);
CREATE INDEX lote_entrada_ordem_produto ON zelta_pcp.lote_entrada (id_tabela_pcp, sequencial_produto);

-- One row per box the station handled (success or coded error) and per
-- failure of its set-up. A log takes whatever the station knew, so no
-- column has a key: an error row may name a pre-label that does not exist
-- or line 0. `origem_automatica` 1 marks the rows the station's window
-- shows.
CREATE TABLE zelta_pcp.producao_automatica (
    id_producao_automatica numeric(12) PRIMARY KEY,
    id_linha_producao      numeric(10),
    id_pre_etiqueta        numeric(10),
    id_lote_entrada        numeric(12),
    id_tabela_pcp          numeric(10),
    data_producao          timestamp(0),
    data_criacao           timestamp(0) NOT NULL DEFAULT zelta.sysdate(),
    usuario_criacao        varchar(60) DEFAULT upper(session_user),
    string_plc             varchar(100),
    mensagem_erro          varchar(4000),
    origem_automatica      numeric(1) NOT NULL DEFAULT 1
);
-- "Was this pre-label produced already?" and the log's join to pre-labels.
CREATE INDEX producao_automatica_pre_etiqueta ON zelta_pcp.producao_automatica (id_pre_etiqueta);
-- The window's log of a day: all lines, or one line.
CREATE INDEX producao_automatica_dia ON zelta_pcp.producao_automatica (data_criacao);
CREATE INDEX producao_automatica_linha_dia ON zelta_pcp.producao_automatica (id_linha_producao, data_criacao);
