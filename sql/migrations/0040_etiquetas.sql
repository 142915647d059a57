-- What only the label printing reads: the printer resolution of each
-- workstation, the box-numbering picture of each company, and the field
-- layouts of the older label kind (records of fixed-width or free fields).

-- Columns of the station's tables that only the labels read. The station's
-- files create them too; adding them here only when missing lets both
-- sides of the schema meet whichever was written first.

-- Zebra resolution of the workstation's label printer: '1' 203 dpi,
-- '2' 300 dpi, '3' 600 dpi. Kept as text and unchecked: an unknown code
-- prints an empty label rather than stopping the line.
ALTER TABLE zelta_pcp.parametro_balanca
    ADD COLUMN IF NOT EXISTS resolucao_impressora_zebra varchar(1) DEFAULT '1';

-- Factory code of the line (digits held as text), appended to box numbers
-- when the company asks for it.
ALTER TABLE zelta_pcp.linha_producao
    ADD COLUMN IF NOT EXISTS codigo_fabrica varchar(10);

-- Box numbering per company. formato_numero_caixa: numeric picture of the
-- sequence part ('0' padded digit, '#' optional digit, quoted text as is);
-- null or empty means eight padded digits. imprime_empresa: 1 appends the
-- line's factory code as three or more digits; anything else appends nothing.
ALTER TABLE zelta_pcp.parametro_numero_etiqueta
    ADD COLUMN IF NOT EXISTS formato_numero_caixa varchar(40),
    ADD COLUMN IF NOT EXISTS imprime_empresa      numeric(1);

-- Records of a field layout: one printed line each, in `ordem`. A fixed
-- record (fixo = 1) pads every field to its width; any other value leaves
-- the fields as they come. `ordem` also names the record's result columns
-- (X1, X2, ...), so it is unique within the layout.
CREATE SEQUENCE zelta_ven.sq_layout_exp_registro;
CREATE TABLE zelta_ven.layout_exp_registro (
    id_layout_exp_registro numeric(10) PRIMARY KEY
        DEFAULT nextval('zelta_ven.sq_layout_exp_registro'),
    id_layout_exp          numeric(10) NOT NULL
        REFERENCES zelta_ven.layout_exp (id_layout_exp) ON DELETE CASCADE,
    ordem                  numeric(4) NOT NULL,
    descricao              varchar(100),
    fixo                   numeric(1) DEFAULT 1,
    CONSTRAINT layout_exp_registro_ordem UNIQUE (id_layout_exp, ordem)
);
ALTER SEQUENCE zelta_ven.sq_layout_exp_registro OWNED BY zelta_ven.layout_exp_registro.id_layout_exp_registro;

-- Fields of a record, in `ordem`. tipo 'V' takes the data SELECT's column
-- named in `conteudo`, 'U' the same sent as UTF-16 hex text; any other value
-- prints `conteudo` itself (so the printer's commands live in the fields).
-- formato is the number or date picture of a column field, tamanho its
-- width; elimina_espaco_vazio = 1 trims instead of padding. No check on
-- tipo: a layout with a stray value still prints, as a constant.
CREATE SEQUENCE zelta_ven.sq_layout_exp_campo;
CREATE TABLE zelta_ven.layout_exp_campo (
    id_layout_exp_campo    numeric(10) PRIMARY KEY
        DEFAULT nextval('zelta_ven.sq_layout_exp_campo'),
    id_layout_exp_registro numeric(10) NOT NULL
        REFERENCES zelta_ven.layout_exp_registro (id_layout_exp_registro) ON DELETE CASCADE,
    ordem                  numeric(4) NOT NULL,
    nome                   varchar(100),
    tipo                   varchar(1) DEFAULT 'C',
    conteudo               varchar(4000),
    formato                varchar(100),
    tamanho                numeric(5),
    elimina_espaco_vazio   numeric(1) DEFAULT 0,
    CONSTRAINT layout_exp_campo_ordem UNIQUE (id_layout_exp_registro, ordem)
);
ALTER SEQUENCE zelta_ven.sq_layout_exp_campo OWNED BY zelta_ven.layout_exp_campo.id_layout_exp_campo;
