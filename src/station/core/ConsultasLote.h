#pragma once
// Separation lots and samples of destinations that ask for them.
namespace zelta::estacao::sql {

// Lot rules of the destination of the order item's sales order. The
// planned quantity is in kilograms (boxes times the product's net weight
// unless the item is planned in kilograms, unit 'P').
inline constexpr const char *Q_DestinoOP = R"SQL(
SELECT d.id_destino_abate, d.sigla, d.utiliza_separacao_lote, d.qtde_maxima_kg_lote, d.formatacao_lote,
       d.tempo_parada_lote, d.coleta_primeira_caixa_lote, d.coleta_aleatoria_caixa_lote,
       d.qtde_caixa_coleta_lote, d.coleta_ultima_caixa_lote, d.utiliza_coleta_lote, t.id_familia,
       CASE WHEN i.tipo_unidade_medida = 'P' THEN i.quantidade_produzir
            ELSE i.quantidade_produzir * p.peso_liquido END AS quantidade_produzir,
       d.controle_lote_por_op
  FROM zelta_pcp.item_tabela_pcp i
  JOIN zelta_pcp.tabela_pcp t ON t.id_tabela_pcp = i.id_tabela_pcp
  JOIN zelta_ven.produto p ON p.sequencial_produto = i.sequencial_produto
  JOIN zelta_ven.ordem_venda ov ON ov.id_ordem_venda = i.id_ordem_venda
  JOIN zelta_pec.destino_abate d ON d.id_destino_abate = ov.id_destino_abate
 WHERE i.id_tabela_pcp = :id_tabela_pcp
   AND i.sequencial_produto = :sequencial_produto
 ORDER BY i.prioridade_producao, i.id_item_tabela_pcp
)SQL";

// The newest lot of the product on the day (:id_lote_separacao 0), or the
// lot with that id.
inline constexpr const char *Q_LoteSeparacao = R"SQL(
SELECT l.id_lote_separacao, l.codigo_empresa, l.data_lote, l.sequencial_produto, l.sequencia_lote,
       l.peso_limite_lote, l.peso_produzido, l.total_amostras, l.situacao
  FROM zelta_pcp.lote_separacao l
 WHERE (:id_lote_separacao = 0
        AND l.sequencial_produto = :sequencial_produto
        AND l.data_lote >= :data_producao::date
        AND l.data_lote < :data_producao::date + 1)
    OR (:id_lote_separacao <> 0 AND l.id_lote_separacao = :id_lote_separacao)
 ORDER BY l.id_lote_separacao DESC
 LIMIT 1
)SQL";

inline constexpr const char *Q_PreEtiquetaQtdAmostra = R"SQL(
SELECT count(*) AS qtd_amostras
  FROM zelta_pcp.pre_etiqueta
 WHERE id_lote_separacao = :id_lote_separacao
   AND amostra = 'S'
)SQL";

// Pre-labels in the lots of a production day (product, pre-label and order
// 0 = any), with totals per lot; the newest pre-label of the newest lot
// first.
inline constexpr const char *Q_PreEtiqueta = R"SQL(
SELECT t.id_pre_etiqueta, t.id_lote_separacao, t.id_tabela_pcp, t.sequencial_produto, t.data_criacao,
       t.peso_liquido, t.tara, t.pecas, t.sequencia_etiqueta, t.amostra, t.amostra_automatica,
       t.data_separacao_amostra, t.user_separacao_amostra, t.ultima_etiqueta_lote,
       s.data_lote, s.sequencia_lote,
       sum(t.peso_liquido) OVER (PARTITION BY s.id_lote_separacao) AS total_peso_liquido,
       max(t.sequencia_etiqueta) OVER (PARTITION BY s.id_lote_separacao) AS ultima_sequencia,
       sum(t.amostra_automatica) OVER (PARTITION BY s.id_lote_separacao) AS total_amostra_automatica,
       round(sum(t.peso_liquido) OVER (PARTITION BY s.id_lote_separacao)
             / count(*) OVER (PARTITION BY s.id_lote_separacao), 2) AS media_peso_liquido,
       CASE WHEN t.amostra = 'S' THEN 'Pesagem Selecionada para Amostra' END AS descricao_amostra,
       zelta_pcp.pkg_lote_separacao__etiqueta_lote(s.data_lote, pr.codigo_produto, s.sequencia_lote,
                                                    d.formatacao_lote) AS etiqueta_lote,
       d.qtde_maxima_kg_lote, d.qtde_caixa_coleta_lote, pr.codigo_produto, pr.descricao AS descricao_produto,
       to_char(t.data_criacao, 'HH24:MI:SS') AS hora_criacao,
       lpad(pr.codigo_produto::text, 9, '0') || lpad(t.id_pre_etiqueta::text, 10, '0') AS etiqueta
  FROM zelta_pcp.pre_etiqueta t
  JOIN zelta_pcp.lote_separacao s ON s.id_lote_separacao = t.id_lote_separacao
  JOIN zelta_ven.produto pr ON pr.sequencial_produto = s.sequencial_produto
  LEFT JOIN LATERAL (SELECT da.formatacao_lote, da.qtde_maxima_kg_lote, da.qtde_caixa_coleta_lote
                       FROM zelta_pcp.item_tabela_pcp i
                       JOIN zelta_ven.ordem_venda ov ON ov.id_ordem_venda = i.id_ordem_venda
                       JOIN zelta_pec.destino_abate da ON da.id_destino_abate = ov.id_destino_abate
                      WHERE i.id_tabela_pcp = t.id_tabela_pcp
                        AND i.sequencial_produto = s.sequencial_produto
                      ORDER BY i.id_item_tabela_pcp
                      LIMIT 1) d ON true
 WHERE (:SEQUENCIAL_PRODUTO = 0 OR s.sequencial_produto = :SEQUENCIAL_PRODUTO)
   AND (:ID_PRE_ETIQUETA = 0 OR t.id_pre_etiqueta = :ID_PRE_ETIQUETA)
   AND (:ID_TABELA_PCP = 0 OR t.id_tabela_pcp = :ID_TABELA_PCP)
   AND s.data_lote >= :DATA_PRODUCAO::date
   AND s.data_lote < :DATA_PRODUCAO::date + 1
 ORDER BY s.sequencia_lote DESC, t.sequencia_etiqueta DESC
)SQL";

// What the lot step reads of Q_PreEtiqueta: its first row (the newest
// pre-label of the newest lot that holds a matching box) with that lot's
// totals, the same values (the product is required here). The walk over the
// day's lots lives in the server (0050, inlined where it is called), so this
// statement and the lot step's locked read (Q_LoteCaixaTravada) share it:
// usually one index step, whatever the hour or the statistics. No display
// columns.
inline constexpr const char *Q_PreEtiquetaUltimaDoLote = R"SQL(
SELECT u.id_lote_separacao, u.data_criacao, u.total_peso_liquido, u.ultima_sequencia,
       u.total_amostra_automatica, u.media_peso_liquido
  FROM zelta_pcp.pre_etiqueta_ultima_do_lote(:SEQUENCIAL_PRODUTO, CAST(:DATA_PRODUCAO AS date),
                                             :ID_PRE_ETIQUETA, :ID_TABELA_PCP) u
)SQL";

// The lot step's reads in one round trip (0050): takes the product's lock
// for the day, then reads the plant's clock (AGORA), the box's pre-label
// (locked without blocking entries that refer to it: whether it was
// recorded or set aside meanwhile, its sample columns when it is already in
// a lot of the product on the day), the newest lot as Q_LoteSeparacao
// (id 0), its samples as Q_PreEtiquetaQtdAmostra and the newest lot with a
// box of the order as Q_PreEtiquetaUltimaDoLote, each as it stands once the
// lock is held. One row.
inline constexpr const char *Q_LoteCaixaTravada = R"SQL(
SELECT * FROM zelta_pcp.lote_caixa_travada(:sequencial_produto, CAST(:data_producao AS date), :id_pre_etiqueta,
                                           :id_tabela_pcp)
)SQL";

// Orders of the line scheduled for the day with an item of the product for
// the destination whose last lot label is not out yet, with the kilograms
// already in lots and what is left of the lot limit.
inline constexpr const char *Q_BuscaOPAtiva = R"SQL(
SELECT t.id_tabela_pcp, to_char(t.id_tabela_pcp, 'FM000000000') AS op, t.descricao, t.prioridade,
       t.data_fechamento, t.usuario_fechamento, t.data_encerramento, t.situacao AS situacao_op,
       sum(i.quantidade_produzir) AS quantidade_produzir,
       sum(CASE WHEN i.tipo_unidade_medida = 'P' THEN i.quantidade_produzir
                ELSE i.quantidade_produzir * pr.peso_liquido END) AS programado_op,
       max(d.qtde_maxima_kg_lote) AS qtde_maxima_kg_lote,
       coalesce(pe.peso_liquido, 0) AS peso_liquido,
       max(d.qtde_maxima_kg_lote) - coalesce(pe.peso_liquido, 0) AS restante
  FROM zelta_pcp.tabela_pcp t
  JOIN zelta_pcp.item_tabela_pcp i ON i.id_tabela_pcp = t.id_tabela_pcp
  JOIN zelta_ven.produto pr ON pr.sequencial_produto = i.sequencial_produto
  JOIN zelta_ven.ordem_venda ov ON ov.id_ordem_venda = i.id_ordem_venda
  JOIN zelta_pec.destino_abate d ON d.id_destino_abate = ov.id_destino_abate
  LEFT JOIN LATERAL (SELECT sum(x.peso_liquido) AS peso_liquido
                       FROM zelta_pcp.pre_etiqueta x
                      WHERE x.id_tabela_pcp = t.id_tabela_pcp
                        AND x.sequencial_produto = i.sequencial_produto
                        AND x.id_lote_separacao IS NOT NULL) pe ON true
 WHERE t.id_linha_producao = :id_linha_producao
   AND t.data_programacao >= :data_producao::date
   AND t.data_programacao < :data_producao::date + 1
   AND i.sequencial_produto = :sequencial_produto
   AND d.id_destino_abate = :id_destino_abate
   AND NOT EXISTS (SELECT 1 FROM zelta_pcp.pre_etiqueta u
                    WHERE u.id_tabela_pcp = t.id_tabela_pcp
                      AND u.sequencial_produto = i.sequencial_produto
                      AND u.ultima_etiqueta_lote = 1)
 GROUP BY t.id_tabela_pcp, t.descricao, t.prioridade, t.data_fechamento, t.usuario_fechamento,
          t.data_encerramento, t.situacao, pe.peso_liquido
 ORDER BY t.prioridade, t.id_tabela_pcp
)SQL";

// Highest lot sequence of the day (all products share the numbering).
inline constexpr const char *Q_SequenciaLoteDia = R"SQL(
SELECT max(l.sequencia_lote) AS sequencia_lote
  FROM zelta_pcp.lote_separacao l
 WHERE l.data_lote >= :data_lote::date
   AND l.data_lote < :data_lote::date + 1
)SQL";

inline constexpr const char *Q_InsereLoteSeparacao = R"SQL(
INSERT INTO zelta_pcp.lote_separacao
       (id_lote_separacao, codigo_empresa, data_lote, sequencial_produto, sequencia_lote,
        peso_limite_lote, peso_produzido, total_amostras, situacao)
VALUES (:ID_LOTE_SEPARACAO, :CODIGO_EMPRESA, :DATA_LOTE, :SEQUENCIAL_PRODUTO, :SEQUENCIA_LOTE,
        :PESO_LIMITE_LOTE, :PESO_PRODUZIDO, :TOTAL_AMOSTRAS, :SITUACAO)
)SQL";

// Adds a box to the current lot. The weight is added to what is stored,
// so boxes of two stations are never lost.
inline constexpr const char *Q_AtualizaLoteSeparacao = R"SQL(
UPDATE zelta_pcp.lote_separacao
   SET peso_produzido = peso_produzido + :PESO_CAIXA,
       situacao = :SITUACAO
 WHERE id_lote_separacao = :ID_LOTE_SEPARACAO
)SQL";

inline constexpr const char *Q_FechaLoteSeparacao = R"SQL(
UPDATE zelta_pcp.lote_separacao
   SET situacao = 'F'
 WHERE id_lote_separacao = :ID_LOTE_SEPARACAO
)SQL";

// Serialises the lot decisions of one product and day across stations:
// run first inside the transaction of the lot step; released at its end.
// The product is keyed as a whole number, so "1004" and 1004.0 lock the
// same thing. Also gives the plant's clock for the lot's times, read once
// the lock is held (the subquery runs first): a station that waited for
// another's lot decision dates its box after that wait.
inline constexpr const char *Q_TravaLoteProdutoDia = R"SQL(
SELECT x.trava, zelta.hora_planta(clock_timestamp()) AS agora
  FROM (SELECT pg_advisory_xact_lock(hashtext('zelta_pcp.lote_separacao'),
                                     hashtext(CAST(CAST(:sequencial_produto AS numeric) AS bigint)::text || '/'
                                              || to_char(CAST(:data_lote AS date), 'YYYYMMDD'))) AS trava
        OFFSET 0) x
)SQL";

// Writes the box's weighing, lot and sample state into its pre-label.
inline constexpr const char *Q_AlteraPreEtiqueta = R"SQL(
UPDATE zelta_pcp.pre_etiqueta
   SET peso_liquido = :peso_liquido,
       tara = :tara,
       pecas = :pecas,
       id_lote_separacao = :id_lote_separacao,
       data_criacao = :data_criacao,
       sequencia_etiqueta = :sequencia_etiqueta,
       amostra = :amostra,
       amostra_automatica = :amostra_automatica,
       user_separacao_amostra = :user_separacao_amostra,
       data_separacao_amostra = :data_separacao_amostra,
       ultima_etiqueta_lote = :ultima_etiqueta_lote,
       id_tabela_pcp = :id_tabela_pcp
 WHERE id_pre_etiqueta = :id_pre_etiqueta
)SQL";

// Q_AlteraPreEtiqueta for a box that joins the current lot, with that lot's
// Q_AtualizaLoteSeparacao (the box's weight added to the stored one) in the
// same round trip.
inline constexpr const char *Q_AlteraPreEtiquetaNoLote = R"SQL(
WITH lote AS (
    UPDATE zelta_pcp.lote_separacao
       SET peso_produzido = peso_produzido + :PESO_CAIXA,
           situacao = :SITUACAO
     WHERE id_lote_separacao = :id_lote_separacao
)
UPDATE zelta_pcp.pre_etiqueta
   SET peso_liquido = :peso_liquido,
       tara = :tara,
       pecas = :pecas,
       id_lote_separacao = :id_lote_separacao,
       data_criacao = :data_criacao,
       sequencia_etiqueta = :sequencia_etiqueta,
       amostra = :amostra,
       amostra_automatica = :amostra_automatica,
       user_separacao_amostra = :user_separacao_amostra,
       data_separacao_amostra = :data_separacao_amostra,
       ultima_etiqueta_lote = :ultima_etiqueta_lote,
       id_tabela_pcp = :id_tabela_pcp
 WHERE id_pre_etiqueta = :id_pre_etiqueta
)SQL";

// Q_FechaLoteSeparacao (no row for :ID_LOTE_SEPARACAO 0) and the day's
// lot numbering lock in one round trip: the product's lot is closed and the
// numbering, shared by every product (so two products never take the same
// number), held until the transaction ends. Always after the product's lock.
inline constexpr const char *Q_FechaLoteTravaDia = R"SQL(
WITH fecha AS (
    UPDATE zelta_pcp.lote_separacao
       SET situacao = 'F'
     WHERE id_lote_separacao = :ID_LOTE_SEPARACAO
)
SELECT pg_advisory_xact_lock(hashtext('zelta_pcp.lote_separacao/dia'),
                             hashtext(to_char(CAST(:data_lote AS date), 'YYYYMMDD'))) AS trava
)SQL";

// A new open lot of the product: the day's highest sequence + 1 (as
// Q_SequenciaLoteDia reads it; 1 for the day's first), its id from the
// sequence, inserted as Q_InsereLoteSeparacao does, in one round trip. Run
// under the day's lock (Q_FechaLoteTravaDia), in a statement of its own so
// that it reads the day's lots as they are once the lock is held.
inline constexpr const char *Q_AbreLoteSeparacao = R"SQL(
INSERT INTO zelta_pcp.lote_separacao
       (id_lote_separacao, codigo_empresa, data_lote, sequencial_produto, sequencia_lote,
        peso_limite_lote, peso_produzido, total_amostras, situacao)
SELECT nextval('zelta_pcp.sq_lote_separacao'), :CODIGO_EMPRESA, :DATA_LOTE, :SEQUENCIAL_PRODUTO,
       coalesce(max(l.sequencia_lote), 0) + 1, :PESO_LIMITE_LOTE, :PESO_PRODUZIDO, :TOTAL_AMOSTRAS, 'A'
  FROM zelta_pcp.lote_separacao l
 WHERE l.data_lote >= CAST(:DATA_LOTE AS date)
   AND l.data_lote < CAST(:DATA_LOTE AS date) + 1
RETURNING id_lote_separacao, sequencia_lote
)SQL";

} // namespace zelta::estacao::sql
