#pragma once
// Tare of a box and the pieces still available from the raw material.
namespace zelta::estacao::sql {

// Packaging weights of the product and the item's tares for a box of
// :p_qtd_pc pieces.
inline constexpr const char *Q_Tara = R"SQL(
SELECT x.utiliza_embalagem_plastica, x.peso_embalagem_plastica, x.peso_embalagem,
       x.quantidade_embalagem, x.embalagem_individual, x.embalagem_coletiva, x.tara_embalagem_prg,
       coalesce(x.tara_embalagem_item,
                zelta_ven.peso_bruto_produto(x.sequencial_produto, 0, :p_qtd_pc, 1, x.tara_ordem_producao)
                - x.peso_embalagem) AS tara_embalagem,
       zelta_ven.peso_bruto_produto(x.sequencial_produto, 0, :p_qtd_pc, 1, 0) AS tara_total
  FROM (SELECT p.sequencial_produto, i.tara_ordem_producao, i.tara_embalagem AS tara_embalagem_item,
               coalesce(emb.utiliza_embalagem_plastica, 0) AS utiliza_embalagem_plastica,
               coalesce(emb.peso_embalagem_plastica, 0) AS peso_embalagem_plastica,
               coalesce(CASE WHEN coalesce(i.tara_ordem_producao, 0) <> 0 THEN i.tara_ordem_producao
                             ELSE emb.peso END, 0) AS peso_embalagem,
               coalesce(p.quantidade_embalagem, 0) AS quantidade_embalagem,
               coalesce(p.embalagem_individual, 0) AS embalagem_individual,
               coalesce(p.embalagem_coletiva, 0) AS embalagem_coletiva,
               coalesce(i.tara_embalagem, 0) + coalesce(i.tara_ordem_producao, 0) AS tara_embalagem_prg
          FROM zelta_ven.produto p
          LEFT JOIN zelta_ven.embalagem emb ON emb.id_embalagem = p.id_embalagem
          LEFT JOIN zelta_pcp.item_tabela_pcp i ON i.sequencial_produto = p.sequencial_produto
                                               AND i.id_item_tabela_pcp = :id_item_tabela_pcp
         WHERE p.codigo_produto = :codigo_produto) x
)SQL";

// Pieces of the product still available on the item's order: the heads
// that entered (deboning weighings, and carcasses whose classification the
// destination's traceability model accepts) times the item's yield factor,
// less the pieces already produced by the product, by the other products
// of its raw-material group (each through its own factor) and by its
// composition.
inline constexpr const char *Q_ValidarEtiqueta = R"SQL(
WITH alvo AS (
    SELECT i.id_item_tabela_pcp, i.id_tabela_pcp, i.id_ordem_venda,
           i.fator_rastreabilidade_desossa AS fator, p.sequencial_produto,
           t.data_programacao, t.codigo_empresa, t.id_linha_producao
      FROM zelta_pcp.item_tabela_pcp i
      JOIN zelta_ven.produto p ON p.sequencial_produto = i.sequencial_produto
      JOIN zelta_pcp.tabela_pcp t ON t.id_tabela_pcp = i.id_tabela_pcp
     WHERE i.id_item_tabela_pcp = :ID_ITEM_TABELA_PCP
       AND p.codigo_produto = :CODIGO_PRODUTO
), grupo AS (
    SELECT DISTINCT g2.sequencial_produto
      FROM alvo a
      JOIN zelta_pcp.grupo_materia_prima g1 ON g1.sequencial_produto = a.sequencial_produto
      JOIN zelta_pcp.grupo_materia_prima g2 ON g2.id_grupo_materia_prima = g1.id_grupo_materia_prima
), desossa AS (
    SELECT count(*) FILTER (WHERE pd.sequencial_produto IN (SELECT g.sequencial_produto FROM grupo g))
         + count(*) FILTER (WHERE NOT EXISTS (SELECT 1 FROM zelta_pcp.grupo_materia_prima gm
                                               WHERE gm.sequencial_produto = pd.sequencial_produto)) AS cabecas
      FROM alvo a
      JOIN zelta_pcp.ordem_producao o ON o.id_tabela_pcp = a.id_tabela_pcp
      JOIN zelta_pcp.linha_producao lo ON lo.id_linha_producao = o.id_linha_producao AND lo.tipo_processo = 'D'
      JOIN zelta_pec.pesagem_desossa pd ON pd.id_ordem_producao = o.id_ordem_producao
), destino AS (
    -- The traceability model that decides which carcasses count: the sales
    -- order's destination, or the domestic market's default destination
    -- for an item without a sales order.
    SELECT d.modelo_rastreabilidade
      FROM alvo a
      JOIN zelta_ven.ordem_venda ov ON ov.id_ordem_venda = a.id_ordem_venda
      JOIN zelta_pec.destino_abate d ON d.id_destino_abate = ov.id_destino_abate
    UNION
    SELECT d.modelo_rastreabilidade
      FROM alvo a
      JOIN zelta_pec.destino_abate d ON d.mercado_interno = 1 AND d.tipo_destino = 'D'
     WHERE a.id_ordem_venda IS NULL
), carcacas AS (
    SELECT count(*) AS cabecas
      FROM alvo a
      JOIN zelta_pcp.linha_producao lt ON lt.id_linha_producao = a.id_linha_producao AND lt.tipo_processo = 'M'
      JOIN zelta_pec.carcaca_pesagem c ON c.id_item_tabela_pcp = a.id_item_tabela_pcp
      JOIN zelta_pec.registro_abate r ON r.id_registro_abate = c.id_registro_abate
      JOIN zelta_pec.ordem_compra_gado oc ON oc.id_ordem_compra_gado = r.id_ordem_compra_gado
                                         AND oc.codigo_empresa = a.codigo_empresa
                                         AND oc.data_abate >= a.data_programacao::date
                                         AND oc.data_abate < a.data_programacao::date + 1
     WHERE EXISTS (SELECT 1 FROM destino d
                    WHERE (d.modelo_rastreabilidade = 'N' AND c.resultado_classificacao IN ('EX', 'NR'))
                       OR (d.modelo_rastreabilidade IN ('S', 'B') AND c.resultado_classificacao = 'EX'))
), saida_produto AS (
    SELECT coalesce(sum(le.quantidade), 0) AS pecas
      FROM alvo a
      JOIN zelta_pcp.lote_entrada le ON le.id_tabela_pcp = a.id_tabela_pcp
                                    AND le.sequencial_produto = a.sequencial_produto
), saida_grupo AS (
    SELECT coalesce(sum(CASE WHEN coalesce(ii.fator_rastreabilidade_desossa, 1) = 0 THEN le.quantidade
                             ELSE le.quantidade / coalesce(ii.fator_rastreabilidade_desossa, 1) END), 0) AS cabecas
      FROM alvo a
      JOIN zelta_pcp.lote_entrada le ON le.id_tabela_pcp = a.id_tabela_pcp
                                    AND le.sequencial_produto <> a.sequencial_produto
                                    AND le.sequencial_produto IN (SELECT g.sequencial_produto FROM grupo g)
      LEFT JOIN zelta_pcp.item_tabela_pcp ii ON ii.id_item_tabela_pcp = le.id_item_tabela_pcp
), composicao AS (
    -- A component listed twice in the families counts once.
    SELECT coalesce((SELECT max(s.pecas)
                       FROM (SELECT sum(le.quantidade) AS pecas
                               FROM alvo a
                               JOIN zelta_pcp.lote_entrada le ON le.id_tabela_pcp = a.id_tabela_pcp
                              WHERE le.sequencial_produto IN
                                    (SELECT f.sequencial_produto_composicao
                                       FROM zelta_pcp.familia_composicao_produto f
                                      WHERE f.sequencial_produto = a.sequencial_produto)
                              GROUP BY le.sequencial_produto) s), 0)
         + coalesce((SELECT sum(le.quantidade)
                       FROM alvo a
                       JOIN zelta_pcp.lote_entrada le ON le.id_tabela_pcp = a.id_tabela_pcp
                      WHERE le.sequencial_produto IN
                            (SELECT f.sequencial_produto_composicao
                               FROM zelta_pcp.familia_composicao_produto f
                              WHERE f.sequencial_produto IN (SELECT g.sequencial_produto FROM grupo g)
                                -- the product's own families are the first term already
                                AND f.sequencial_produto <> a.sequencial_produto)), 0) AS pecas
)
SELECT round((d.cabecas + c.cabecas) * a.fator - (sp.pecas + round(sg.cabecas * a.fator, 2) + co.pecas), 2)
       AS quantidade_pc_restante
  FROM alvo a, desossa d, carcacas c, saida_produto sp, saida_grupo sg, composicao co
)SQL";

} // namespace zelta::estacao::sql
