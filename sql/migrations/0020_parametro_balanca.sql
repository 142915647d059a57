-- Peripheral parameters of each workstation: the header (one row per
-- workstation and company), its scale items (a non-null item column
-- overrides the header's column of the same name) and the scale models.

CREATE TABLE zelta_pcp.balanca (
    id_balanca                  numeric(10) PRIMARY KEY,
    nome_modelo_balanca         varchar(60),
    descricao_balanca           varchar(100),
    -- Reading routine of the model; null reads as 'G' (generic frames).
    rotina                      varchar(10),
    forma_envio_peso            numeric(4),
    posicao_inicio_seq_pesagem  numeric(4),
    tamanho_seq_pesagem         numeric(4)
);

CREATE TABLE zelta_pcp.parametro_balanca (
    id_parametro_balanca            numeric(10) PRIMARY KEY,
    codigo_empresa                  numeric(6) NOT NULL,
    estacao                         varchar(60) NOT NULL,
    -- Model name used when the item names no model.
    balanca                         varchar(60),

    -- Scale defaults (an item may override each of them).
    armazena_buffer                 numeric(1),
    porta                           varchar(100),
    sleep                           numeric(6),
    caracter_estab                  varchar(10),
    caracter_zerada                 varchar(10),
    mascara_string_peso             varchar(60),
    utiliza_estabilizacao_balanca   numeric(1),
    utiliza_estabilizacao_balancao  numeric(1),
    tamanho_string                  numeric(4),
    numero_decimais                 numeric(2),
    inicio_string                   numeric(5),
    fim_string                      numeric(5),
    posicoes_peso                   numeric(4),
    posicoes_estab                  numeric(4),
    quantidade_verificacao_peso     numeric(4),
    variacao_verificacao_peso       numeric(10,3),
    bits_segundos                   numeric(7),
    bits_dados                      numeric(2),
    bits_parada                     numeric(3,1),
    paridade                        varchar(20),
    controle_fluxo                  varchar(20),
    intervalo_peso                  numeric(6),

    -- First barcode reader.
    porta_leitor                    varchar(100),
    tipo_leitor                     varchar(30),
    string_inicio_leitor            varchar(20),
    string_fim_leitor               varchar(20),
    bits_segundos_leitor            numeric(7),
    bits_dados_leitor               numeric(2),
    bits_parada_leitor              numeric(3,1),
    paridade_leitor                 varchar(20),
    controle_fluxo_leitor           varchar(20),
    enviar_feedback_leitor_serial   numeric(1),

    -- Second barcode reader.
    ativa_leitor_2                  numeric(1),
    porta_leitor_2                  varchar(100),
    tipo_leitor_2                   varchar(30),
    string_inicio_leitor_2          varchar(20),
    string_fim_leitor_2             varchar(20),
    bits_segundos_leitor_2          numeric(7),
    bits_dados_leitor_2             numeric(2),
    bits_parada_leitor_2            numeric(3,1),
    paridade_leitor_2               varchar(20),
    controle_fluxo_leitor_2         varchar(20),
    env_feedback_leitor_serial_2    numeric(1),

    -- pH reader.
    utiliza_leitor_ph               numeric(1),
    porta_leitor_ph                 varchar(100),
    tipo_leitor_ph                  varchar(30),
    bits_segundos_leitor_ph         numeric(7),
    bits_dados_leitor_ph            numeric(2),
    bits_parada_leitor_ph           numeric(3,1),
    paridade_leitor_ph              varchar(20),
    controle_fluxo_leitor_ph        varchar(20),
    string_inicio_leitor_ph         varchar(20),
    string_fim_leitor_ph            varchar(20),
    tamanho_medicao_ph              numeric(4),
    posicao_inicio_medicao_ph       numeric(4),
    numero_decimais_medicao_ph      numeric(2),

    -- Station switches and label printers.
    usa_spool_impressao_etiqueta    numeric(1),
    terminal_sem_porta_serial       numeric(1),
    utiliza_rfid                    numeric(1),
    trocar_prod_balanca_zerada      numeric(1),
    porta_impressora_1              varchar(200),
    porta_impressora_2              varchar(200),
    terminal_dif                    numeric(4),

    -- Carcass-classification device.
    equip_clas_confirmacao_auto     numeric(1),
    equip_clas_carc_ini_str         varchar(20),
    equip_clas_carc_fim_str         varchar(20),
    equip_clas_porta                varchar(100),
    equip_clas_bits_segundos        numeric(7),
    equip_clas_bits_dados           numeric(2),
    equip_clas_bits_parada          numeric(3,1),
    equip_clas_paridade             varchar(20),
    equip_clas_controle_fluxo       varchar(20),
    equip_clas_inicio_toucinho      numeric(4),
    equip_clas_tamanho_toucinho     numeric(4),
    equip_clas_inicio_lombo         numeric(4),
    equip_clas_tamanho_lombo        numeric(4),
    equip_clas_inicio_pcm           numeric(4),
    equip_clas_tamanho_pcm          numeric(4)
);

CREATE INDEX parametro_balanca_estacao ON zelta_pcp.parametro_balanca (estacao, codigo_empresa);

CREATE TABLE zelta_pcp.parametro_balanca_item (
    id_parametro_balanca_item       numeric(10) PRIMARY KEY,
    id_parametro_balanca            numeric(10) NOT NULL
        REFERENCES zelta_pcp.parametro_balanca (id_parametro_balanca),
    id_balanca                      numeric(10) REFERENCES zelta_pcp.balanca (id_balanca),
    -- 1 (or null) marks the workstation's default scale.
    padrao                          numeric(1),
    -- 'S' serial link, 'I' TCP link.
    comunicacao                     varchar(1),
    ip                              varchar(100),
    ip_porta                        numeric(5),
    detectar_porta_serial           numeric(1),
    comando_leitura_balanca         numeric(4),
    protocolo_captura_peso          numeric(4),
    tamanho_buffer                  numeric(4),
    forma_envio_peso                numeric(4),
    posicao_inicio_seq_pesagem      numeric(4),
    tamanho_seq_pesagem             numeric(4),

    -- Overrides of the header's scale defaults.
    armazena_buffer                 numeric(1),
    porta                           varchar(100),
    sleep                           numeric(6),
    caracter_estab                  varchar(10),
    caracter_zerada                 varchar(10),
    mascara_string_peso             varchar(60),
    utiliza_estabilizacao_balanca   numeric(1),
    tamanho_string                  numeric(4),
    numero_decimais                 numeric(2),
    inicio_string                   numeric(5),
    fim_string                      numeric(5),
    posicoes_peso                   numeric(4),
    posicoes_estab                  numeric(4),
    quantidade_verificacao_peso     numeric(4),
    variacao_verificacao_peso       numeric(10,3),
    bits_segundos                   numeric(7),
    bits_dados                      numeric(2),
    bits_parada                     numeric(3,1),
    paridade                        varchar(20),
    controle_fluxo                  varchar(20),
    intervalo_peso                  numeric(6)
);

CREATE INDEX parametro_balanca_item_pai ON zelta_pcp.parametro_balanca_item (id_parametro_balanca);

-- Stores the serial port where the station found the item's scale.
-- An unknown item is an error: the caller must not believe it was stored.
CREATE PROCEDURE zelta_pcp.pkg_parametro_balanca_item__setar_porta_serial_balanca(
    p_id_parametro_balanca_item numeric,
    p_porta varchar)
LANGUAGE plpgsql AS $$
BEGIN
    UPDATE zelta_pcp.parametro_balanca_item
       SET porta = p_porta
     WHERE id_parametro_balanca_item = p_id_parametro_balanca_item;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'Item de balança % não encontrado.', p_id_parametro_balanca_item
              USING ERRCODE = 'no_data_found';
    END IF;
END;
$$;
