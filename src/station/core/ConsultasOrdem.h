#pragma once
// Statements that find the box's production order and item and load the
// product's details.
namespace zelta::estacao::sql {

// Candidate items: first those of the company's default order, then those
// of the orders scheduled for :data on the line by priority. A product
// code '0' means any product and a process 0 any process. Under production
// control the default order must be running ('Iniciada', history 'S'); a
// scheduled one may also be open ('A').
inline constexpr const char *Q_OrdemProducaoDefault = R"SQL(
SELECT c.id_tabela_pcp, c.id_item_tabela_pcp, c.generica, c.id_linha_producao, c.data_etiqueta
  FROM (SELECT DISTINCT ON (u.id_tabela_pcp, u.id_item_tabela_pcp) u.*
          FROM (SELECT 1 AS busca, t.prioridade, i.prioridade_producao,
                       to_char(t.id_tabela_pcp, 'FM000000000') AS id_tabela_pcp, i.id_item_tabela_pcp,
                       CASE WHEN t.data_programacao IS NULL THEN 1 ELSE 0 END AS generica,
                       t.id_linha_producao, i.data_etiqueta
                  FROM zelta_pcp.parametros p
                  JOIN zelta_pcp.tabela_pcp t ON t.id_tabela_pcp = p.id_tabela_pcp
                  JOIN zelta_pcp.item_tabela_pcp i ON i.id_tabela_pcp = t.id_tabela_pcp
                  JOIN zelta_ven.produto pr ON pr.sequencial_produto = i.sequencial_produto
                 WHERE p.codigo_empresa = :codigo_empresa
                   AND (:codigo_produto::text = '0' OR pr.codigo_produto = :codigo_produto::numeric)
                   AND t.id_linha_producao = :id_linha_producao
                   AND t.situacao = 'A'
                   AND i.situacao = 'A'
                   AND (:id_processo = 0 OR coalesce(i.id_processo, 0) = :id_processo)
                   AND (coalesce(p.utiliza_controle_producao, 0) <> 1
                        OR (zelta_pcp.pkg_historico_horas_tabela_pcp__situacao_tabela_pcp(t.id_tabela_pcp) = 'Iniciada'
                            AND t.situacao_historico = 'S'))
                UNION ALL
                SELECT 2, t.prioridade, i.prioridade_producao,
                       to_char(t.id_tabela_pcp, 'FM000000000'), i.id_item_tabela_pcp,
                       CASE WHEN t.data_programacao IS NULL THEN 1 ELSE 0 END,
                       t.id_linha_producao, i.data_etiqueta
                  FROM zelta_pcp.tabela_pcp t
                  JOIN zelta_pcp.item_tabela_pcp i ON i.id_tabela_pcp = t.id_tabela_pcp
                  JOIN zelta_ven.produto pr ON pr.sequencial_produto = i.sequencial_produto
                  LEFT JOIN zelta_pcp.parametros p ON p.codigo_empresa = t.codigo_empresa
                 WHERE t.data_programacao >= :data::date
                   AND t.data_programacao < :data::date + 1
                   AND (:codigo_produto::text = '0' OR pr.codigo_produto = :codigo_produto::numeric)
                   AND t.id_linha_producao = :id_linha_producao
                   AND t.situacao = 'A'
                   AND i.situacao = 'A'
                   AND (:id_processo = 0 OR coalesce(i.id_processo, 0) = :id_processo)
                   AND (coalesce(p.utiliza_controle_producao, 0) <> 1
                        OR (zelta_pcp.pkg_historico_horas_tabela_pcp__situacao_tabela_pcp(t.id_tabela_pcp) = 'Iniciada'
                            AND t.situacao_historico IN ('A', 'S')))) u
         ORDER BY u.id_tabela_pcp, u.id_item_tabela_pcp, u.busca) c
 ORDER BY c.busca, c.prioridade, c.prioridade_producao, c.id_item_tabela_pcp
)SQL";

// Active items of the line's active orders for the product that the
// line's shift shows now, by priority and label date.
inline constexpr const char *Q_Prioridade_OP = R"SQL(
SELECT to_char(t.id_tabela_pcp, 'FM000000000') AS id_tabela_pcp, t.prioridade,
       coalesce(date_trunc('day', i.data_etiqueta), date_trunc('day', zelta.sysdate())) AS data_etiqueta_ordem,
       i.id_item_tabela_pcp, CASE WHEN t.data_programacao IS NULL THEN 1 ELSE 0 END AS generica,
       i.data_etiqueta, t.descricao
  FROM zelta_pcp.tabela_pcp t
  JOIN zelta_pcp.linha_producao lp ON lp.id_linha_producao = t.id_linha_producao
  JOIN zelta_pcp.item_tabela_pcp i ON i.id_tabela_pcp = t.id_tabela_pcp
  JOIN zelta_ven.produto pr ON pr.sequencial_produto = i.sequencial_produto
  LEFT JOIN zelta_pcp.parametros p ON p.codigo_empresa = t.codigo_empresa
 WHERE lp.id_linha_producao = :id_linha_producao
   AND pr.codigo_produto = :codigo_produto
   AND t.situacao = 'A'
   AND i.situacao = 'A'
   AND (:id_processo = 0 OR coalesce(i.id_processo, 0) = :id_processo)
   AND coalesce(zelta_pcp.pkg_linha_producao__visualizaopturno(t.id_tabela_pcp, lp.id_linha_producao, 'I'), 1) = 1
   AND (coalesce(p.utiliza_controle_producao, 0) <> 1
        OR (zelta_pcp.pkg_historico_horas_tabela_pcp__situacao_tabela_pcp(t.id_tabela_pcp) = 'Iniciada'
            AND t.situacao_historico IN ('A', 'S')))
 ORDER BY t.prioridade, i.prioridade_producao, data_etiqueta_ordem, i.id_item_tabela_pcp
)SQL";

// The candidate orders (:ordens, an array of order ids), with their
// open item for the product (none: null item columns). On lines where the
// user may not choose, only the first item by priority is kept.
// ID_TABELA_PCP is the order's; the item's order is ID_TABELA_PCP_ITEM.
inline constexpr const char *Q_OrdemProducao = R"SQL(
SELECT o.id_tabela_pcp, o.descricao, o.operacao, o.id_item_tabela_pcp, o.situacao, o.codigo_produto,
       o.prioridade_producao, o.id_tabela_pcp_item, o.codigo_almoxarifado, o.imprime_etiqueta_pallet,
       o.id_layout_etiqueta_pallet, o.quantidade_produzida_pallet, o.unidade_produzida_pallet,
       o.enderecar_automaticamente, o.id_endereco_almoxarifado, o.pallet_distinto, o.exige_etiqueta_interna
  FROM (SELECT t.id_tabela_pcp, t.id_tabela_pcp || ' - ' || t.descricao AS descricao, t.operacao, t.prioridade,
               it.id_item_tabela_pcp, it.situacao, it.codigo_produto, it.prioridade_producao,
               it.id_tabela_pcp AS id_tabela_pcp_item, it.codigo_almoxarifado, it.imprime_etiqueta_pallet,
               it.id_layout_etiqueta_pallet, it.quantidade_produzida_pallet,
               CASE WHEN it.unidade_produzida_pallet = 'C' THEN 'Cx' ELSE 'Kg' END AS unidade_produzida_pallet,
               coalesce(it.enderecar_automaticamente, 0) AS enderecar_automaticamente,
               it.id_endereco_almoxarifado, it.pallet_distinto, it.exige_etiqueta_interna,
               coalesce(lp.permite_selecionar_op, 1) AS permite_selecionar_op,
               row_number() OVER (ORDER BY t.prioridade, it.prioridade_producao, t.id_tabela_pcp,
                                           it.id_item_tabela_pcp) AS posicao
          FROM zelta_pcp.tabela_pcp t
          JOIN zelta_pcp.linha_producao lp ON lp.id_linha_producao = t.id_linha_producao
          LEFT JOIN (SELECT i.*, pr.codigo_produto, m.codigo_almoxarifado
                       FROM zelta_pcp.item_tabela_pcp i
                       JOIN zelta_ven.produto pr ON pr.sequencial_produto = i.sequencial_produto
                       JOIN zelta_mat.material m ON m.codigo_material = pr.codigo_material
                      WHERE pr.codigo_produto = :codigo_produto
                        AND i.situacao <> 'C') it ON it.id_tabela_pcp = t.id_tabela_pcp
         WHERE t.id_tabela_pcp = ANY(:ordens)
           AND coalesce(zelta_pcp.pkg_linha_producao__visualizaopturno(t.id_tabela_pcp, t.id_linha_producao, 'I'), 1) = 1) o
 WHERE o.permite_selecionar_op <> 0 OR o.posicao = 1
 ORDER BY o.prioridade, o.posicao
)SQL";

// The product and, when the item belongs to the order, the order item with
// its lot, sales order and destination, for the entry's origin; and the
// piece control of the item's destination as Q_ControlePecaOrdemVenda reads
// it (an item without a sales order: the domestic market's default, as
// Q_ControlePecaMercadoInterno), in the same round trip.
inline constexpr const char *Q_DetalhesProduto = R"SQL(
SELECT p.sequencial_produto, p.codigo_produto, p.descricao,
       p.permite_peso_padrao, p.tipo_peso_padrao, p.peso_liquido,
       p.variacao_peso_padrao_minimo, p.variacao_peso_padrao_maximo,
       coalesce(p.peso_bruto, 0) AS peso_bruto,
       p.tipo_classificacao, p.utiliza_gancheira, p.tara_gancheira, p.tara_carretilha,
       coalesce(op.origem, l.origem) AS origem,
       op.id_tabela_pcp, op.id_item_tabela_pcp, op.id_ordem_venda, op.data_producao, op.operacao,
       coalesce(op.qtd_minima_pecas, 0) AS qtd_minima_pecas,
       coalesce(op.qtd_maxima_pecas, 0) AS qtd_maxima_pecas,
       op.quantidade_produzir * (1 + coalesce(op.percentual_tolerancia, 0) / 100) AS quantidade_produzir,
       coalesce(op.dias_validade, p.dias_validade) AS dias_validade,
       coalesce(op.tipo_unidade_medida, 'U') AS tipo_unidade_medida,
       coalesce(op.limite_minimo_peso, 0) AS limite_minimo_peso,
       coalesce(op.limite_maximo_peso, 0) AS limite_maximo_peso,
       op.numero_lote, op.operacao_lote, op.id_parametro_lote,
       coalesce(op.id_idioma, le.id_idioma) AS id_idioma,
       (CASE WHEN p.calcula_validade = 'A' THEN op.data_abate ELSE op.data_etiqueta END)
         + make_interval(days => coalesce(op.dias_validade, p.dias_validade)::int) AS data_validade,
       op.data_etiqueta, op.data_abate, op.sexo,
       p.codigo_barra, p.id_embalagem, p.quantidade_embalagem, p.embalagem_individual, p.embalagem_coletiva,
       p.especie_volume, p.valida_producao_peso_padrao,
       coalesce(op.id_layout_exp, m.id_layout_exp) AS id_layout_exp,
       op.tara_ordem_producao, p.imprime_validade, op.tara_embalagem AS tara_embalagem_ordem,
       p.dias_congelamento, p.limite_peso, p.ativo, op.lote_abate_etiqueta,
       CASE WHEN op.operacao = 'P' AND (p.exige_etiqueta_interna = 1 OR op.destino_exige_etiqueta = 1)
            THEN 1 ELSE 0 END AS exige_etiqueta_interna,
       CASE WHEN op.id_ordem_venda IS NOT NULL
            THEN (SELECT da.utiliza_controle_peca
                    FROM zelta_pec.destino_abate da
                    JOIN zelta_ven.ordem_venda ov ON ov.id_destino_abate = da.id_destino_abate
                   WHERE ov.id_ordem_venda = op.id_ordem_venda
                   LIMIT 1)
            ELSE (SELECT da.utiliza_controle_peca
                    FROM zelta_pec.destino_abate da
                   WHERE da.mercado_interno = 1
                     AND da.tipo_destino = 'D'
                   ORDER BY da.id_destino_abate
                   LIMIT 1)
       END AS utiliza_controle_peca
  FROM zelta_ven.produto p
  JOIN zelta_ven.linha l ON l.codigo_linha = p.codigo_linha
  JOIN zelta_mat.material m ON m.codigo_material = p.codigo_material
  LEFT JOIN zelta_ven.layout_exp le ON le.id_layout_exp = m.id_layout_exp
  LEFT JOIN (SELECT i.*, t.origem, t.operacao, pl.operacao AS operacao_lote,
                    da.exige_etiqueta_interna AS destino_exige_etiqueta
               FROM zelta_pcp.item_tabela_pcp i
               JOIN zelta_pcp.tabela_pcp t ON t.id_tabela_pcp = i.id_tabela_pcp
               LEFT JOIN zelta_pcp.parametro_lote pl ON pl.id_parametro_lote = i.id_parametro_lote
               LEFT JOIN zelta_ven.ordem_venda ov ON ov.id_ordem_venda = i.id_ordem_venda
               LEFT JOIN zelta_pec.destino_abate da ON da.id_destino_abate = ov.id_destino_abate
              WHERE i.id_item_tabela_pcp = :id_item_tabela_pcp
                AND i.id_tabela_pcp = :ordem_producao) op ON op.sequencial_produto = p.sequencial_produto
 WHERE p.codigo_produto = :codigo_produto
   AND coalesce(op.origem, l.origem) = :origem
)SQL";

// State of the resolved item ('C': ERROR_0016).
inline constexpr const char *Q_SituacaoItem = R"SQL(
SELECT i.situacao, i.quantidade_produzida, i.id_processo
  FROM zelta_pcp.item_tabela_pcp i
  JOIN zelta_ven.produto p ON p.sequencial_produto = i.sequencial_produto
 WHERE i.id_item_tabela_pcp = :id_item_tabela_pcp
)SQL";

// Piece control of the destination of the item's sales order.
inline constexpr const char *Q_ControlePecaOrdemVenda = R"SQL(
SELECT da.utiliza_controle_peca
  FROM zelta_pec.destino_abate da
  JOIN zelta_ven.ordem_venda ov ON ov.id_destino_abate = da.id_destino_abate
 WHERE ov.id_ordem_venda = :ID_ORDEM_VENDA
)SQL";

// Piece control of the domestic market's default destination.
inline constexpr const char *Q_ControlePecaMercadoInterno = R"SQL(
SELECT da.utiliza_controle_peca
  FROM zelta_pec.destino_abate da
 WHERE da.mercado_interno = 1
   AND da.tipo_destino = 'D'
 ORDER BY da.id_destino_abate
 LIMIT 1
)SQL";

// Produced (kilograms, or boxes when the unit is 'U') and planned quantity
// of an item.
inline constexpr const char *Q_QuantidadeProduzida = R"SQL(
SELECT CASE WHEN :tipo_unidade_medida::text = 'U'
            THEN (SELECT count(*) FROM zelta_pcp.lote_entrada l
                   WHERE l.id_item_tabela_pcp = i.id_item_tabela_pcp AND l.producao = 1)
            ELSE (SELECT coalesce(sum(l.peso), 0) FROM zelta_pcp.lote_entrada l
                   WHERE l.id_item_tabela_pcp = i.id_item_tabela_pcp AND l.producao = 1)
       END AS quantidade_produzida,
       coalesce(i.quantidade_produzir, 0) AS quantidade_produzir
  FROM zelta_pcp.item_tabela_pcp i
  JOIN zelta_ven.produto p ON p.sequencial_produto = i.sequencial_produto
 WHERE i.id_item_tabela_pcp = :id_item_tabela_pcp
   AND p.codigo_produto = :codigo_produto
)SQL";

// Closes an item whose planned quantity is produced.
inline constexpr const char *Q_ConcluiItem = R"SQL(
UPDATE zelta_pcp.item_tabela_pcp
   SET situacao = 'C'
 WHERE id_item_tabela_pcp = :id_item_tabela_pcp
   AND sequencial_produto = :sequencial_produto
)SQL";

} // namespace zelta::estacao::sql
