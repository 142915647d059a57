"""Soak data on the demo plant: fresh pre-labels on a line, plans that
cover them, and workstations whose parameter rows point the PLC, printer,
reader and scale at this run's own simulators."""

from dataclasses import dataclass

# The demo plant's lines, what their orders make and each line's first
# soak pre-label: ten digits, far from the demo's own.
LINHA_CLP = 1
LINHA_LEITOR = 2
TABELA_DA_LINHA = {LINHA_CLP: 1, LINHA_LEITOR: 2}
# (sequencial_produto, codigo_produto, pieces, net grams range) by line
PRODUTOS_DA_LINHA = {
    LINHA_CLP: [(1001, 40101, 5, (14000, 26000)), (1002, 40102, 1, (11900, 12200))],
    LINHA_LEITOR: [(1001, 40101, 5, (14000, 26000)), (1002, 40102, 3, (11900, 12200))],
}


def base_pre_etiqueta(linha):
    return 5000000000 + int(linha) * 100000000


@dataclass
class PreEtiqueta:
    id: int
    linha: int
    sequencial: int
    codigo: int
    pecas: int
    faixa_g: tuple


def criar_pre_etiquetas(cluster, linha, n):
    """n new pre-labels on the line, products in turn, never used before
    (ids after the line's last soak pre-label). Returns them in order."""
    linha = int(linha)
    produtos = PRODUTOS_DA_LINHA[linha]
    base = base_pre_etiqueta(linha)
    ultimo = int(cluster.valor(
        "SELECT coalesce(max(id_pre_etiqueta), :'base'::numeric) FROM zelta_pcp.pre_etiqueta "
        "WHERE id_pre_etiqueta BETWEEN :'base'::numeric AND :'base'::numeric + 99999999",
        variaveis={'base': base}))
    cluster.psql(
        "INSERT INTO zelta_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, sequencial_produto, id_tabela_pcp) "
        "SELECT :'primeiro'::numeric + g - 1, :'linha', (string_to_array(:'produtos', ','))[1 + (g - 1) % :'np']::numeric, "
        "       :'tabela' FROM generate_series(1, :'n') g",
        variaveis={'primeiro': ultimo + 1, 'linha': linha, 'n': n, 'np': len(produtos),
                   'produtos': ','.join(str(p[0]) for p in produtos), 'tabela': TABELA_DA_LINHA[linha]})
    saida = []
    for i in range(n):
        seq, cod, pecas, faixa = produtos[i % len(produtos)]
        saida.append(PreEtiqueta(ultimo + 1 + i, linha, seq, cod, pecas, faixa))
    return saida


def planejar(cluster, linha, folga=0):
    """Each unit item of the line's order plans exactly its entries so far
    plus its pre-labels still unused (plus `folga`): every box fits, and an
    item that goes past its plan is a box recorded twice."""
    cluster.psql(
        "UPDATE zelta_pcp.item_tabela_pcp i SET quantidade_produzir = :'folga'::numeric "
        "  + (SELECT count(*) FROM zelta_pcp.pre_etiqueta p WHERE p.id_tabela_pcp = i.id_tabela_pcp "
        "      AND p.sequencial_produto = i.sequencial_produto) "
        "WHERE i.id_tabela_pcp = :'tabela' AND i.tipo_unidade_medida = 'U'",
        variaveis={'tabela': TABELA_DA_LINHA[int(linha)], 'folga': folga})


def preparar_estacao(cluster, nome, plc=None, impressora=None, leitor=None, balanca=None, balanca_tcp=None):
    """The workstation `nome`: a copy of the demo workstation's parameter
    row and scale items with this run's devices (None keeps the demo's).
    `balanca` is a serial device path; `balanca_tcp` a (host, port) made the
    default item instead."""
    existe = cluster.valor("SELECT id_parametro_balanca FROM zelta_pcp.parametro_balanca WHERE estacao = :'nome'",
                           variaveis={'nome': nome})
    if existe is None:
        cluster.psql(
            "INSERT INTO zelta_pcp.parametro_balanca SELECT (jsonb_populate_record(NULL::zelta_pcp.parametro_balanca, "
            "  to_jsonb(p) || jsonb_build_object('id_parametro_balanca', "
            "    (SELECT max(id_parametro_balanca) + 1 FROM zelta_pcp.parametro_balanca), 'estacao', :'nome'))).* "
            "FROM zelta_pcp.parametro_balanca p WHERE estacao = 'ESTACAO-DEMO';"
            "INSERT INTO zelta_pcp.parametro_balanca_item SELECT (jsonb_populate_record(NULL::zelta_pcp.parametro_balanca_item, "
            "  to_jsonb(i) || jsonb_build_object("
            "    'id_parametro_balanca_item', (SELECT max(id_parametro_balanca_item) FROM zelta_pcp.parametro_balanca_item) "
            "                                 + row_number() OVER (ORDER BY i.id_parametro_balanca_item), "
            "    'id_parametro_balanca', (SELECT id_parametro_balanca FROM zelta_pcp.parametro_balanca WHERE estacao = :'nome')))).* "
            "FROM zelta_pcp.parametro_balanca_item i JOIN zelta_pcp.parametro_balanca p USING (id_parametro_balanca) "
            "WHERE p.estacao = 'ESTACAO-DEMO'",
            variaveis={'nome': nome})
    v = {'nome': nome, 'plc': plc or '', 'imp': impressora or '', 'leitor': leitor or '', 'bal': balanca or '',
         'ip': balanca_tcp[0] if balanca_tcp else '', 'ipp': balanca_tcp[1] if balanca_tcp else '',
         'tcp': 1 if balanca_tcp else 0}
    cluster.psql(
        "UPDATE zelta_pcp.parametro_balanca SET "
        "  plc_tag_server = coalesce(nullif(:'plc', ''), plc_tag_server), "
        "  porta_impressora_1 = coalesce(nullif(:'imp', ''), porta_impressora_1), "
        "  porta_leitor = coalesce(nullif(:'leitor', ''), porta_leitor) "
        "WHERE estacao = :'nome';"
        "UPDATE zelta_pcp.parametro_balanca_item i SET "
        "  porta = CASE WHEN i.comunicacao = 'S' THEN coalesce(nullif(:'bal', ''), i.porta) ELSE i.porta END, "
        "  ip = CASE WHEN i.comunicacao = 'I' THEN coalesce(nullif(:'ip', ''), i.ip) ELSE i.ip END, "
        "  ip_porta = CASE WHEN i.comunicacao = 'I' THEN coalesce(nullif(:'ipp', '')::numeric, i.ip_porta) "
        "             ELSE i.ip_porta END, "
        "  padrao = CASE WHEN (i.comunicacao = 'I') = (:'tcp' = '1') THEN 1 ELSE 0 END "
        "FROM zelta_pcp.parametro_balanca p "
        "WHERE p.id_parametro_balanca = i.id_parametro_balanca AND p.estacao = :'nome'",
        variaveis=v)


def texto_clp(pe, gramas, pecas=None, temperatura='01'):
    """The PLC's text for a box: product(9) pre-label(10) temperature %
    pieces % grams g."""
    return f'{pe.codigo:09d}{pe.id:010d}{temperatura}%{(pecas if pecas is not None else pe.pecas):02d}%{gramas}g'


def leitura(pe, pecas=None, temperatura='01'):
    """The reader's text for a box: product(9) pre-label(10) temperature %
    pieces % (25 characters)."""
    return f'{pe.codigo:09d}{pe.id:010d}{temperatura}%{(pecas if pecas is not None else pe.pecas):02d}%'
