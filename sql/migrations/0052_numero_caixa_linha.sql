-- A box's number and its line's numbering in one call that never fails.
--
-- The box number is drawn inside the box's recording transaction, and a
-- draw that fails must not take the box with it (a box without a number is
-- still recorded). A failed statement aborts the whole transaction, so the
-- draw used to run under a savepoint of its own: two more round trips while
-- the product's lot lock is held. Here the failure is caught in the server
-- (the block's own savepoint) and the number comes back null instead.
--
-- One row: the line's factory code, the company's number picture and
-- whether the company's code is printed (null when the line or its company
-- has none), and the next value of zelta_pcp.sq_numero_caixa (null when
-- anything failed, e.g. the sequence is exhausted).
CREATE FUNCTION zelta_pcp.numero_caixa_linha(p_id_linha_producao numeric)
RETURNS TABLE (codigo_fabrica text, formato_numero_caixa text, imprime_empresa numeric, sequencial numeric)
LANGUAGE plpgsql AS $$
BEGIN
    BEGIN
        SELECT lp.codigo_fabrica, p.formato_numero_caixa, p.imprime_empresa
          INTO codigo_fabrica, formato_numero_caixa, imprime_empresa
          FROM zelta_pcp.linha_producao lp
          LEFT JOIN (zelta_pcp.parametro_numero_etiqueta p
                     JOIN zelta_fis.empresa e ON e.codigo_empresa = p.codigo_empresa)
                 ON p.codigo_empresa = lp.codigo_empresa
         WHERE lp.id_linha_producao = p_id_linha_producao
         LIMIT 1;
        sequencial := nextval('zelta_pcp.sq_numero_caixa');
    EXCEPTION WHEN OTHERS THEN
        codigo_fabrica := NULL;
        formato_numero_caixa := NULL;
        imprime_empresa := NULL;
        sequencial := NULL;
    END;
    RETURN NEXT;
END
$$;
