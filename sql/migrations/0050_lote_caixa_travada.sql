-- The lot step's reads in one round trip, under the product's lock.
--
-- The lot decision of a product and day is serialised across stations by a
-- transaction-level advisory lock, held until the box's transaction ends.
-- Every round trip the station makes while holding it is time the other
-- stations on that product wait; with many stations on one product that
-- wait is the whole box. The lock and everything the decision reads are
-- therefore one call. It is PL/pgSQL because each of its statements takes
-- a new snapshot: the reads see what the station that held the lock before
-- committed, which a single statement (whose snapshot predates the lock)
-- would not.

-- The newest lot of the product on the production day that holds a box of
-- the order (0 = any) and pre-label (0 = any), with that lot's totals of
-- those boxes. The day's lots are walked newest first, one step of the
-- index by product, day and sequence each (0047), and the walk ends at the
-- first lot with a matching box. An SQL function the planner inlines, so a
-- statement that calls it is planned as if it were written there.
CREATE FUNCTION zelta_pcp.pre_etiqueta_ultima_do_lote(produto numeric, dia date, pre_etiqueta numeric,
                                                      ordem numeric)
RETURNS TABLE (id_lote_separacao numeric, data_criacao timestamp, total_peso_liquido numeric,
               ultima_sequencia numeric, total_amostra_automatica numeric, media_peso_liquido numeric)
LANGUAGE sql STABLE AS $$
WITH RECURSIVE lotes (id_lote_separacao, sequencia_lote) AS (
    (SELECT l.id_lote_separacao, l.sequencia_lote
       FROM zelta_pcp.lote_separacao l
      WHERE l.sequencial_produto = $1
        AND CAST(l.data_lote AS date) = $2
      ORDER BY l.sequencia_lote DESC
      LIMIT 1)
    UNION ALL
    SELECT n.id_lote_separacao, n.sequencia_lote
      FROM lotes w
     CROSS JOIN LATERAL (SELECT l.id_lote_separacao, l.sequencia_lote
                           FROM zelta_pcp.lote_separacao l
                          WHERE l.sequencial_produto = $1
                            AND CAST(l.data_lote AS date) = $2
                            AND l.sequencia_lote < w.sequencia_lote
                          ORDER BY l.sequencia_lote DESC
                          LIMIT 1) n
     WHERE NOT EXISTS (SELECT 1
                         FROM zelta_pcp.pre_etiqueta t
                        WHERE t.id_lote_separacao = w.id_lote_separacao
                          AND ($3 = 0 OR t.id_pre_etiqueta = $3)
                          AND ($4 = 0 OR t.id_tabela_pcp = $4))
)
SELECT s.id_lote_separacao, p.data_criacao, p.total_peso_liquido, p.ultima_sequencia,
       p.total_amostra_automatica, p.media_peso_liquido
  FROM lotes s
 CROSS JOIN LATERAL (
       SELECT count(*) AS caixas,
              sum(t.peso_liquido) AS total_peso_liquido,
              max(t.sequencia_etiqueta) AS ultima_sequencia,
              sum(t.amostra_automatica) AS total_amostra_automatica,
              round(sum(t.peso_liquido) / nullif(count(*), 0), 2) AS media_peso_liquido,
              (array_agg(t.data_criacao ORDER BY t.sequencia_etiqueta DESC))[1] AS data_criacao
         FROM zelta_pcp.pre_etiqueta t
        WHERE t.id_lote_separacao = s.id_lote_separacao
          AND ($3 = 0 OR t.id_pre_etiqueta = $3)
          AND ($4 = 0 OR t.id_tabela_pcp = $4)) p
 WHERE p.caixas > 0
 LIMIT 1
$$;

-- Takes the product's lock for the production day (the key of
-- Q_TravaLoteProdutoDia, so both serialise against each other), then reads,
-- as they stand once it is held:
--   - the plant's clock (the box's time: after any wait for the lock);
--   - the box's pre-label, locked for the rest of the transaction without
--     blocking entries that refer to it: whether it was recorded or set
--     aside as a sample meanwhile, and its sample columns when it is already
--     in a lot of the product on the day (else null);
--   - the newest lot of the product on the day (by id) and its samples;
--   - the newest lot holding a box of the order, with its totals.
-- One row, always; what was not found is null.
--
-- Its statements run on generic plans: they are cheap to execute with any
-- values (each is one index look-up, or the walk's index steps), while the
-- walk's estimates made the server plan it afresh for nearly every call
-- (0.6 ms of planning, under the lock, measured on the whole-box bench).
CREATE FUNCTION zelta_pcp.lote_caixa_travada(produto numeric, dia date, pre_etiqueta numeric, ordem numeric)
RETURNS TABLE (agora timestamp, usuario text, produzida boolean, amostra text, data_coleta_amostra timestamp,
               amostra_automatica numeric, data_separacao_amostra timestamp, user_separacao_amostra text,
               id_lote_separacao numeric, peso_limite_lote numeric, peso_produzido numeric,
               total_amostras numeric, qtd_amostras bigint, total_peso_liquido numeric,
               ultima_sequencia numeric, total_amostra_automatica numeric, media_peso_liquido numeric,
               data_criacao timestamp)
LANGUAGE plpgsql
SET plan_cache_mode = force_generic_plan AS $$
DECLARE
    v_lote numeric;
BEGIN
    PERFORM pg_advisory_xact_lock(hashtext('zelta_pcp.lote_separacao'),
                                  hashtext(CAST(produto AS bigint)::text || '/' || to_char(dia, 'YYYYMMDD')));
    agora := zelta.hora_planta(clock_timestamp());
    usuario := upper(session_user);

    SELECT t.amostra, t.data_coleta_amostra,
           EXISTS (SELECT 1 FROM zelta_pcp.lote_entrada e WHERE e.id_pre_etiqueta = t.id_pre_etiqueta),
           CASE WHEN s.id_lote_separacao IS NOT NULL THEN t.amostra_automatica END,
           CASE WHEN s.id_lote_separacao IS NOT NULL THEN t.data_separacao_amostra END,
           CASE WHEN s.id_lote_separacao IS NOT NULL THEN t.user_separacao_amostra END
      INTO amostra, data_coleta_amostra, produzida, amostra_automatica, data_separacao_amostra,
           user_separacao_amostra
      FROM zelta_pcp.pre_etiqueta t
      LEFT JOIN zelta_pcp.lote_separacao s
             ON s.id_lote_separacao = t.id_lote_separacao
            AND s.sequencial_produto = lote_caixa_travada.produto
            AND s.data_lote >= lote_caixa_travada.dia
            AND s.data_lote < lote_caixa_travada.dia + 1
     WHERE t.id_pre_etiqueta = lote_caixa_travada.pre_etiqueta
       FOR NO KEY UPDATE OF t;

    SELECT l.id_lote_separacao, l.peso_limite_lote, l.peso_produzido, l.total_amostras
      INTO v_lote, peso_limite_lote, peso_produzido, total_amostras
      FROM zelta_pcp.lote_separacao l
     WHERE l.sequencial_produto = lote_caixa_travada.produto
       AND l.data_lote >= lote_caixa_travada.dia
       AND l.data_lote < lote_caixa_travada.dia + 1
     ORDER BY l.id_lote_separacao DESC
     LIMIT 1;
    id_lote_separacao := v_lote;
    IF v_lote IS NOT NULL THEN
        SELECT count(*) INTO qtd_amostras
          FROM zelta_pcp.pre_etiqueta t
         WHERE t.id_lote_separacao = v_lote
           AND t.amostra = 'S';
    END IF;

    SELECT u.data_criacao, u.total_peso_liquido, u.ultima_sequencia, u.total_amostra_automatica,
           u.media_peso_liquido
      INTO data_criacao, total_peso_liquido, ultima_sequencia, total_amostra_automatica, media_peso_liquido
      FROM zelta_pcp.pre_etiqueta_ultima_do_lote(lote_caixa_travada.produto, lote_caixa_travada.dia, 0,
                                                 lote_caixa_travada.ordem) u;
    RETURN NEXT;
END
$$;
