-- Products with their product line, material and packaging.

-- Product lines; `origem` is the entry origin of their products when the
-- order names none.
CREATE TABLE zelta_ven.linha (
    codigo_linha numeric(6) PRIMARY KEY,
    descricao    varchar(100) NOT NULL,
    origem       varchar(1) NOT NULL
);

-- Materials: the stock side of a product, with its label layout and the
-- storage location its production enters.
CREATE TABLE zelta_mat.material (
    codigo_material     numeric(10) PRIMARY KEY,
    descricao           varchar(120) NOT NULL,
    id_layout_exp       numeric(10) REFERENCES zelta_ven.layout_exp,
    codigo_almoxarifado numeric(6) REFERENCES zelta_mat.almoxarifado
);

-- Outer packaging (boxes). `peso` is the box's own weight; a box may hold
-- plastic packaging whose weight is `peso_embalagem_plastica`.
CREATE TABLE zelta_ven.embalagem (
    id_embalagem               numeric(10) PRIMARY KEY,
    descricao                  varchar(100) NOT NULL,
    peso                       numeric(10,3),
    utiliza_embalagem_plastica numeric(1) NOT NULL DEFAULT 0,
    peso_embalagem_plastica    numeric(10,3)
);

CREATE TABLE zelta_ven.produto (
    sequencial_produto          numeric(10) PRIMARY KEY,
    -- The code the conveyor and the labels carry (digits, no leading zeros).
    codigo_produto              numeric(10) NOT NULL UNIQUE,
    descricao                   varchar(120) NOT NULL,
    codigo_linha                numeric(6) NOT NULL REFERENCES zelta_ven.linha,
    codigo_material             numeric(10) NOT NULL REFERENCES zelta_mat.material,
    id_embalagem                numeric(10) REFERENCES zelta_ven.embalagem,
    ativo                       numeric(1) NOT NULL DEFAULT 1,
    codigo_barra                varchar(20),
    -- Nominal net weight (kg) and gross weight (weight limits default to
    -- 70% and 170% of it).
    peso_liquido                numeric(12,3),
    peso_bruto                  numeric(12,3),
    -- Standard weight: with permite_peso_padrao 1 and type 'V', a box whose
    -- net weight is within the variations is recorded with peso_liquido.
    permite_peso_padrao         numeric(1) NOT NULL DEFAULT 0,
    tipo_peso_padrao            varchar(1),
    variacao_peso_padrao_minimo numeric(10,3),
    variacao_peso_padrao_maximo numeric(10,3),
    valida_producao_peso_padrao numeric(1),
    -- 'CCO' marks a carcass, weighed on a trolley and maybe a hook.
    tipo_classificacao          varchar(5),
    utiliza_gancheira           numeric(1) NOT NULL DEFAULT 0,
    tara_gancheira              numeric(10,3),
    tara_carretilha             numeric(10,3),
    -- Tare the log shows in place of the entry's tare when not 0.
    tara_producao               numeric(10,3) NOT NULL DEFAULT 0,
    -- Wrapping of each piece (kg), part of the box's gross weight.
    tara_peca                   numeric(10,3),
    dias_validade               numeric(5),
    dias_congelamento           numeric(5),
    -- Validity counted from 'E' the label date (default) or 'A' the
    -- slaughter date.
    calcula_validade            varchar(1) NOT NULL DEFAULT 'E' CHECK (calcula_validade IN ('E', 'A')),
    imprime_validade            numeric(1) NOT NULL DEFAULT 1,
    quantidade_embalagem        numeric(6),
    embalagem_individual        numeric(6),
    embalagem_coletiva          numeric(6),
    especie_volume              varchar(20),
    limite_peso                 numeric(12,3),
    exige_etiqueta_interna      numeric(1) NOT NULL DEFAULT 0
);
CREATE INDEX produto_material ON zelta_ven.produto (codigo_material);
