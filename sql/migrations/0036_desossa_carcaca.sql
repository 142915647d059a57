-- What the pieces check reads: deboning weighings, raw-material groups,
-- composition families and the slaughter's carcasses.

-- Deboning orders of a production order, each run on a line.
CREATE TABLE zelta_pcp.ordem_producao (
    id_ordem_producao numeric(10) PRIMARY KEY,
    id_tabela_pcp     numeric(10) NOT NULL REFERENCES zelta_pcp.tabela_pcp ON DELETE CASCADE,
    id_linha_producao numeric(10) NOT NULL REFERENCES zelta_pcp.linha_producao,
    data_abertura     timestamp(0) NOT NULL DEFAULT zelta.sysdate()
);
CREATE INDEX ordem_producao_tabela ON zelta_pcp.ordem_producao (id_tabela_pcp);

-- One row per raw-material piece weighed into deboning (one head's part).
CREATE TABLE zelta_pec.pesagem_desossa (
    id_pesagem_desossa numeric(12) PRIMARY KEY,
    id_ordem_producao  numeric(10) NOT NULL REFERENCES zelta_pcp.ordem_producao ON DELETE CASCADE,
    sequencial_produto numeric(10) NOT NULL REFERENCES zelta_ven.produto,
    peso               numeric(12,3),
    data_pesagem       timestamp(0) NOT NULL DEFAULT zelta.sysdate()
);
CREATE INDEX pesagem_desossa_ordem ON zelta_pec.pesagem_desossa (id_ordem_producao);

-- Products that come from the same raw material (inputs and cuts alike).
CREATE TABLE zelta_pcp.grupo_materia_prima (
    id_grupo_materia_prima numeric(10) NOT NULL,
    sequencial_produto     numeric(10) NOT NULL REFERENCES zelta_ven.produto,
    PRIMARY KEY (id_grupo_materia_prima, sequencial_produto)
);
CREATE INDEX grupo_materia_prima_produto ON zelta_pcp.grupo_materia_prima (sequencial_produto);

-- Products that compose another one (sequencial_produto): a piece of the
-- composed product uses one of each.
CREATE TABLE zelta_pcp.familia_composicao_produto (
    id_familia_composicao_produto numeric(10) PRIMARY KEY,
    sequencial_produto            numeric(10) NOT NULL REFERENCES zelta_ven.produto,
    sequencial_produto_composicao numeric(10) NOT NULL REFERENCES zelta_ven.produto
);
CREATE INDEX familia_composicao_produto_dono ON zelta_pcp.familia_composicao_produto (sequencial_produto);

-- Cattle bought for a slaughter day, the slaughter records and the
-- weighed carcasses with their classification ('EX', 'NR', ...).
CREATE TABLE zelta_pec.ordem_compra_gado (
    id_ordem_compra_gado numeric(10) PRIMARY KEY,
    codigo_empresa       numeric(6) NOT NULL REFERENCES zelta_fis.empresa,
    data_abate           timestamp(0) NOT NULL
);

CREATE TABLE zelta_pec.registro_abate (
    id_registro_abate    numeric(10) PRIMARY KEY,
    id_ordem_compra_gado numeric(10) NOT NULL REFERENCES zelta_pec.ordem_compra_gado,
    lote_abate           numeric(10)
);

CREATE TABLE zelta_pec.carcaca_pesagem (
    id_carcaca_pesagem      numeric(12) PRIMARY KEY,
    id_registro_abate       numeric(10) NOT NULL REFERENCES zelta_pec.registro_abate,
    id_item_tabela_pcp      numeric(10) REFERENCES zelta_pcp.item_tabela_pcp,
    resultado_classificacao varchar(2),
    peso                    numeric(12,3)
);
CREATE INDEX carcaca_pesagem_item ON zelta_pec.carcaca_pesagem (id_item_tabela_pcp);
