#pragma once
// Statements of the station window, written once and used by the window and
// the automation thread alike. Values are always bound.
namespace zelta::estacao::sql {

// Lines the connected user may run, after a fixed "TODAS" row (line 0).
inline constexpr const char *Q_Empresa = R"SQL(
SELECT 0 AS id_linha_producao, 1 AS codigo_empresa, 'TODAS' AS descricao,
       NULL::numeric AS codigo_almoxarifado_producao, NULL::varchar AS fornecedor_esteira_automat,
       1 AS utiliza_esteira_automatizada, NULL::numeric AS id_layout_pre_etq_produto,
       NULL::numeric AS layout_pre_etq_quantidade, NULL::varchar AS tipo_processo,
       NULL::varchar AS codigo_fabrica, NULL::numeric AS desativar_controle_pc_produz,
       NULL::numeric AS permite_selecionar_op, NULL::numeric AS lote_abate_etiqueta_op_destino,
       NULL::numeric AS informar_qtde_pecas, NULL::numeric AS possui_etapas_producao,
       NULL::numeric AS localiza_op_said_prod_codbarra, NULL::numeric AS identifica_produto_produzir,
       NULL::numeric AS permite_alt_dt_impres_sd_prd, NULL::numeric AS id_layout_etq_entrada_desossa,
       NULL::numeric AS id_layout_pre_etq_erro, 1 AS imprime_etiqueta_erro, 7000 AS timeout_pesagem
UNION ALL
SELECT l.id_linha_producao, l.codigo_empresa, l.descricao, l.codigo_almoxarifado_producao,
       l.fornecedor_esteira_automat, l.utiliza_esteira_automatizada, l.id_layout_pre_etq_produto,
       l.layout_pre_etq_quantidade, l.tipo_processo, l.codigo_fabrica, l.desativar_controle_pc_produz,
       l.permite_selecionar_op, l.lote_abate_etiqueta_op_destino, l.informar_qtde_pecas,
       l.possui_etapas_producao, l.localiza_op_said_prod_codbarra, l.identifica_produto_produzir,
       l.permite_alt_dt_impres_sd_prd, l.id_layout_etq_entrada_desossa, l.id_layout_pre_etq_erro,
       l.imprime_etiqueta_erro, l.timeout_pesagem
  FROM zelta_pcp.linha_producao l
  JOIN zelta_fis.empresa e ON e.codigo_empresa = l.codigo_empresa
  JOIN zelta_pcp.usuario_linha_producao u ON u.id_linha_producao = l.id_linha_producao
 WHERE l.ativa = 1
   AND l.utiliza_esteira_automatizada = 1
   AND l.codigo_empresa IN (SELECT ep.codigo_empresa FROM zelta.empresas_permitidas ep)
   AND u.usuario = upper(session_user)
 ORDER BY descricao
)SQL";

// Production parameters of one company. AGORA is the plant clock read by
// the same statement as HORA_TRANSACAO: a box's day and dates come from one
// reading.
inline constexpr const char *Q_Parametros = R"SQL(
SELECT zelta.sysdate() AS agora, t.producao, t.reprocessamento, t.reclassificacao, t.miudos, t.desossa,
       to_char(t.hora_inicio_dia, 'HH24:MI') AS hora_inicio_dia,
       to_char(zelta.sysdate(), 'HH24:MI') AS hora_transacao,
       t.atualiza_tara_embalagem, t.informar_layout_reprocesso, t.impressao_automatica_producao,
       t.impressao_automatica_miudos, t.impressao_automatica_tendal, t.sql_carne_com_osso,
       t.utiliza_estocagem_producao, t.utiliza_estocagem_miudos, t.tipo_mov_industrializado,
       t.tara_carretilha, t.tara_gancheira, t.desmontar_pallet_ler_etq_exp,
       coalesce((SELECT pp.habilitado_ue FROM zelta_pec.parametros pp
                  WHERE pp.codigo_empresa = t.codigo_empresa), 0) AS habilitado_ue,
       t.imprime_lote_abate_testeira, t.utiliza_controle_paradas, t.id_motivo_estorno,
       p.imprime_empresa, e.sif
  FROM zelta_pcp.parametros t
  JOIN zelta_pcp.parametro_numero_etiqueta p ON p.codigo_empresa = t.codigo_empresa
  JOIN zelta_fis.empresa e ON e.codigo_empresa = t.codigo_empresa
 WHERE t.codigo_empresa = :codigo_empresa
)SQL";

// The line's processes whose output is weighed by hand, in line order.
inline constexpr const char *Q_Processo = R"SQL(
SELECT lp.id_linha_producao_processo, lp.id_linha_producao, lp.id_processo,
       p.descricao AS descricao_processo, lp.sequencia, lp.pesagem_entrada,
       CASE lp.pesagem_entrada WHEN 'A' THEN 'Automática' ELSE 'Manual' END AS descricao_entrada,
       lp.pesagem_saida,
       CASE lp.pesagem_saida WHEN 'A' THEN 'Automática' ELSE 'Manual' END AS descricao_saida,
       lp.agrupar, lp.imprimir_etiqueta, lp.codigo_almoxarifado,
       (SELECT count(*) FROM zelta_pcp.linha_producao_processo irmao
         WHERE irmao.id_linha_producao = lp.id_linha_producao
           AND irmao.agrupar = lp.agrupar) AS possui_processo_irmao
  FROM zelta_pcp.processo p
  JOIN zelta_pcp.linha_producao_processo lp ON lp.id_processo = p.id_processo
 WHERE lp.id_linha_producao = :ID_LINHA_PRODUCAO
   AND lp.pesagem_saida = 'M'
 ORDER BY lp.sequencia
)SQL";

// The station's log of one day, for one line or (0) every line, newest
// first. The day is a range so that the log's index serves it. A row whose
// pre-label names no known pre-label (rows written before such rows got a
// null one) is listed with the rows without one, never dropped. The day's
// rows are taken in two branches of which the value given runs one: one
// condition "every line or this one" would leave the server's cached plan
// reading every line's rows of the day for each line's refresh, after every
// box of every station. A line's day is one range of (line, time), which
// only the line's index can serve: with the value unknown to the cached
// plan, the day's index looked as good to the server. Rows without a known
// pre-label are looked up row by row: OFFSET 0 keeps the server from
// turning the test into one that reads every pre-label into a hash (it did
// so for each refresh, once its estimate of the day's rows was large).
inline constexpr const char *MainTable = R"SQL(
WITH pa AS (
    SELECT d.* FROM zelta_pcp.producao_automatica d
     WHERE :id_linha_producao <> 0
       AND (d.id_linha_producao, d.data_criacao) >= (:id_linha_producao::numeric, :data_criacao::date::timestamp)
       AND (d.id_linha_producao, d.data_criacao) < (:id_linha_producao::numeric, (:data_criacao::date + 1)::timestamp)
    UNION ALL
    SELECT d.* FROM zelta_pcp.producao_automatica d
     WHERE :id_linha_producao = 0
       AND d.data_criacao >= :data_criacao::date
       AND d.data_criacao < :data_criacao::date + 1
)
SELECT pa.id_producao_automatica, pa.id_pre_etiqueta::text AS id_pre_etiqueta, pa.id_linha_producao,
       pa.data_criacao, pa.mensagem_erro AS mensagem, le.data_etiqueta,
       coalesce(le.id_tabela_pcp, pa.id_tabela_pcp) AS op, le.numero_caixa,
       le.peso + CASE WHEN pr.tara_producao = 0 THEN le.tara_total ELSE pr.tara_producao END AS peso,
       CASE WHEN pr.tara_producao = 0 THEN le.tara_total ELSE pr.tara_producao END AS tara,
       coalesce(le.peso, pe.peso_liquido) AS peso_liquido,
       pr.codigo_produto, pr.descricao AS descproduto, le.quantidade AS qtd_pecas, pa.id_lote_entrada
  FROM pa
  LEFT JOIN zelta_pcp.lote_entrada le ON le.id_lote_entrada = pa.id_lote_entrada
  JOIN zelta_pcp.pre_etiqueta pe ON pe.id_pre_etiqueta = pa.id_pre_etiqueta
  JOIN zelta_ven.produto pr ON pr.sequencial_produto = pe.sequencial_produto
 WHERE pa.origem_automatica = 1
UNION ALL
SELECT pa.id_producao_automatica, pa.id_pre_etiqueta::text, pa.id_linha_producao, pa.data_criacao,
       pa.mensagem_erro, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, pa.id_lote_entrada
  FROM pa
 WHERE pa.id_pre_etiqueta IS NULL
    OR NOT EXISTS (SELECT 1
                     FROM zelta_pcp.pre_etiqueta pe
                     JOIN zelta_ven.produto pr ON pr.sequencial_produto = pe.sequencial_produto
                    WHERE pe.id_pre_etiqueta = pa.id_pre_etiqueta
                   OFFSET 0)
 ORDER BY id_producao_automatica DESC
)SQL";

// MainTable's rows of the day from the moment :desde on (null: the whole
// day, as MainTable), for the refresh after each box: it reads the rows
// added since the grid's newest (with a margin for rows whose transaction
// committed late), not the whole day again: at a box a second, a line's day
// grows to tens of thousands of rows, and reading them all after each box
// cost the server a quarter of a second per box by the day's end. The log
// is only added to, so the grid merged from these rows is MainTable's.
inline constexpr const char *MainTableDesde = R"SQL(
WITH pa AS (
    SELECT d.* FROM zelta_pcp.producao_automatica d
     WHERE :id_linha_producao <> 0
       AND (d.id_linha_producao, d.data_criacao) >= (:id_linha_producao::numeric,
                                                 greatest(:data_criacao::date::timestamp, :desde::timestamp))
       AND (d.id_linha_producao, d.data_criacao) < (:id_linha_producao::numeric, (:data_criacao::date + 1)::timestamp)
    UNION ALL
    SELECT d.* FROM zelta_pcp.producao_automatica d
     WHERE :id_linha_producao = 0
       AND d.data_criacao >= greatest(:data_criacao::date::timestamp, :desde::timestamp)
       AND d.data_criacao < :data_criacao::date + 1
)
SELECT pa.id_producao_automatica, pa.id_pre_etiqueta::text AS id_pre_etiqueta, pa.id_linha_producao,
       pa.data_criacao, pa.mensagem_erro AS mensagem, le.data_etiqueta,
       coalesce(le.id_tabela_pcp, pa.id_tabela_pcp) AS op, le.numero_caixa,
       le.peso + CASE WHEN pr.tara_producao = 0 THEN le.tara_total ELSE pr.tara_producao END AS peso,
       CASE WHEN pr.tara_producao = 0 THEN le.tara_total ELSE pr.tara_producao END AS tara,
       coalesce(le.peso, pe.peso_liquido) AS peso_liquido,
       pr.codigo_produto, pr.descricao AS descproduto, le.quantidade AS qtd_pecas, pa.id_lote_entrada
  FROM pa
  LEFT JOIN zelta_pcp.lote_entrada le ON le.id_lote_entrada = pa.id_lote_entrada
  JOIN zelta_pcp.pre_etiqueta pe ON pe.id_pre_etiqueta = pa.id_pre_etiqueta
  JOIN zelta_ven.produto pr ON pr.sequencial_produto = pe.sequencial_produto
 WHERE pa.origem_automatica = 1
UNION ALL
SELECT pa.id_producao_automatica, pa.id_pre_etiqueta::text, pa.id_linha_producao, pa.data_criacao,
       pa.mensagem_erro, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, pa.id_lote_entrada
  FROM pa
 WHERE pa.id_pre_etiqueta IS NULL
    OR NOT EXISTS (SELECT 1
                     FROM zelta_pcp.pre_etiqueta pe
                     JOIN zelta_ven.produto pr ON pr.sequencial_produto = pe.sequencial_produto
                    WHERE pe.id_pre_etiqueta = pa.id_pre_etiqueta
                   OFFSET 0)
 ORDER BY id_producao_automatica DESC
)SQL";

} // namespace zelta::estacao::sql
