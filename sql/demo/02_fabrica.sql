-- Demo plant of company 1 (idempotent: safe to load again; orders, pre-labels
-- and the sample lot follow the current production day, which starts at
-- hora_inicio_dia). The demo workstation is ESTACAO-DEMO (scripts/run.sh
-- sets ClientName to it); its PLC, scale and reader point at the simulators.

INSERT INTO zelta_mat.almoxarifado (codigo_almoxarifado, codigo_empresa, descricao) VALUES
  (10, 1, 'Câmara de produção'),
  (11, 1, 'Câmara de embalados')
ON CONFLICT (codigo_almoxarifado) DO NOTHING;

INSERT INTO zelta_mat.tipo_movimentacao (codigo_tipo_movimentacao, descricao, codigo_especie, entrada_saida) VALUES
  (101, 'Entrada de produção', 'PRD', 'E'),
  (102, 'Entrada de reprocesso', 'RPR', 'E'),
  (103, 'Reclassificação', 'RCL', 'E'),
  (104, 'Entrada de miúdos', 'MIU', 'E'),
  (105, 'Entrada de desossa', 'DES', 'E')
ON CONFLICT (codigo_tipo_movimentacao) DO NOTHING;

-- Label layouts: production label (203 and 300 dpi) and error label. Each
-- has a data SELECT whose :parameters the label code binds, and a Code 128
-- bar code. The error label's message and PLC string came from the line (a
-- reading, the PLC): they go in as <<TEXTO ...>> under ^FH, as data.
INSERT INTO zelta_ven.layout_exp (id_layout_exp, descricao, tipo, id_idioma, ativo, novo_layout, sql,
                                  layout_etiqueta, layout_etiqueta_300dpi) VALUES
 (101, 'Caixa de produção (ZPL)', 'ZPL', 14, 1, 1,
$sql$SELECT e.razao_social AS empresa, 'SIF ' || e.sif AS sif,
       p.codigo_produto, p.descricao AS produto,
       replace(to_char(:PESO_LIQUIDO::numeric, 'FM999990.000'), '.', ',') AS peso_liquido,
       replace(to_char(:PESO_BRUTO::numeric, 'FM999990.000'), '.', ',') AS peso_bruto,
       to_char(:DATA_PRODUCAO::timestamp, 'DD/MM/YYYY') AS data_producao,
       to_char(:DATA_VALIDADE::timestamp, 'DD/MM/YYYY') AS data_validade,
       coalesce(:NUMERO_CAIXA::text, '') AS numero_caixa,
       lpad(p.codigo_produto::text, 9, '0') || coalesce(:NUMERO_CAIXA::text, '') AS codigo_barras
  FROM zelta_ven.produto p
  JOIN zelta_fis.empresa e ON e.codigo_empresa = :CODIGO_EMPRESA
 WHERE p.codigo_produto = :CODIGO_PRODUTO::numeric$sql$,
$zpl$^XA^CI28^PW800^LL560
^FO30,25^A0N,30,30^FD<<EMPRESA>>^FS
^FO620,25^A0N,30,30^FD<<SIF>>^FS
^FO30,75^GB740,3,3^FS
^FO30,95^A0N,45,45^FD<<PRODUTO>>^FS
^FO30,150^A0N,28,28^FDCódigo: <<CODIGO_PRODUTO>>^FS
^FO30,200^A0N,34,34^FDPeso líquido: <<PESO_LIQUIDO>> kg^FS
^FO30,245^A0N,28,28^FDPeso bruto: <<PESO_BRUTO>> kg^FS
^FO430,200^A0N,28,28^FDProdução: <<DATA_PRODUCAO>>^FS
^FO430,245^A0N,28,28^FDValidade: <<DATA_VALIDADE>>^FS
^FO30,300^A0N,28,28^FDCaixa: <<NUMERO_CAIXA>>^FS
^FO60,350^BY2^BCN,120,Y,N,N^FD<<CODIGO_BARRAS>>^FS
^XZ$zpl$,
$zpl$^XA^CI28^PW1181^LL827
^FO45,37^A0N,45,45^FD<<EMPRESA>>^FS
^FO915,37^A0N,45,45^FD<<SIF>>^FS
^FO45,110^GB1090,4,4^FS
^FO45,140^A0N,66,66^FD<<PRODUTO>>^FS
^FO45,222^A0N,41,41^FDCódigo: <<CODIGO_PRODUTO>>^FS
^FO45,295^A0N,50,50^FDPeso líquido: <<PESO_LIQUIDO>> kg^FS
^FO45,362^A0N,41,41^FDPeso bruto: <<PESO_BRUTO>> kg^FS
^FO635,295^A0N,41,41^FDProdução: <<DATA_PRODUCAO>>^FS
^FO635,362^A0N,41,41^FDValidade: <<DATA_VALIDADE>>^FS
^FO45,443^A0N,41,41^FDCaixa: <<NUMERO_CAIXA>>^FS
^FO90,517^BY3^BCN,177,Y,N,N^FD<<CODIGO_BARRAS>>^FS
^XZ$zpl$),
 (103, 'Erro da estação (ZPL)', 'ZPL', 14, 1, 1,
$sql$SELECT coalesce(:NUMERO_CAIXA::text, '') AS numero_caixa, e.razao_social AS empresa,
       coalesce(pa.mensagem_erro, '') AS mensagem,
       coalesce(pa.string_plc, '') AS string_plc,
       to_char(coalesce(pa.data_criacao, zelta.sysdate()), 'DD/MM/YYYY HH24:MI:SS') AS data_hora
  FROM zelta_fis.empresa e
  LEFT JOIN zelta_pcp.producao_automatica pa
         ON pa.id_producao_automatica = CASE WHEN :NUMERO_CAIXA::text ~ '^[0-9]+$'
                                             THEN :NUMERO_CAIXA::text::numeric END
 WHERE e.codigo_empresa = :CODIGO_EMPRESA$sql$,
$zpl$^XA^CI28^PW800^LL560
^FO30,25^A0N,30,30^FD<<EMPRESA>>^FS
^FO30,75^GB740,3,3^FS
^FO30,100^A0N,60,60^FDCAIXA REJEITADA^FS
^FO30,185^FB740,4,5,L^A0N,30,30^FH^FD<<TEXTO MENSAGEM>>^FS
^FO30,330^A0N,26,26^FH^FD<<TEXTO STRING_PLC>>^FS
^FO30,370^A0N,26,26^FD<<DATA_HORA>>^FS
^FO60,410^BY2^BCN,100,Y,N,N^FD<<NUMERO_CAIXA>>^FS
^XZ$zpl$,
$zpl$^XA^CI28^PW1181^LL827
^FO45,37^A0N,45,45^FD<<EMPRESA>>^FS
^FO45,110^GB1090,4,4^FS
^FO45,148^A0N,89,89^FDCAIXA REJEITADA^FS
^FO45,273^FB1090,4,7,L^A0N,45,45^FH^FD<<TEXTO MENSAGEM>>^FS
^FO45,487^A0N,38,38^FH^FD<<TEXTO STRING_PLC>>^FS
^FO45,546^A0N,38,38^FD<<DATA_HORA>>^FS
^FO90,605^BY3^BCN,148,Y,N,N^FD<<NUMERO_CAIXA>>^FS
^XZ$zpl$)
ON CONFLICT (id_layout_exp) DO UPDATE
   SET descricao = EXCLUDED.descricao, tipo = EXCLUDED.tipo, id_idioma = EXCLUDED.id_idioma,
       ativo = EXCLUDED.ativo, novo_layout = EXCLUDED.novo_layout, sql = EXCLUDED.sql,
       layout_etiqueta = EXCLUDED.layout_etiqueta, layout_etiqueta_300dpi = EXCLUDED.layout_etiqueta_300dpi;

-- Layout 102, of fixed-width fields (the older kind): records of constants
-- and data columns, each field formatted by the database and the record
-- written as one line of a file. The constants carry the ZPL; the file is
-- in the printer's single-byte code page (^CI27). Line 2 prints it for the
-- fraldinha (order item 22); the bar code is the product and the box number.
INSERT INTO zelta_ven.layout_exp (id_layout_exp, descricao, tipo, id_idioma, ativo, novo_layout, sql) VALUES
 (102, 'Caixa de produção (campos fixos)', 'TXT', 14, 1, 0,
$sql$SELECT p.codigo_produto, p.descricao AS produto,
       :PESO_LIQUIDO::numeric AS peso_liquido,
       :DATA_PRODUCAO::timestamp AS data_producao,
       :DATA_VALIDADE::timestamp AS data_validade,
       coalesce(:NUMERO_CAIXA::text, '') AS numero_caixa,
       lpad(p.codigo_produto::text, 9, '0') || coalesce(:NUMERO_CAIXA::text, '') AS codigo_barras
  FROM zelta_ven.produto p
 WHERE p.codigo_produto = :CODIGO_PRODUTO::numeric$sql$)
ON CONFLICT (id_layout_exp) DO UPDATE
   SET descricao = EXCLUDED.descricao, tipo = EXCLUDED.tipo, id_idioma = EXCLUDED.id_idioma,
       ativo = EXCLUDED.ativo, novo_layout = EXCLUDED.novo_layout, sql = EXCLUDED.sql;

-- Its records and fields, laid anew on every load. Fixed records (fixo 1)
-- pad each field to its width (tamanho); free ones take the values as they
-- come; elimina_espaco_vazio 1 trims instead.
DELETE FROM zelta_ven.layout_exp_registro WHERE id_layout_exp = 102;
WITH registro AS (
    INSERT INTO zelta_ven.layout_exp_registro (id_layout_exp, ordem, descricao, fixo) VALUES
      (102, 1, 'Início', 0), (102, 2, 'Produto', 1), (102, 3, 'Código', 1), (102, 4, 'Peso', 1),
      (102, 5, 'Datas', 0), (102, 6, 'Caixa', 0), (102, 7, 'Código de barras', 0), (102, 8, 'Fim', 0)
    RETURNING id_layout_exp_registro, ordem)
INSERT INTO zelta_ven.layout_exp_campo
  (id_layout_exp_registro, ordem, nome, tipo, conteudo, formato, tamanho, elimina_espaco_vazio)
SELECT r.id_layout_exp_registro, c.ordem, c.nome, c.tipo, c.conteudo, c.formato, c.tamanho, c.elimina
  FROM registro r
  JOIN (VALUES
    (1, 1, 'Início', 'C', '^XA^CI27^PW800^LL560', NULL::varchar, NULL::numeric, 1),
    (2, 1, 'Posição', 'C', '^FO30,30^A0N,45,45^FD', NULL, NULL, 1),
    (2, 2, 'Produto', 'V', 'PRODUTO', NULL, 34, 0),
    (2, 3, 'Fim', 'C', '^FS', NULL, NULL, 1),
    (3, 1, 'Rótulo', 'C', '^FO30,95^A0N,28,28^FDCódigo:', NULL, 30, 0),
    (3, 2, 'Código', 'V', 'CODIGO_PRODUTO', 'FM999999990', 10, 0),
    (3, 3, 'Fim', 'C', '^FS', NULL, NULL, 1),
    (4, 1, 'Rótulo', 'C', '^FO30,140^A0N,34,34^FDPeso líquido:', NULL, 37, 0),
    (4, 2, 'Peso', 'V', 'PESO_LIQUIDO', '99990D000', 7, 0),
    (4, 3, 'Unidade', 'C', 'kg^FS', NULL, NULL, 1),
    (5, 1, 'Rótulo', 'C', '^FO30,195^A0N,28,28^FDProdução: ', NULL, NULL, 0),
    (5, 2, 'Produção', 'V', 'DATA_PRODUCAO', 'DD/MM/YYYY', NULL, 0),
    (5, 3, 'Rótulo', 'C', '   Validade: ', NULL, NULL, 0),
    (5, 4, 'Validade', 'V', 'DATA_VALIDADE', 'DD/MM/YYYY', NULL, 0),
    (5, 5, 'Fim', 'C', '^FS', NULL, NULL, 0),
    (6, 1, 'Rótulo', 'C', '^FO30,240^A0N,28,28^FDCaixa: ', NULL, NULL, 0),
    (6, 2, 'Caixa', 'V', 'NUMERO_CAIXA', NULL, NULL, 1),
    (6, 3, 'Fim', 'C', '^FS', NULL, NULL, 0),
    (7, 1, 'Código de barras', 'C', '^FO60,290^BY2^BCN,100,Y,N,N^FD', NULL, NULL, 0),
    (7, 2, 'Produto e caixa', 'V', 'CODIGO_BARRAS', NULL, NULL, 1),
    (7, 3, 'Fim', 'C', '^FS', NULL, NULL, 0),
    (8, 1, 'Fim', 'C', '^XZ', NULL, NULL, 1)
  ) AS c (registro, ordem, nome, tipo, conteudo, formato, tamanho, elimina) ON c.registro = r.ordem;

-- Lines: one whose conveyor has a PLC (OPC UA), one with a barcode reader
-- and a scale.
INSERT INTO zelta_pcp.linha_producao
  (id_linha_producao, codigo_empresa, descricao, ativa, tipo_processo, codigo_fabrica,
   codigo_almoxarifado_producao, utiliza_esteira_automatizada, fornecedor_esteira_automat, timeout_pesagem,
   imprime_etiqueta_erro, id_layout_pre_etq_erro, permite_selecionar_op, desativar_controle_pc_produz) VALUES
  (1, 1, 'Esteira 1 - Desossa (CLP)', 1, 'D', '7', 10, 1, 'Asuan', NULL, 1, 103, 0, 0),
  (2, 1, 'Esteira 2 - Embalagem (leitor e balança)', 1, 'D', '7', 10, 1, 'Leitor serial', 3000, 0, 103, 0, 0)
ON CONFLICT (id_linha_producao) DO NOTHING;

INSERT INTO zelta_pcp.usuario_linha_producao (usuario, id_linha_producao) VALUES
  ('OPERADOR', 1), ('OPERADOR', 2)
ON CONFLICT DO NOTHING;

INSERT INTO zelta_pcp.processo (id_processo, descricao) VALUES
  (1, 'Desossa'),
  (2, 'Embalagem')
ON CONFLICT (id_processo) DO NOTHING;

-- The PLC line packs by hand after deboning: its manual step names the
-- process of its order items and the storage location of its boxes.
INSERT INTO zelta_pcp.linha_producao_processo
  (id_linha_producao_processo, id_linha_producao, id_processo, sequencia, pesagem_entrada, pesagem_saida,
   agrupar, imprimir_etiqueta, codigo_almoxarifado) VALUES
  (1, 1, 1, 1, 'A', 'A', 1, 0, NULL),
  (2, 1, 2, 2, 'A', 'M', 1, 1, 11),
  (3, 2, 2, 1, 'A', 'A', 1, 1, NULL)
ON CONFLICT (id_linha_producao_processo) DO NOTHING;

-- Company parameters and box numbers: ten digits plus the factory code.
INSERT INTO zelta_pcp.parametros
  (codigo_empresa, producao, reprocessamento, reclassificacao, miudos, desossa, tipo_mov_industrializado,
   hora_inicio_dia, utiliza_controle_producao, atualiza_tara_embalagem, informar_layout_reprocesso,
   impressao_automatica_producao, tara_carretilha, tara_gancheira, imprime_lote_abate_testeira) VALUES
  (1, 101, 102, 103, 104, 105, 101, '05:00', 0, 0, 0, 1, 8.500, 1.200, 0)
ON CONFLICT (codigo_empresa) DO NOTHING;

INSERT INTO zelta_pcp.parametro_numero_etiqueta (codigo_empresa, formato_numero_caixa, imprime_empresa) VALUES
  (1, '0000000000', 1)
ON CONFLICT (codigo_empresa) DO NOTHING;

INSERT INTO zelta_pec.parametros (codigo_empresa, habilitado_ue) VALUES (1, 0)
ON CONFLICT (codigo_empresa) DO NOTHING;

-- Products.
INSERT INTO zelta_ven.linha (codigo_linha, descricao, origem) VALUES
  (1, 'Cortes bovinos resfriados', 'P'),
  (2, 'Carcaças', 'P')
ON CONFLICT (codigo_linha) DO NOTHING;

INSERT INTO zelta_mat.material (codigo_material, descricao, id_layout_exp, codigo_almoxarifado) VALUES
  (501, 'Cortes bovinos embalados', 101, 11),
  (502, 'Carcaça bovina', 101, 10)
ON CONFLICT (codigo_material) DO NOTHING;

INSERT INTO zelta_ven.embalagem (id_embalagem, descricao, peso, utiliza_embalagem_plastica, peso_embalagem_plastica) VALUES
  (1, 'Caixa de papelão 20 kg', 1.200, 0, NULL),
  (2, 'Caixa de papelão com saco plástico', 0.800, 1, 0.050)
ON CONFLICT (id_embalagem) DO NOTHING;

INSERT INTO zelta_ven.produto
  (sequencial_produto, codigo_produto, descricao, codigo_linha, codigo_material, id_embalagem, codigo_barra,
   peso_liquido, peso_bruto, permite_peso_padrao, tipo_peso_padrao, variacao_peso_padrao_minimo,
   variacao_peso_padrao_maximo, tipo_classificacao, utiliza_gancheira, tara_gancheira, tara_carretilha,
   tara_peca, dias_validade, quantidade_embalagem) VALUES
  -- Weighed within the order item's limits.
  (1001, 40101, 'Contrafilé resfriado', 1, 501, 1, '7890000401011',
   20.000, 21.500, 0, NULL, NULL, NULL, NULL, 0, NULL, NULL, 0.020, 30, 1),
  -- Recorded with the standard weight when the net weight is 11.8 to 12.3 kg.
  (1002, 40102, 'Fraldinha resfriada - peso padrão', 1, 501, 2, '7890000401028',
   12.000, 13.000, 1, 'V', 0.200, 0.300, NULL, 0, NULL, NULL, 0.010, 30, 1),
  -- Carcass on a trolley and hook (the company's tares apply).
  (1003, 40103, 'Meia carcaça bovina', 2, 502, NULL, '7890000401035',
   120.000, 130.000, 0, NULL, NULL, NULL, 'CCO', 1, NULL, NULL, NULL, 7, 1),
  -- Export cut: its destination groups boxes into sample lots.
  (1004, 40104, 'Acém resfriado - exportação', 1, 501, 1, '7890000401042',
   15.000, 16.500, 0, NULL, NULL, NULL, NULL, 0, NULL, NULL, 0.020, 60, 1)
ON CONFLICT (sequencial_produto) DO NOTHING;

-- Destinations: the domestic market's default and an export market that
-- separates lots of 100 kg and samples the first, the last and two spread
-- boxes of each.
INSERT INTO zelta_pec.destino_abate
  (id_destino_abate, sigla, descricao, mercado_interno, tipo_destino, utiliza_controle_peca,
   modelo_rastreabilidade, utiliza_separacao_lote, qtde_maxima_kg_lote, formatacao_lote, tempo_parada_lote,
   utiliza_coleta_lote, coleta_primeira_caixa_lote, coleta_ultima_caixa_lote, coleta_aleatoria_caixa_lote,
   qtde_caixa_coleta_lote, controle_lote_por_op) VALUES
  (1, 'MI', 'Mercado interno', 1, 'D', 0, 'N', 0, NULL, NULL, NULL, 0, 0, 0, 0, 0, 0),
  (2, 'EXP', 'Exportação com amostragem', 0, NULL, 0, 'S', 1, 100.000, 'AAMMDD-PPPPP-SSS', 0.041667,
   1, 1, 1, 1, 2, 0)
ON CONFLICT (id_destino_abate) DO NOTHING;

INSERT INTO zelta_ven.ordem_venda (id_ordem_venda, codigo_empresa, codigo_cliente, id_destino_abate) VALUES
  (1, 1, 9001, 2)
ON CONFLICT (id_ordem_venda) DO NOTHING;

INSERT INTO zelta_pcp.parametro_lote (id_parametro_lote, descricao, operacao) VALUES
  (1, 'Lote do dia de produção', 'D')
ON CONFLICT (id_parametro_lote) DO NOTHING;

-- Orders, pre-labels and the sample lot of the current production day.
DO $$
DECLARE
    v_inicio time := (SELECT hora_inicio_dia FROM zelta_pcp.parametros WHERE codigo_empresa = 1);
    v_dia    date := (zelta.sysdate() - coalesce(v_inicio, '00:00')::interval)::date;
    v_lote   varchar := to_char(v_dia, 'YYMMDD');
BEGIN
    INSERT INTO zelta_pcp.tabela_pcp
      (id_tabela_pcp, codigo_empresa, id_linha_producao, descricao, situacao, data_programacao, prioridade,
       operacao, situacao_historico) VALUES
      (1, 1, 1, 'Desossa do dia - Esteira 1', 'A', v_dia, 1, 'P', 'S'),
      (2, 1, 2, 'Embalagem do dia - Esteira 2', 'A', v_dia, 1, 'P', 'S')
    ON CONFLICT (id_tabela_pcp) DO UPDATE SET data_programacao = EXCLUDED.data_programacao, situacao = 'A';

    INSERT INTO zelta_pcp.item_tabela_pcp
      (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, situacao, prioridade_producao, id_processo,
       id_ordem_venda, quantidade_produzir, percentual_tolerancia, tipo_unidade_medida, data_producao,
       data_etiqueta, dias_validade, limite_minimo_peso, limite_maximo_peso, qtd_minima_pecas, qtd_maxima_pecas,
       numero_lote, id_parametro_lote, id_idioma, id_layout_exp, fator_rastreabilidade_desossa) VALUES
      (11, 1, 1001, 'A', 1, 2, NULL, 400, 5, 'U', v_dia, v_dia, 30, 10.000, 30.000, 1, 12, v_lote, 1, 14, 101, NULL),
      (12, 1, 1002, 'A', 2, 2, NULL, 300, 5, 'U', v_dia, v_dia, 30, NULL, NULL, 1, 10, v_lote, 1, 14, 101, NULL),
      (13, 1, 1003, 'A', 3, 2, NULL, 150, 0, 'U', v_dia, v_dia, 7, 80.000, 160.000, 0, 1, v_lote, 1, 14, 101, NULL),
      (14, 1, 1004, 'A', 4, 2, 1, 2000, 0, 'P', v_dia, v_dia, 60, 8.000, 25.000, 1, 12, v_lote, 1, 14, 101, NULL),
      (21, 2, 1001, 'A', 1, NULL, NULL, 300, 5, 'U', v_dia, v_dia, 30, 10.000, 30.000, 0, 12, v_lote, 1, 14, 101, NULL),
      (22, 2, 1002, 'A', 2, NULL, NULL, 300, 5, 'U', v_dia, v_dia, 30, NULL, NULL, 0, 10, v_lote, 1, 14, 102, NULL)
    ON CONFLICT (id_item_tabela_pcp) DO UPDATE
       SET data_producao = EXCLUDED.data_producao, data_etiqueta = EXCLUDED.data_etiqueta,
           numero_lote = EXCLUDED.numero_lote, situacao = 'A', id_layout_exp = EXCLUDED.id_layout_exp;

    -- Pre-labels ready for boxes: 1000000001.. on the PLC line (three
    -- products in turn, then the export cut from 1000000301), 2000000001..
    -- on the reader line.
    INSERT INTO zelta_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, sequencial_produto, id_tabela_pcp)
    SELECT 1000000000 + n, 1, 1001 + (n - 1) % 3, 1 FROM generate_series(1, 240) n
    ON CONFLICT (id_pre_etiqueta) DO NOTHING;
    INSERT INTO zelta_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, sequencial_produto, id_tabela_pcp)
    SELECT 1000000300 + n, 1, 1004, 1 FROM generate_series(1, 60) n
    ON CONFLICT (id_pre_etiqueta) DO NOTHING;
    INSERT INTO zelta_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, sequencial_produto, id_tabela_pcp)
    SELECT 2000000000 + n, 2, 1001 + (n - 1) % 2, 2 FROM generate_series(1, 300) n
    ON CONFLICT (id_pre_etiqueta) DO NOTHING;

    -- The export cut's open lot of the day with two boxes in it: the first
    -- (a sample, collected) and the second. Pre-label 1000000399 is a sample
    -- whose sample was never collected (ERROR_0018 when it reaches a line).
    INSERT INTO zelta_pcp.lote_separacao
      (id_lote_separacao, codigo_empresa, data_lote, sequencial_produto, sequencia_lote, peso_limite_lote,
       peso_produzido, total_amostras, situacao) VALUES
      (1, 1, v_dia, 1004, 1, 100.000, 30.000, 4, 'A')
    ON CONFLICT (id_lote_separacao) DO UPDATE SET data_lote = EXCLUDED.data_lote
     WHERE NOT EXISTS (SELECT 1 FROM zelta_pcp.lote_separacao o
                        WHERE o.data_lote = EXCLUDED.data_lote AND o.sequencia_lote = EXCLUDED.sequencia_lote
                          AND o.id_lote_separacao <> EXCLUDED.id_lote_separacao);

    -- New lots take their ids from the sequence, after the demo's.
    PERFORM setval('zelta_pcp.sq_lote_separacao',
                   greatest((SELECT max(id_lote_separacao) FROM zelta_pcp.lote_separacao)::bigint,
                            (SELECT last_value FROM zelta_pcp.sq_lote_separacao)));

    INSERT INTO zelta_pcp.pre_etiqueta
      (id_pre_etiqueta, id_linha_producao, sequencial_produto, id_tabela_pcp, data_criacao, peso_liquido, tara,
       pecas, id_lote_separacao, sequencia_etiqueta, amostra, amostra_automatica, data_separacao_amostra,
       user_separacao_amostra, data_coleta_amostra, ultima_etiqueta_lote) VALUES
      (1000000397, 1, 1004, 1, least(zelta.sysdate(), v_dia + interval '23 hours 58 minutes'), 15.000, 1.440, 12,
       1, 1, 'S', 1, least(zelta.sysdate(), v_dia + interval '23 hours 58 minutes'), 'OPERADOR',
       least(zelta.sysdate(), v_dia + interval '23 hours 59 minutes'), 0),
      (1000000398, 1, 1004, 1, least(zelta.sysdate(), v_dia + interval '23 hours 59 minutes'), 15.000, 1.440, 12,
       1, 2, 'N', NULL, NULL, NULL, NULL, 0),
      (1000000399, 1, 1004, 1, zelta.sysdate(), NULL, NULL, NULL, NULL, NULL, 'S', NULL, NULL, NULL, NULL, NULL)
    ON CONFLICT (id_pre_etiqueta) DO UPDATE
       SET data_criacao = EXCLUDED.data_criacao, data_separacao_amostra = EXCLUDED.data_separacao_amostra,
           data_coleta_amostra = EXCLUDED.data_coleta_amostra;
END
$$;

-- The demo workstation: PLC of the simulator (tools/plc-sim, default
-- items), the reader and the serial scale of the device simulators
-- (zelta-sim-leitor --link /tmp/zelta-leitor, zelta-sim-balanca --link
-- /tmp/zelta-balanca; a TCP scale on 127.0.0.1:4001 as second item) and a
-- 203 dpi printer on raw TCP 127.0.0.1:9100. The scale's frame is STX, the
-- stability character, a blank, six digits of grams and ETX ("S 012345"):
-- a serial packet is trimmed before it is read, so it must not start with
-- a blank.
INSERT INTO zelta_pcp.balanca (id_balanca, nome_modelo_balanca, descricao_balanca, rotina) VALUES
  (1, 'Genérica STX/ETX', 'Balança genérica (quadro STX … ETX)', 'G')
ON CONFLICT (id_balanca) DO NOTHING;

INSERT INTO zelta_pcp.parametro_balanca
  (id_parametro_balanca, codigo_empresa, estacao, inicio_string, fim_string, posicoes_peso, tamanho_string,
   numero_decimais, utiliza_estabilizacao_balanca, posicoes_estab, caracter_estab, quantidade_verificacao_peso,
   sleep, porta_leitor, bits_segundos_leitor, bits_dados_leitor, bits_parada_leitor, paridade_leitor,
   controle_fluxo_leitor, string_inicio_leitor, string_fim_leitor, terminal_sem_porta_serial,
   usa_spool_impressao_etiqueta, porta_impressora_1, plc_comunicacao, plc_tag_server, plc_tag_identificador,
   plc_tag_read_item1, plc_tag_write_item1, resolucao_impressora_zebra) VALUES
  (1, 1, 'ESTACAO-DEMO', 2, 3, 3, 6, 3, 1, 1, 'S', 3, 0, '/tmp/zelta-leitor', 9600, 8, 1, 'Nenhum', 'Nenhum',
   chr(2), chr(13) || chr(10), 0, 0, '127.0.0.1:9100', 'OPC', 'opc.tcp://127.0.0.1:4840',
   'ns=1;s=Esteira.Identificador', 'ns=1;s=Esteira.Dados', 'ns=1;s=Esteira.Confirmacao', '1')
ON CONFLICT (id_parametro_balanca) DO UPDATE
   SET posicoes_peso = EXCLUDED.posicoes_peso, posicoes_estab = EXCLUDED.posicoes_estab;

INSERT INTO zelta_pcp.parametro_balanca_item
  (id_parametro_balanca_item, id_parametro_balanca, id_balanca, padrao, comunicacao, porta, ip, ip_porta,
   bits_segundos, bits_dados, bits_parada, paridade, controle_fluxo, tamanho_buffer, detectar_porta_serial) VALUES
  (1, 1, 1, 1, 'S', '/tmp/zelta-balanca', NULL, NULL, 9600, 8, 1, 'Nenhum', 'Nenhum', 8, 0),
  (2, 1, 1, 0, 'I', NULL, '127.0.0.1', 4001, NULL, NULL, NULL, NULL, NULL, 8, 0)
ON CONFLICT (id_parametro_balanca_item) DO UPDATE SET tamanho_buffer = EXCLUDED.tamanho_buffer;
