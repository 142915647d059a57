-- The lot step looks, under the product's lock, for the newest lot of the
-- product on the production day that holds a box of the order. It walks the
-- day's lots newest first and usually stops at the first; this index gives
-- that walk one step at a time (equal product and day, sequence descending),
-- so the look-up costs the same at the end of the day as at its start and
-- the planner has no cheaper plan to flip to when the statistics change.
CREATE INDEX lote_separacao_produto_dia_sequencia
    ON zelta_pcp.lote_separacao (sequencial_produto, (CAST(data_lote AS date)), sequencia_lote DESC);
