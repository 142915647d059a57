-- The lot step reads, for every box, an order's boxes weighed into lots on
-- the production day (Q_PreEtiqueta with the order) and the kilograms each
-- order of the day has in lots (Q_BuscaOPAtiva). Pre-labels are printed in
-- bulk ahead of the boxes, so most rows of a day are not in a lot yet; this
-- index holds only those that are.
CREATE INDEX pre_etiqueta_ordem_lote_dia ON zelta_pcp.pre_etiqueta (id_tabela_pcp, data_criacao)
    WHERE id_lote_separacao IS NOT NULL;
