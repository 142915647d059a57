-- Per-company parameters of production, box numbering and livestock.

-- Stock movement types; `codigo_especie` is the species written on entries.
CREATE TABLE zelta_mat.tipo_movimentacao (
    codigo_tipo_movimentacao numeric(6) PRIMARY KEY,
    descricao                varchar(100) NOT NULL,
    codigo_especie           varchar(10) NOT NULL,
    -- 'E' entry, 'S' exit.
    entrada_saida            varchar(1) NOT NULL DEFAULT 'E' CHECK (entrada_saida IN ('E', 'S'))
);

CREATE TABLE zelta_pcp.parametros (
    codigo_empresa                numeric(6) PRIMARY KEY REFERENCES zelta_fis.empresa,
    -- Movement types of production, reprocessing, reclassification, offal
    -- and deboning.
    producao                      numeric(6) REFERENCES zelta_mat.tipo_movimentacao,
    reprocessamento               numeric(6) REFERENCES zelta_mat.tipo_movimentacao,
    reclassificacao               numeric(6) REFERENCES zelta_mat.tipo_movimentacao,
    miudos                        numeric(6) REFERENCES zelta_mat.tipo_movimentacao,
    desossa                       numeric(6) REFERENCES zelta_mat.tipo_movimentacao,
    tipo_mov_industrializado      numeric(6) REFERENCES zelta_mat.tipo_movimentacao,
    -- The production day starts at this time of day: earlier boxes belong
    -- to the day before.
    hora_inicio_dia               time(0),
    -- The company's default production order (key added with the orders).
    id_tabela_pcp                 numeric(10),
    -- 1: orders are offered only once their timing history has started.
    utiliza_controle_producao     numeric(1) NOT NULL DEFAULT 0,
    atualiza_tara_embalagem       numeric(1),
    informar_layout_reprocesso    numeric(1),
    impressao_automatica_producao numeric(1),
    impressao_automatica_miudos   numeric(1),
    impressao_automatica_tendal   numeric(1),
    sql_carne_com_osso            text,
    utiliza_estocagem_producao    numeric(1),
    utiliza_estocagem_miudos      numeric(1),
    -- Tares of the carcass trolley and hook (kg) when the product has none.
    tara_carretilha               numeric(10,3),
    tara_gancheira                numeric(10,3),
    desmontar_pallet_ler_etq_exp  numeric(1),
    imprime_lote_abate_testeira   numeric(1),
    utiliza_controle_paradas      numeric(1),
    id_motivo_estorno             numeric(10)
);

-- Box numbering: a numeric picture for the sequence value ("0" digit always
-- written, "#" when significant, quoted text as is; null = "00000000"), and
-- whether the line's factory code is appended.
CREATE TABLE zelta_pcp.parametro_numero_etiqueta (
    codigo_empresa       numeric(6) PRIMARY KEY REFERENCES zelta_fis.empresa,
    formato_numero_caixa varchar(40),
    imprime_empresa      numeric(1)
);

CREATE TABLE zelta_pec.parametros (
    codigo_empresa numeric(6) PRIMARY KEY REFERENCES zelta_fis.empresa,
    -- 1: the plant exports to the European Union (extra traceability).
    habilitado_ue  numeric(1) NOT NULL DEFAULT 0
);
