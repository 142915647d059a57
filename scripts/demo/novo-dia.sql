-- A fresh production day for the demo: the boxes that earlier demo runs
-- recorded are taken back (entries, log rows, the lots they opened, the
-- pre-labels' weighing), so the same pre-labels can be weighed again. Only
-- the local demo database is ever given this script.
BEGIN;
DELETE FROM zelta_pcp.producao_automatica;
DELETE FROM zelta_pcp.lote_entrada;
UPDATE zelta_pcp.pre_etiqueta
   SET peso_liquido = NULL, tara = NULL, pecas = NULL, id_lote_separacao = NULL, sequencia_etiqueta = NULL,
       amostra = 'N', amostra_automatica = NULL, data_separacao_amostra = NULL, user_separacao_amostra = NULL,
       data_coleta_amostra = NULL, ultima_etiqueta_lote = NULL
 WHERE (id_lote_separacao IS NOT NULL OR amostra <> 'N')
   AND id_pre_etiqueta NOT IN (1000000397, 1000000398, 1000000399);
DELETE FROM zelta_pcp.lote_separacao WHERE id_lote_separacao <> 1;
UPDATE zelta_pcp.lote_separacao SET peso_produzido = 30.000, situacao = 'A' WHERE id_lote_separacao = 1;
UPDATE zelta_pcp.item_tabela_pcp SET situacao = 'A' WHERE id_tabela_pcp IN (1, 2);
COMMIT;
