-- Server routines the station calls by name (package routines as
-- <package>__<routine>, see docs/ARCHITECTURE.md).

-- Gross weight (kg) of boxes of a product holding p_peso_liquido kg of
-- meat in p_quantidade_pecas pieces: the net weight, plus per box its
-- outer packaging (the order's tare when given and not 0, else the
-- packaging's weight) and its plastic packaging, plus each piece's
-- wrapping. With a net weight of 0 it is the tare of the boxes, which is
-- how the station uses it. Null pieces count as none, null boxes as one;
-- an unknown product gives null.
CREATE FUNCTION zelta_ven.peso_bruto_produto(
    p_sequencial_produto numeric,
    p_peso_liquido       numeric,
    p_quantidade_pecas   numeric,
    p_quantidade_caixas  numeric,
    p_tara_ordem         numeric) RETURNS numeric
LANGUAGE sql STABLE AS $$
    SELECT coalesce(p_peso_liquido, 0)
         + coalesce(p_quantidade_caixas, 1)
           * (CASE WHEN coalesce(p_tara_ordem, 0) <> 0 THEN p_tara_ordem ELSE coalesce(e.peso, 0) END
              + CASE WHEN e.utiliza_embalagem_plastica = 1 THEN coalesce(e.peso_embalagem_plastica, 0) ELSE 0 END)
         + coalesce(p_quantidade_pecas, 0) * coalesce(p.tara_peca, 0)
      FROM zelta_ven.produto p
      LEFT JOIN zelta_ven.embalagem e ON e.id_embalagem = p.id_embalagem
     WHERE p.sequencial_produto = p_sequencial_produto
$$;

-- Timing situation of a production order: 'Iniciada' while a timing row is
-- open (started, not stopped), 'Parada' when every row is closed,
-- 'Encerrada' once the order is closed for good (data_encerramento),
-- 'Não Iniciada' before the first start; null for an unknown order.
CREATE FUNCTION zelta_pcp.pkg_historico_horas_tabela_pcp__situacao_tabela_pcp(p_id_tabela_pcp numeric)
RETURNS varchar
LANGUAGE sql STABLE AS $$
    SELECT CASE
             WHEN t.data_encerramento IS NOT NULL THEN 'Encerrada'
             WHEN EXISTS (SELECT 1 FROM zelta_pcp.historico_horas_tabela_pcp h
                           WHERE h.id_tabela_pcp = t.id_tabela_pcp AND h.data_hora_fim IS NULL) THEN 'Iniciada'
             WHEN EXISTS (SELECT 1 FROM zelta_pcp.historico_horas_tabela_pcp h
                           WHERE h.id_tabela_pcp = t.id_tabela_pcp) THEN 'Parada'
             ELSE 'Não Iniciada'
           END
      FROM zelta_pcp.tabela_pcp t
     WHERE t.id_tabela_pcp = p_id_tabela_pcp
$$;

-- May a station see this order now? Null when the order has no shift (no
-- restriction); 1 when its shift serves the line (or every line) and the
-- server's time of day is inside it (start included, end excluded; a shift
-- may cross midnight); 0 otherwise, also for an unknown order. p_tipo is
-- where the question comes from: 'I' the station's input; any other value
-- asks for no shift check and gets 1.
CREATE FUNCTION zelta_pcp.pkg_linha_producao__visualizaopturno(
    p_id_tabela_pcp     numeric,
    p_id_linha_producao numeric,
    p_tipo              varchar) RETURNS numeric
LANGUAGE plpgsql STABLE AS $$
DECLARE
    v_turno  numeric;
    v_achou  boolean;
    v_inicio time;
    v_fim    time;
    v_agora  time := zelta.sysdate()::time;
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
    IF v_inicio <= v_fim THEN
        RETURN CASE WHEN v_agora >= v_inicio AND v_agora < v_fim THEN 1 ELSE 0 END;
    END IF;
    RETURN CASE WHEN v_agora >= v_inicio OR v_agora < v_fim THEN 1 ELSE 0 END;
END
$$;

-- Printable code of a separation lot. The format is a picture: "AAAA" the
-- lot's year, "AA" its two digits, "MM" month, "DD" day, "JJJ" day of the
-- year; a run of "P" the product code and a run of "S" the lot's sequence,
-- each padded with zeros to the run's length and never cut; any other
-- character is copied. A null or blank format gives "AAMMDD-PPPPPP-SSS".
-- Null date, product or sequence give null.
CREATE FUNCTION zelta_pcp.pkg_lote_separacao__etiqueta_lote(
    p_data_lote      timestamp,
    p_codigo_produto numeric,
    p_sequencia_lote numeric,
    p_formato        varchar) RETURNS varchar
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    v_formato varchar := coalesce(nullif(btrim(p_formato), ''), 'AAMMDD-PPPPPP-SSS');
    v_saida   text := '';
    v_i       int := 1;
    v_n       int;
    v_c       text;
    v_run     int;
BEGIN
    IF p_data_lote IS NULL OR p_codigo_produto IS NULL OR p_sequencia_lote IS NULL THEN
        RETURN NULL;
    END IF;
    v_n := length(v_formato);
    WHILE v_i <= v_n LOOP
        v_c := substr(v_formato, v_i, 1);
        v_run := 1;
        WHILE v_i + v_run <= v_n AND substr(v_formato, v_i + v_run, 1) = v_c LOOP
            v_run := v_run + 1;
        END LOOP;
        IF v_c = 'P' THEN
            v_saida := v_saida || lpad(trunc(p_codigo_produto)::text, greatest(v_run, length(trunc(p_codigo_produto)::text)), '0');
        ELSIF v_c = 'S' THEN
            v_saida := v_saida || lpad(trunc(p_sequencia_lote)::text, greatest(v_run, length(trunc(p_sequencia_lote)::text)), '0');
        ELSIF v_c = 'A' AND v_run >= 4 THEN
            v_saida := v_saida || to_char(p_data_lote, 'YYYY') || repeat('A', v_run - 4);
        ELSIF v_c = 'A' AND v_run >= 2 THEN
            v_saida := v_saida || to_char(p_data_lote, 'YY') || repeat('A', v_run - 2);
        ELSIF v_c = 'M' AND v_run = 2 THEN
            v_saida := v_saida || to_char(p_data_lote, 'MM');
        ELSIF v_c = 'D' AND v_run = 2 THEN
            v_saida := v_saida || to_char(p_data_lote, 'DD');
        ELSIF v_c = 'J' AND v_run = 3 THEN
            v_saida := v_saida || to_char(p_data_lote, 'DDD');
        ELSE
            v_saida := v_saida || repeat(v_c, v_run);
        END IF;
        v_i := v_i + v_run;
    END LOOP;
    RETURN v_saida;
END
$$;
