-- Label layouts: the data SELECT and the ZPL text per printer resolution.
CREATE TABLE zelta_ven.layout_exp (
    id_layout_exp          numeric(10) PRIMARY KEY,
    descricao              varchar(100) NOT NULL,
    prefixo                varchar(20),
    extensao               varchar(10),
    tipo                   varchar(10),
    id_idioma              numeric(6),
    sql                    text,
    ativo                  numeric(1) NOT NULL DEFAULT 1,
    novo_layout            numeric(1) DEFAULT 1,
    layout_etiqueta        text,
    layout_etiqueta_300dpi text,
    layout_etiqueta_600dpi text,
    data_utilizacao        timestamp(0)
);

CREATE PROCEDURE zelta_ven.pkg_layout_exp__setar_data_utilizacao(p_id_layout_exp numeric)
LANGUAGE sql AS $$
    UPDATE zelta_ven.layout_exp
       SET data_utilizacao = zelta.sysdate()
     WHERE id_layout_exp = p_id_layout_exp;
$$;
