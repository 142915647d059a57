#pragma once
// Statements of the cycle's pre-label and line checks.
namespace zelta::estacao::sql {

// The box's line, as long as it is active, automated, of a permitted
// company and the connected user runs some line (one row at most).
inline constexpr const char *Q_LinhaProducao = R"SQL(
SELECT l.id_linha_producao, l.codigo_empresa, l.descricao, l.codigo_almoxarifado_producao,
       l.fornecedor_esteira_automat, l.utiliza_esteira_automatizada, l.id_layout_pre_etq_produto,
       l.layout_pre_etq_quantidade, l.tipo_processo, l.codigo_fabrica, l.desativar_controle_pc_produz,
       l.permite_selecionar_op, l.lote_abate_etiqueta_op_destino, l.informar_qtde_pecas,
       l.possui_etapas_producao, l.localiza_op_said_prod_codbarra, l.identifica_produto_produzir,
       l.permite_alt_dt_impres_sd_prd, l.id_layout_etq_entrada_desossa, l.id_layout_pre_etq_erro,
       l.imprime_etiqueta_erro, l.timeout_pesagem
  FROM zelta_pcp.linha_producao l
  JOIN zelta_fis.empresa e ON e.codigo_empresa = l.codigo_empresa
 WHERE l.id_linha_producao = :id_linha_producao
   AND l.ativa = 1
   AND l.utiliza_esteira_automatizada = 1
   AND l.codigo_empresa IN (SELECT ep.codigo_empresa FROM zelta.empresas_permitidas ep)
   AND EXISTS (SELECT 1 FROM zelta_pcp.usuario_linha_producao u WHERE u.usuario = upper(session_user))
)SQL";

// A row when the pre-label already has a production entry (ERROR_0005).
inline constexpr const char *Q_PreEtiquetaProduzida = R"SQL(
SELECT id_lote_entrada
  FROM zelta_pcp.producao_automatica
 WHERE id_pre_etiqueta = :id_pre_etiqueta
   AND id_lote_entrada IS NOT NULL
)SQL";

// The pre-label with its line's company (cycle; no row is ERROR_0004).
inline constexpr const char *Q_PreEtiquetaLinha = R"SQL(
SELECT pe.id_pre_etiqueta, pe.id_linha_producao, pe.amostra, pe.data_coleta_amostra, l.codigo_empresa
  FROM zelta_pcp.pre_etiqueta pe
  JOIN zelta_pcp.linha_producao l ON l.id_linha_producao = pe.id_linha_producao
 WHERE pe.id_pre_etiqueta = :id_pre_etiqueta
)SQL";

// The box's checks in one round trip: whether the pre-label was recorded
// (Q_PreEtiquetaProduzida, as PRODUZIDA), the pre-label with its line's
// company (Q_PreEtiquetaLinha, columns PE_*; PE_ID_PRE_ETIQUETA null: none)
// and, from ID_LINHA_PRODUCAO on, the pre-label's line as Q_LinhaProducao
// reads it (null columns when it gives no row).
inline constexpr const char *Q_PreEtiquetaELinha = R"SQL(
SELECT EXISTS (SELECT 1 FROM zelta_pcp.producao_automatica a
                WHERE a.id_pre_etiqueta = :id_pre_etiqueta
                  AND a.id_lote_entrada IS NOT NULL) AS produzida,
       pe.id_pre_etiqueta AS pe_id_pre_etiqueta, pe.id_linha_producao AS pe_id_linha_producao,
       pe.amostra AS pe_amostra, pe.data_coleta_amostra AS pe_data_coleta_amostra,
       pe.codigo_empresa AS pe_codigo_empresa,
       l.id_linha_producao, l.codigo_empresa, l.descricao, l.codigo_almoxarifado_producao,
       l.fornecedor_esteira_automat, l.utiliza_esteira_automatizada, l.id_layout_pre_etq_produto,
       l.layout_pre_etq_quantidade, l.tipo_processo, l.codigo_fabrica, l.desativar_controle_pc_produz,
       l.permite_selecionar_op, l.lote_abate_etiqueta_op_destino, l.informar_qtde_pecas,
       l.possui_etapas_producao, l.localiza_op_said_prod_codbarra, l.identifica_produto_produzir,
       l.permite_alt_dt_impres_sd_prd, l.id_layout_etq_entrada_desossa, l.id_layout_pre_etq_erro,
       l.imprime_etiqueta_erro, l.timeout_pesagem
  FROM (SELECT 1) u
  LEFT JOIN (SELECT p.id_pre_etiqueta, p.id_linha_producao, p.amostra, p.data_coleta_amostra, lp.codigo_empresa
               FROM zelta_pcp.pre_etiqueta p
               JOIN zelta_pcp.linha_producao lp ON lp.id_linha_producao = p.id_linha_producao
              WHERE p.id_pre_etiqueta = :id_pre_etiqueta) pe ON true
  LEFT JOIN zelta_pcp.linha_producao l
         ON l.id_linha_producao = pe.id_linha_producao
        AND l.ativa = 1
        AND l.utiliza_esteira_automatizada = 1
        AND EXISTS (SELECT 1 FROM zelta_fis.empresa e WHERE e.codigo_empresa = l.codigo_empresa)
        AND l.codigo_empresa IN (SELECT ep.codigo_empresa FROM zelta.empresas_permitidas ep)
        AND EXISTS (SELECT 1 FROM zelta_pcp.usuario_linha_producao x WHERE x.usuario = upper(session_user))
)SQL";

// The pre-label read by a barcode reader, before the box is weighed.
inline constexpr const char *Q_PreEtiquetaLeitor = R"SQL(
SELECT pe.id_pre_etiqueta, pe.id_linha_producao, pe.amostra, pe.data_coleta_amostra
  FROM zelta_pcp.pre_etiqueta pe
 WHERE pe.id_pre_etiqueta = :id_pre_etiqueta
)SQL";

} // namespace zelta::estacao::sql
