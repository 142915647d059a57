-- Server routines every box calls, made cheaper; same parameters, same
-- results.
--
-- The tare statement (Q_Tara) calls zelta_ven.peso_bruto_produto twice for
-- every box. As an SQL function with a FROM clause it is not inlined, and
-- the server planned its body again in every statement that called it:
-- 0.16 of Q_Tara's 0.19 ms. As PL/pgSQL it keeps the plan for the session,
-- as zelta.hora_planta does.
CREATE OR REPLACE FUNCTION zelta_ven.peso_bruto_produto(
    p_sequencial_produto numeric,
    p_peso_liquido       numeric,
    p_quantidade_pecas   numeric,
    p_quantidade_caixas  numeric,
    p_tara_ordem         numeric) RETURNS numeric
LANGUAGE plpgsql STABLE AS $$
DECLARE
    v_peso numeric;
BEGIN
    SELECT coalesce(p_peso_liquido, 0)
         + coalesce(p_quantidade_caixas, 1)
           * (CASE WHEN coalesce(p_tara_ordem, 0) <> 0 THEN p_tara_ordem ELSE coalesce(e.peso, 0) END
              + CASE WHEN e.utiliza_embalagem_plastica = 1 THEN coalesce(e.peso_embalagem_plastica, 0) ELSE 0 END)
         + coalesce(p_quantidade_pecas, 0) * coalesce(p.tara_peca, 0)
      INTO v_peso
      FROM zelta_ven.produto p
      LEFT JOIN zelta_ven.embalagem e ON e.id_embalagem = p.id_embalagem
     WHERE p.sequencial_produto = p_sequencial_produto;
    RETURN v_peso;
END
$$;

-- The order search (Q_OrdemProducao) calls this for every candidate order.
-- The plant's time is read only for an order that has a shift: reading it
-- (the plant's zone, then the conversion) was most of the call for the
-- orders without one.
CREATE OR REPLACE FUNCTION zelta_pcp.pkg_linha_producao__visualizaopturno(
    p_id_tabela_pcp     numeric,
    p_id_linha_producao numeric,
    p_tipo              varchar) RETURNS numeric
LANGUAGE plpgsql STABLE AS $$
DECLARE
    v_turno  numeric;
    v_achou  boolean;
    v_inicio time;
    v_fim    time;
    v_agora  time;
BEGIN
    IF p_tipo IS DISTINCT FROM 'I' THEN
        RETURN 1;
    END IF;
    SELECT t.id_turno, true INTO v_turno, v_achou
      FROM zelta_pcp.tabela_pcp t
     WHERE t.id_tabela_pcp = p_id_tabela_pcp;
    IF v_achou IS NULL THEN
        RETURN 0;
    END IF;
    IF v_turno IS NULL THEN
        RETURN NULL;
    END IF;
    SELECT tu.hora_inicio, tu.hora_fim INTO v_inicio, v_fim
      FROM zelta_pcp.turno tu
     WHERE tu.id_turno = v_turno
       AND (tu.id_linha_producao IS NULL OR tu.id_linha_producao = p_id_linha_producao);
    IF NOT FOUND THEN
        RETURN 0;
    END IF;
    v_agora := zelta.sysdate()::time;
    IF v_inicio <= v_fim THEN
        RETURN CASE WHEN v_agora >= v_inicio AND v_agora < v_fim THEN 1 ELSE 0 END;
    END IF;
    RETURN CASE WHEN v_agora >= v_inicio OR v_agora < v_fim THEN 1 ELSE 0 END;
END
$$;
