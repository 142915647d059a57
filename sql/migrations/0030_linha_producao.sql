-- Production lines, who may run them, their processes and shifts.

-- Storage locations (stock is entered into one of them).
CREATE TABLE zelta_mat.almoxarifado (
    codigo_almoxarifado numeric(6) PRIMARY KEY,
    codigo_empresa      numeric(6) NOT NULL REFERENCES zelta_fis.empresa,
    descricao           varchar(100) NOT NULL
);

CREATE TABLE zelta_pcp.linha_producao (
    id_linha_producao              numeric(10) PRIMARY KEY,
    codigo_empresa                 numeric(6) NOT NULL REFERENCES zelta_fis.empresa,
    descricao                      varchar(100) NOT NULL,
    ativa                          numeric(1) NOT NULL DEFAULT 1,
    -- Process type: 'D' deboning, 'E', 'M' slaughter, 'I' industrialised,
    -- 'T', 'RE' re-entry, 'RP' reprocessing.
    tipo_processo                  varchar(2),
    -- Digits of the factory appended to box numbers (text as the ERP keeps it).
    codigo_fabrica                 varchar(10),
    codigo_almoxarifado_producao   numeric(6) REFERENCES zelta_mat.almoxarifado,
    utiliza_esteira_automatizada   numeric(1) NOT NULL DEFAULT 0,
    -- Conveyor supplier: 'Asuan' lines talk to a PLC, any other value means
    -- a barcode reader plus a scale.
    fornecedor_esteira_automat     varchar(30),
    -- Weighing window of reader lines, in milliseconds.
    timeout_pesagem                numeric(8),
    imprime_etiqueta_erro          numeric(1) NOT NULL DEFAULT 0,
    id_layout_pre_etq_erro         numeric(10) REFERENCES zelta_ven.layout_exp,
    id_layout_pre_etq_produto      numeric(10) REFERENCES zelta_ven.layout_exp,
    layout_pre_etq_quantidade      numeric(4),
    id_layout_etq_entrada_desossa  numeric(10) REFERENCES zelta_ven.layout_exp,
    desativar_controle_pc_produz   numeric(1) NOT NULL DEFAULT 0,
    permite_selecionar_op          numeric(1) NOT NULL DEFAULT 0,
    lote_abate_etiqueta_op_destino numeric(1),
    informar_qtde_pecas            numeric(1),
    possui_etapas_producao         numeric(1),
    localiza_op_said_prod_codbarra numeric(1),
    identifica_produto_produzir    numeric(1),
    permite_alt_dt_impres_sd_prd   numeric(1)
);
CREATE INDEX linha_producao_empresa ON zelta_pcp.linha_producao (codigo_empresa);

-- Lines each login may run (user names upper case, as USER gives them).
CREATE TABLE zelta_pcp.usuario_linha_producao (
    usuario           varchar(60) NOT NULL,
    id_linha_producao numeric(10) NOT NULL REFERENCES zelta_pcp.linha_producao ON DELETE CASCADE,
    PRIMARY KEY (usuario, id_linha_producao)
);

CREATE TABLE zelta_pcp.processo (
    id_processo numeric(10) PRIMARY KEY,
    descricao   varchar(100) NOT NULL,
    ativo       numeric(1) NOT NULL DEFAULT 1
);

-- The steps of a line. Weighing 'A' automatic or 'M' manual; processes of
-- one line with the same `agrupar` are siblings.
CREATE TABLE zelta_pcp.linha_producao_processo (
    id_linha_producao_processo numeric(10) PRIMARY KEY,
    id_linha_producao          numeric(10) NOT NULL REFERENCES zelta_pcp.linha_producao ON DELETE CASCADE,
    id_processo                numeric(10) NOT NULL REFERENCES zelta_pcp.processo,
    sequencia                  numeric(4) NOT NULL,
    pesagem_entrada            varchar(1) NOT NULL DEFAULT 'M' CHECK (pesagem_entrada IN ('A', 'M')),
    pesagem_saida              varchar(1) NOT NULL DEFAULT 'M' CHECK (pesagem_saida IN ('A', 'M')),
    agrupar                    numeric(4),
    imprimir_etiqueta          numeric(1) NOT NULL DEFAULT 1,
    codigo_almoxarifado        numeric(6) REFERENCES zelta_mat.almoxarifado,
    UNIQUE (id_linha_producao, sequencia)
);

-- Work shifts. An order bound to a shift is offered to the stations only
-- while the shift runs (see pkg_linha_producao__visualizaopturno); a shift
-- without a line serves every line. A shift may cross midnight.
CREATE TABLE zelta_pcp.turno (
    id_turno          numeric(6) PRIMARY KEY,
    descricao         varchar(60) NOT NULL,
    id_linha_producao numeric(10) REFERENCES zelta_pcp.linha_producao ON DELETE CASCADE,
    hora_inicio       time(0) NOT NULL,
    hora_fim          time(0) NOT NULL
);
