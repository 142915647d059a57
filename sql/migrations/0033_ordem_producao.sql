-- Slaughter destinations, sales orders, lot parameters, production orders
-- and their items, and the orders' timing history.

-- Where the slaughtered meat goes (a market or a customer's requirements):
-- piece control, lot separation with samples, traceability.
CREATE TABLE zelta_pec.destino_abate (
    id_destino_abate            numeric(10) PRIMARY KEY,
    sigla                       varchar(10) NOT NULL,
    descricao                   varchar(100) NOT NULL,
    mercado_interno             numeric(1) NOT NULL DEFAULT 0,
    -- 'D' the default destination of its market.
    tipo_destino                varchar(1),
    utiliza_controle_peca       numeric(1) NOT NULL DEFAULT 0,
    -- Traceability model: 'N', 'S' or 'B' (which carcass classifications
    -- count as deboning input).
    modelo_rastreabilidade      varchar(1),
    exige_etiqueta_interna      numeric(1) NOT NULL DEFAULT 0,
    -- Separation lots: maximum kilograms per lot, printable code format
    -- (see pkg_lote_separacao__etiqueta_lote), idle time in days after
    -- which a new lot starts, and the samples each lot gives.
    utiliza_separacao_lote      numeric(1) NOT NULL DEFAULT 0,
    qtde_maxima_kg_lote         numeric(12,3),
    formatacao_lote             varchar(60),
    tempo_parada_lote           numeric(12,6),
    utiliza_coleta_lote         numeric(1) NOT NULL DEFAULT 0,
    coleta_primeira_caixa_lote  numeric(1) NOT NULL DEFAULT 0,
    coleta_ultima_caixa_lote    numeric(1) NOT NULL DEFAULT 0,
    coleta_aleatoria_caixa_lote numeric(1) NOT NULL DEFAULT 0,
    qtde_caixa_coleta_lote      numeric(4) NOT NULL DEFAULT 0,
    -- 1: a lot is limited by the order's planned weight, one order at a time.
    controle_lote_por_op        numeric(1) NOT NULL DEFAULT 0
);

CREATE TABLE zelta_ven.ordem_venda (
    id_ordem_venda   numeric(10) PRIMARY KEY,
    codigo_empresa   numeric(6) NOT NULL REFERENCES zelta_fis.empresa,
    codigo_cliente   numeric(10),
    data_emissao     timestamp(0) NOT NULL DEFAULT zelta.sysdate(),
    id_destino_abate numeric(10) REFERENCES zelta_pec.destino_abate
);

-- How an item's lot number is formed and used.
CREATE TABLE zelta_pcp.parametro_lote (
    id_parametro_lote numeric(10) PRIMARY KEY,
    descricao         varchar(100) NOT NULL,
    operacao          varchar(1)
);

-- Production orders ("O.P"). Situation 'A' active; an order without
-- `data_programacao` is generic (valid any day).
CREATE TABLE zelta_pcp.tabela_pcp (
    id_tabela_pcp      numeric(10) PRIMARY KEY,
    codigo_empresa     numeric(6) NOT NULL REFERENCES zelta_fis.empresa,
    id_linha_producao  numeric(10) NOT NULL REFERENCES zelta_pcp.linha_producao,
    descricao          varchar(100) NOT NULL,
    situacao           varchar(1) NOT NULL DEFAULT 'A',
    data_programacao   timestamp(0),
    prioridade         numeric(4) NOT NULL DEFAULT 1,
    -- 'P' production; `origem` overrides the product line's origin.
    operacao           varchar(1) NOT NULL DEFAULT 'P',
    origem             varchar(1),
    id_familia         numeric(10),
    id_turno           numeric(6) REFERENCES zelta_pcp.turno,
    -- Timing state under production control: 'A' open, 'S' started.
    situacao_historico varchar(1),
    data_fechamento    timestamp(0),
    usuario_fechamento varchar(60),
    data_encerramento  timestamp(0),
    data_criacao       timestamp(0) NOT NULL DEFAULT zelta.sysdate()
);
CREATE INDEX tabela_pcp_linha ON zelta_pcp.tabela_pcp (id_linha_producao, situacao, data_programacao);

ALTER TABLE zelta_pcp.parametros
    ADD CONSTRAINT parametros_id_tabela_pcp_fkey FOREIGN KEY (id_tabela_pcp) REFERENCES zelta_pcp.tabela_pcp;

-- Items of an order: one product each. Situation 'A' active, 'C' concluded,
-- 'P' paused. Unit of `quantidade_produzir`: 'U' boxes, 'P' kilograms.
CREATE TABLE zelta_pcp.item_tabela_pcp (
    id_item_tabela_pcp            numeric(10) PRIMARY KEY,
    id_tabela_pcp                 numeric(10) NOT NULL REFERENCES zelta_pcp.tabela_pcp ON DELETE CASCADE,
    sequencial_produto            numeric(10) NOT NULL REFERENCES zelta_ven.produto,
    situacao                      varchar(1) NOT NULL DEFAULT 'A' CHECK (situacao IN ('A', 'C', 'P')),
    prioridade_producao           numeric(4) NOT NULL DEFAULT 1,
    id_processo                   numeric(10) REFERENCES zelta_pcp.processo,
    id_ordem_venda                numeric(10) REFERENCES zelta_ven.ordem_venda,
    quantidade_produzir           numeric(14,3),
    percentual_tolerancia         numeric(5,2),
    quantidade_produzida          numeric(14,3) NOT NULL DEFAULT 0,
    tipo_unidade_medida           varchar(1),
    data_producao                 timestamp(0),
    data_etiqueta                 timestamp(0),
    data_abate                    timestamp(0),
    dias_validade                 numeric(5),
    limite_minimo_peso            numeric(12,3),
    limite_maximo_peso            numeric(12,3),
    qtd_minima_pecas              numeric(4),
    qtd_maxima_pecas              numeric(4),
    numero_lote                   varchar(20),
    id_parametro_lote             numeric(10) REFERENCES zelta_pcp.parametro_lote,
    lote_abate_etiqueta           varchar(20),
    sexo                          varchar(1),
    id_idioma                     numeric(6),
    id_layout_exp                 numeric(10) REFERENCES zelta_ven.layout_exp,
    id_layout_exp_reprocesso      numeric(10) REFERENCES zelta_ven.layout_exp,
    -- Box tare fixed by the order (replaces the packaging's weight) and the
    -- inner packaging tare of the item.
    tara_ordem_producao           numeric(10,3),
    tara_embalagem                numeric(10,3),
    -- Pieces of this product per head of raw material (deboning yield).
    fator_rastreabilidade_desossa numeric(12,4),
    imprime_etiqueta_pallet       numeric(1),
    id_layout_etiqueta_pallet     numeric(10) REFERENCES zelta_ven.layout_exp,
    quantidade_produzida_pallet   numeric(8),
    unidade_produzida_pallet      varchar(1),
    enderecar_automaticamente     numeric(1),
    id_endereco_almoxarifado      numeric(10),
    pallet_distinto               numeric(1),
    exige_etiqueta_interna        numeric(1)
);
CREATE INDEX item_tabela_pcp_ordem ON zelta_pcp.item_tabela_pcp (id_tabela_pcp, sequencial_produto);
CREATE INDEX item_tabela_pcp_produto ON zelta_pcp.item_tabela_pcp (sequencial_produto);

-- Timing history: each start of work on an order opens a row, each stop
-- closes it.
CREATE TABLE zelta_pcp.historico_horas_tabela_pcp (
    id_historico_horas_tabela_pcp numeric(12) PRIMARY KEY,
    id_tabela_pcp                 numeric(10) NOT NULL REFERENCES zelta_pcp.tabela_pcp ON DELETE CASCADE,
    data_hora_inicio              timestamp(0) NOT NULL,
    data_hora_fim                 timestamp(0),
    usuario                       varchar(60),
    CHECK (data_hora_fim IS NULL OR data_hora_fim >= data_hora_inicio)
);
CREATE INDEX historico_horas_tabela_pcp_ordem ON zelta_pcp.historico_horas_tabela_pcp (id_tabela_pcp);
