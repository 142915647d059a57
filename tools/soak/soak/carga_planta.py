"""Plant data for a load run: N PLC lines made after the demo's line 1,
each with its workstation (its own PLC endpoint, the run's printer), its
order of the day and enough fresh pre-labels, all in one set-based script
whose values go as psql variables."""

from . import planta

# Line k of the run (1..N) is line PRIMEIRA_LINHA + k, workstation CARGA-kkk.
PRIMEIRA_LINHA = 100
BASE_PRE_ETIQUETA = 7000000000
POR_LINHA_MAX = 99999
# What the lines make: the demo line 1's two unit products outside sample
# lots (a plant runs sample lots on few lines; fifty stations on one lot
# product measure its lot lock, not the station): (sequencial_produto,
# codigo_produto, pieces, gross grams range). The standard-weight product's
# range stays clear of its limits: a gross 11.901 kg is already refused.
PRODUTOS = [(1001, 40101, 5, (14000, 26000)), (1002, 40102, 1, (12000, 12150))]


def linha(k):
    return PRIMEIRA_LINHA + k


def estacao(k):
    return f'CARGA-{k:03d}'


def pre_etiqueta(k, i):
    """The i-th (0-based) pre-label of the run's line k."""
    seq, cod, pecas, faixa = PRODUTOS[i % len(PRODUTOS)]
    return planta.PreEtiqueta(BASE_PRE_ETIQUETA + linha(k) * 100000 + i + 1, linha(k), seq, cod, pecas, faixa)


_SQL = r"""
CREATE TEMP TABLE carga_linhas AS
SELECT k, :'primeira'::numeric + k AS id_linha, 'CARGA-' || lpad(k::text, 3, '0') AS estacao,
       (string_to_array(:'endpoints', ','))[k] AS endpoint
  FROM generate_series(1, :'n'::int) k;

-- Lines: copies of the demo's PLC line.
INSERT INTO zelta_pcp.linha_producao
SELECT (jsonb_populate_record(NULL::zelta_pcp.linha_producao, to_jsonb(lp) || jsonb_build_object(
         'id_linha_producao', c.id_linha, 'descricao', 'Carga ' || c.estacao))).*
  FROM zelta_pcp.linha_producao lp CROSS JOIN carga_linhas c
 WHERE lp.id_linha_producao = :'modelo'
ON CONFLICT (id_linha_producao) DO NOTHING;

INSERT INTO zelta_pcp.linha_producao_processo
SELECT (jsonb_populate_record(NULL::zelta_pcp.linha_producao_processo, to_jsonb(p) || jsonb_build_object(
         'id_linha_producao_processo', c.id_linha * 100 + p.sequencia, 'id_linha_producao', c.id_linha))).*
  FROM zelta_pcp.linha_producao_processo p CROSS JOIN carga_linhas c
 WHERE p.id_linha_producao = :'modelo'
ON CONFLICT (id_linha_producao_processo) DO NOTHING;

-- Whoever may run line 1 may run these.
INSERT INTO zelta_pcp.usuario_linha_producao (usuario, id_linha_producao)
SELECT u.usuario, c.id_linha
  FROM zelta_pcp.usuario_linha_producao u CROSS JOIN carga_linhas c
 WHERE u.id_linha_producao = :'modelo'
ON CONFLICT DO NOTHING;

-- The day's order of each line, with line 1's items of the run's products.
INSERT INTO zelta_pcp.tabela_pcp
SELECT (jsonb_populate_record(NULL::zelta_pcp.tabela_pcp, to_jsonb(t) || jsonb_build_object(
         'id_tabela_pcp', c.id_linha, 'id_linha_producao', c.id_linha,
         'descricao', 'Carga do dia - ' || c.estacao))).*
  FROM zelta_pcp.tabela_pcp t CROSS JOIN carga_linhas c
 WHERE t.id_linha_producao = :'modelo' AND t.id_tabela_pcp = :'tabela_modelo'
ON CONFLICT (id_tabela_pcp) DO NOTHING;

INSERT INTO zelta_pcp.item_tabela_pcp
SELECT (jsonb_populate_record(NULL::zelta_pcp.item_tabela_pcp, to_jsonb(i) || jsonb_build_object(
         'id_item_tabela_pcp', c.id_linha * 100 + row_number() OVER (PARTITION BY c.k ORDER BY i.id_item_tabela_pcp),
         'id_tabela_pcp', c.id_linha))).*
  FROM zelta_pcp.item_tabela_pcp i CROSS JOIN carga_linhas c
 WHERE i.id_tabela_pcp = :'tabela_modelo'
   AND i.sequencial_produto = ANY (string_to_array(:'produtos', ',')::numeric[])
ON CONFLICT (id_item_tabela_pcp) DO NOTHING;

-- Pre-labels: products in turn, never used before.
INSERT INTO zelta_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, sequencial_produto, id_tabela_pcp)
SELECT :'base'::numeric + c.id_linha * 100000 + g, c.id_linha,
       (string_to_array(:'produtos', ','))[1 + (g - 1) % cardinality(string_to_array(:'produtos', ','))]::numeric,
       c.id_linha
  FROM carga_linhas c CROSS JOIN generate_series(1, :'por_linha'::int) g
ON CONFLICT (id_pre_etiqueta) DO NOTHING;

-- Plans that hold every pre-label of the line (and a margin).
UPDATE zelta_pcp.item_tabela_pcp i
   SET quantidade_produzir = 10 + (SELECT count(*) FROM zelta_pcp.pre_etiqueta p
                                    WHERE p.id_tabela_pcp = i.id_tabela_pcp
                                      AND p.sequencial_produto = i.sequencial_produto),
       situacao = 'A'
  FROM carga_linhas c
 WHERE i.id_tabela_pcp = c.id_linha;

-- Workstations: the demo workstation's rows, each with its PLC and the
-- run's printer.
DELETE FROM zelta_pcp.parametro_balanca_item i USING zelta_pcp.parametro_balanca p, carga_linhas c
 WHERE p.id_parametro_balanca = i.id_parametro_balanca AND p.estacao = c.estacao;
DELETE FROM zelta_pcp.parametro_balanca p USING carga_linhas c WHERE p.estacao = c.estacao;

INSERT INTO zelta_pcp.parametro_balanca
SELECT (jsonb_populate_record(NULL::zelta_pcp.parametro_balanca, to_jsonb(p) || jsonb_build_object(
         'id_parametro_balanca', (SELECT max(id_parametro_balanca) FROM zelta_pcp.parametro_balanca) + c.k,
         'estacao', c.estacao, 'plc_tag_server', c.endpoint, 'porta_impressora_1', :'impressora'))).*
  FROM zelta_pcp.parametro_balanca p CROSS JOIN carga_linhas c
 WHERE p.estacao = :'estacao_modelo';

INSERT INTO zelta_pcp.parametro_balanca_item
SELECT (jsonb_populate_record(NULL::zelta_pcp.parametro_balanca_item, to_jsonb(i) || jsonb_build_object(
         'id_parametro_balanca_item', (SELECT max(id_parametro_balanca_item) FROM zelta_pcp.parametro_balanca_item)
                                      + row_number() OVER (ORDER BY c.k, i.id_parametro_balanca_item),
         'id_parametro_balanca', pn.id_parametro_balanca))).*
  FROM zelta_pcp.parametro_balanca_item i
  JOIN zelta_pcp.parametro_balanca pm ON pm.id_parametro_balanca = i.id_parametro_balanca
  CROSS JOIN carga_linhas c
  JOIN zelta_pcp.parametro_balanca pn ON pn.estacao = c.estacao
 WHERE pm.estacao = :'estacao_modelo';

ANALYZE zelta_pcp.pre_etiqueta;
ANALYZE zelta_pcp.item_tabela_pcp;
ANALYZE zelta_pcp.parametro_balanca;

SELECT count(*) FROM zelta_pcp.parametro_balanca p JOIN carga_linhas c ON c.estacao = p.estacao
 WHERE p.plc_tag_server = c.endpoint;
"""


def preparar(cluster, endpoints, impressora, por_linha):
    """Lines 1..len(endpoints) of the run: line k's workstation reads its
    PLC at endpoints[k-1] and prints to `impressora` ("host:port"); each
    line gets `por_linha` pre-labels. Returns the workstation names."""
    n = len(endpoints)
    if not 0 < por_linha <= POR_LINHA_MAX:
        raise ValueError(f'pré-etiquetas por linha: 1 a {POR_LINHA_MAX}')
    if any(',' in e for e in endpoints):
        raise ValueError('endpoint com vírgula')
    feitas = cluster.valor(_SQL, variaveis={
        'n': n, 'primeira': PRIMEIRA_LINHA, 'endpoints': ','.join(endpoints), 'impressora': impressora,
        'modelo': planta.LINHA_CLP, 'tabela_modelo': planta.TABELA_DA_LINHA[planta.LINHA_CLP],
        'estacao_modelo': 'ESTACAO-DEMO', 'produtos': ','.join(str(p[0]) for p in PRODUTOS),
        'base': BASE_PRE_ETIQUETA, 'por_linha': por_linha})
    if int(feitas) != n:
        raise RuntimeError(f'{feitas} de {n} estações preparadas')
    return [estacao(k) for k in range(1, n + 1)]
