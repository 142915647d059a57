"""The soak's accounting: what the simulators handed over and printed
against what the database holds, one verdict line per rule."""

import collections
import glob
import os
import re

from . import estacoes

RE_CAIXA_ROTULO = re.compile(r'Caixa: *(\S+)\n')   # a whole line: the file may still grow
_cache_rotulos = {}


def trabalho_inteiro(bin_):
    """A job the printer took whole ends its label (^XZ); one cut half-way
    is no label, whatever part of it the printer drew."""
    try:
        with open(bin_, 'rb') as f:
            return f.read().rstrip().endswith(b'^XZ')
    except OSError:
        return False


def trabalhos_cortados(pasta):
    """{printer start folder: jobs cut half-way}."""
    cortados = collections.Counter()
    for bin_ in glob.glob(os.path.join(pasta, '*', 'job-*.bin')):
        if not trabalho_inteiro(bin_):
            cortados[os.path.basename(os.path.dirname(bin_))] += 1
    return cortados


def _rotulos(pasta):
    """{box number: labels} over the printer's label texts of whole jobs
    (cached by file)."""
    for arq in glob.glob(os.path.join(pasta, '*', 'job-*-*.txt')):
        if arq not in _cache_rotulos:
            bin_ = re.sub(r'-\d+\.txt$', '.bin', arq)
            try:
                with open(arq, encoding='utf-8', errors='replace') as f:
                    texto = f.read()
            except OSError:
                continue
            numeros = RE_CAIXA_ROTULO.findall(texto) if trabalho_inteiro(bin_) else []
            # Kept only once found: the printer may still be writing the
            # text when a wait during the run looks at it.
            if numeros:
                _cache_rotulos[arq] = numeros
    conta = collections.Counter()
    for arq, numeros in _cache_rotulos.items():
        if arq.startswith(pasta):
            for n in set(numeros):
                conta[n] += 1
    return conta


def rotulos_da_caixa(pasta, numero):
    return _rotulos(pasta).get(numero, 0)


# Qt's shared pool keeps up to a core's worth of idle workers for 30 s after
# a use: bounded, so not a thread left behind. Counted apart.
THREAD_DO_POOL = 'Thread (pooled)'


def threads_proprias(medida):
    return medida['threads'] - medida.get('nomes', {}).get(THREAD_DO_POOL, 0)


class Resultado:
    def __init__(self):
        self.linhas = []
        self.ok = True

    def regra(self, ok, nome, figuras):
        self.ok &= bool(ok)
        self.linhas.append(f'{"OK    " if ok else "FALHOU"} {nome}: {figuras}')

    @property
    def texto(self):
        return '\n'.join(self.linhas) + '\n'


def de_quem(s, linha, texto, msg):
    """(line, text handed over) of a log row. The reader line logs the
    reading followed by the weight (or nothing, with the reading at the end
    of the message); a row without a line is the reader's when it carries
    one of its readings."""
    leituras = [t for _r, t, _k in s.entregas_leitor if t]
    candidatas = [t for t in leituras if texto.startswith(t)] if texto else []
    if not candidatas:
        candidatas = [t for t in leituras if msg.endswith(': ' + t)]
    if candidatas and linha in (0, 2):
        return 2, max(candidatas, key=len)
    return (linha or 1), texto


def contar(s, eventos):
    c = s.cluster
    r = Resultado()
    linhas = c.psql(
        "SELECT id_producao_automatica, coalesce(id_linha_producao, 0), coalesce(id_pre_etiqueta, 0), "
        "       coalesce(string_plc, ''), coalesce(mensagem_erro, ''), coalesce(id_lote_entrada, 0) "
        "FROM zelta_pcp.producao_automatica ORDER BY 1")
    desfechos = collections.defaultdict(list)   # (line, text) → messages (label rows apart)
    erros9992 = collections.Counter()           # pre-label → ERROR_9992 rows
    codigos = collections.Counter()
    for _id, linha, pre, texto, msg, _lote in linhas:
        codigo = msg.split(':', 1)[0] if msg.startswith('ERROR_') else msg
        codigos[codigo] += 1
        if msg.startswith('ERROR_9992'):
            erros9992[pre] += 1
            continue
        linha, texto = de_quem(s, int(linha), texto, msg)
        desfechos[(linha, texto)].append(msg)

    # 1. Every box handed over has one outcome (or one per hand-over after a fault).
    entregues_clp = collections.Counter(estacoes.caixas_do_clp(s.clp.proc.texto()).values())
    entregues_leitor = collections.Counter(t for _r, t, tipo in s.entregas_leitor if tipo != 'ruído')
    faltas, sobras, refeitas = [], [], 0
    for linha, entregues in ((1, entregues_clp), (2, entregues_leitor)):
        for texto, n in entregues.items():
            k = len(desfechos.get((linha, texto), []))
            if k == n:
                continue
            if 1 <= k < n and texto in s.em_defeito:
                refeitas += 1
                continue
            # What the rows said, to tell a box taken twice from a box refused.
            ditas = ' | '.join(m[:60] for m in desfechos.get((linha, texto), []))
            (faltas if k < n else sobras).append(f'{linha}:{texto} entregue {n}, desfechos {k}'
                                                 + (f' ({ditas})' if ditas else ''))
    ruido = [t for _r, t, tipo in s.entregas_leitor if tipo == 'ruído']
    ruido_demais = [t for t in ruido if len(desfechos.get((2, t), [])) > 1]
    total = sum(entregues_clp.values()) + sum(entregues_leitor.values())
    if s.leitor_sem_vez:
        faltas.append(f'leituras sem a estação esperando nas rodadas {s.leitor_sem_vez[:10]}')
    r.regra(not faltas and not sobras and not ruido_demais, 'cada caixa entregue tem um desfecho',
            f'{total} entregas (CLP {sum(entregues_clp.values())}, leitor {sum(entregues_leitor.values())}), '
            f'{refeitas} entregues de novo após defeito, {len(faltas)} sem desfecho, {len(sobras)} com desfechos a mais, '
            f'{len(ruido)} ruídos ({len(ruido_demais)} com mais de uma linha)'
            + (f'; ex.: {"; ".join((faltas + sobras)[:5])}' if faltas or sobras else ''))

    # The scale fails a box only in the round it was made silent (or the
    # next, while its script comes back): a station gone deaf to a working
    # scale still gives every box an outcome, ERROR_0002.
    mudas = {ev.caixa + k for ev in eventos if ev.defeito == 'balança muda' for k in (0, 1)}
    rodadas_leitura = collections.defaultdict(set)
    for rodada, texto, _tipo in s.entregas_leitor:
        rodadas_leitura[texto].add(rodada)
    sem_peso, fora_de_hora = 0, []
    for (linha, texto), msgs in desfechos.items():
        n = sum(1 for m in msgs if m.startswith('ERROR_0002'))
        sem_peso += n
        if n and not (linha == 2 and rodadas_leitura.get(texto, set()) & mudas):
            fora_de_hora.append(f'{linha}:{texto} rodadas {sorted(rodadas_leitura.get(texto, set()))}')
    r.regra(not fora_de_hora, 'caixa sem peso só com a balança muda',
            f'{sem_peso} caixas sem peso (ERROR_0002), {len(fora_de_hora)} fora das rodadas de balança muda'
            + (f'; ex.: {"; ".join(fora_de_hora[:3])}' if fora_de_hora else ''))

    # 2. Integrity of entries, lots, box numbers and plans.
    duplas = c.psql("SELECT id_pre_etiqueta, count(*) FROM zelta_pcp.lote_entrada "
                    "GROUP BY 1 HAVING count(*) > 1")
    r.regra(not duplas, 'nenhuma pré-etiqueta com duas entradas',
            f'{c.valor("SELECT count(*) FROM zelta_pcp.lote_entrada")} entradas, {len(duplas)} pré-etiquetas repetidas')
    lotes = c.psql(
        "SELECT l.id_lote_separacao, l.peso_produzido, coalesce(sum(p.peso_liquido), 0) "
        "FROM zelta_pcp.lote_separacao l LEFT JOIN zelta_pcp.pre_etiqueta p USING (id_lote_separacao) "
        "GROUP BY 1, 2 HAVING l.peso_produzido IS DISTINCT FROM coalesce(sum(p.peso_liquido), 0)")
    nlotes = c.valor("SELECT count(*) FROM zelta_pcp.lote_separacao")
    r.regra(not lotes, 'peso de cada lote = soma das suas caixas',
            f'{nlotes} lotes, {len(lotes)} diferentes' + (f'; ex.: {lotes[:3]}' if lotes else ''))
    seq = c.psql("SELECT data_lote, sequencial_produto, sequencia_lote, count(*) FROM zelta_pcp.lote_separacao "
                 "GROUP BY 1, 2, 3 HAVING count(*) > 1")
    caixas = c.psql("SELECT numero_caixa, count(*) FROM zelta_pcp.lote_entrada WHERE numero_caixa IS NOT NULL "
                    "GROUP BY 1 HAVING count(*) > 1")
    r.regra(not seq and not caixas, 'sequências de lote e números de caixa únicos',
            f'{len(seq)} sequências repetidas, {len(caixas)} números de caixa repetidos')
    planos = c.psql(
        "SELECT i.id_item_tabela_pcp, i.quantidade_produzir, "
        "       CASE WHEN i.tipo_unidade_medida = 'P' THEN coalesce(sum(e.peso), 0) ELSE count(e.id_lote_entrada) END "
        "FROM zelta_pcp.item_tabela_pcp i LEFT JOIN zelta_pcp.lote_entrada e USING (id_item_tabela_pcp) "
        "GROUP BY i.id_item_tabela_pcp, i.quantidade_produzir, i.tipo_unidade_medida, i.percentual_tolerancia "
        "HAVING CASE WHEN i.tipo_unidade_medida = 'P' THEN coalesce(sum(e.peso), 0) ELSE count(e.id_lote_entrada) END "
        "       > i.quantidade_produzir * (1 + coalesce(i.percentual_tolerancia, 0) / 100)")
    r.regra(not planos, 'itens nunca passam do plano', f'{len(planos)} itens acima' + (f': {planos}' if planos else ''))

    # 3. One production label per recorded entry; else its ERROR_9992 row,
    # or the printer's failure shown to the operator while the box was on
    # (the label run reports a refused or failed send only that way), or
    # the printer cut the job after the station handed it over whole (TCP
    # had acknowledged every byte: nothing the station could see).
    rot = _rotulos(s.impressora.trabalhos)
    cortados = trabalhos_cortados(s.impressora.trabalhos)
    cortes_usados = collections.Counter()
    entradas = c.psql("SELECT coalesce(id_pre_etiqueta, 0), numero_caixa FROM zelta_pcp.lote_entrada")
    sem, duas, com9992, mostradas, cortadas = [], [], 0, 0, 0
    estacao_da_linha = {1: s.est_clp.nome, 2: s.est_leitor.nome}

    def mensagem_na_rodada(rodada, nome):
        antes = s.mensagens_rodada.get(rodada - 1, {}).get(nome, 0)
        depois = s.mensagens_rodada.get(rodada + 1, s.mensagens_rodada.get(rodada, {})).get(nome, 0)
        return depois > antes

    for pre, numero in entradas:
        n = rot.get(numero, 0)
        if n > 1:
            duas.append(numero)
        if erros9992.get(pre):
            com9992 += 1
            continue
        if n:
            continue
        rodada, linha = s.rodada_da_pe.get(int(pre), (None, None))
        if rodada is not None and mensagem_na_rodada(rodada, estacao_da_linha[linha]):
            mostradas += 1
            continue
        vezes = {f'{s.impressora_rodada[k]:03d}' for k in (rodada, rodada + 1) if k in s.impressora_rodada} \
            if rodada is not None else set()
        vez = next((v for v in sorted(vezes) if cortes_usados[v] < cortados.get(v, 0)), None)
        if vez:
            cortes_usados[vez] += 1
            cortadas += 1
            continue
        sem.append(numero)
    trabalhos = len(glob.glob(os.path.join(s.impressora.trabalhos, '*', 'job-*.bin')))
    etiquetas = len(entradas) - com9992 - mostradas - cortadas - len(sem)
    r.regra(not sem and not duas, 'cada entrada tem uma etiqueta ou um ERROR_9992',
            f'{len(entradas)} entradas, {etiquetas} com etiqueta, {com9992} com ERROR_9992, '
            f'{mostradas} com a falha da impressora mostrada ao operador, '
            f'{cortadas} com o trabalho cortado pela impressora depois de entregue inteiro, '
            f'{len(sem)} sem etiqueta, {len(duas)} com duas; {trabalhos} trabalhos na impressora '
            f'({sum(cortados.values())} cortados)'
            + (f'; ex.: {(sem + duas)[:5]}' if sem or duas else ''))

    # 4. Nothing left behind, memory flat.
    m = s.medidas
    aq, fim = m.get('aquecimento', {}), m.get('fim', {})
    threads_ok, memoria, partes = True, [], []
    margem = 0.25 if s.forma == 'curto' else 0.10
    memoria_ok = True
    for e in s.estacoes:
        a, f = aq.get(e.nome, {}), fim.get(e.nome, {})
        if not a or not f:
            continue
        # Qt's pool workers idle out on their own and are bounded by the
        # pool: the station's own threads are what must not grow.
        pa, pf = threads_proprias(a), threads_proprias(f)
        threads_ok &= pf <= pa
        sobra = {k: v - a.get('nomes', {}).get(k, 0) for k, v in f.get('nomes', {}).items()
                 if v > a.get('nomes', {}).get(k, 0)}
        partes.append(f'{e.nome} threads {pa}→{pf}'
                      + (f' (+ pool do Qt {a["threads"] - pa}→{f["threads"] - pf})' if f['threads'] != pf or a['threads'] != pa else '')
                      + (f' [a mais: {sobra}]' if sobra else ''))
        cresc = (f['rss_kb'] - a['rss_kb']) / max(1, a['rss_kb'])
        memoria_ok &= cresc <= margem
        memoria.append(f'{e.nome} RSS {a["rss_kb"]}→{f["rss_kb"]} kB ({cresc:+.1%})')
    saidas = m.get('saida', {})
    depois = m.get('conexoes_depois', -1)
    pico = max(aq.get('conexoes', 0), fim.get('conexoes', 0))
    r.regra(threads_ok and depois == 0 and all(v == 0 for v in saidas.values()) and pico <= 4,
            'nenhuma thread ou conexão deixada para trás',
            f'{", ".join(partes)}; conexões das estações em curso {pico} (≤ 4), depois da saída {depois}; '
            f'saídas {saidas}')
    r.regra(memoria_ok, f'memória estável (margem {margem:.0%})', '; '.join(memoria))

    # Summary.
    r.linhas.append('')
    r.linhas.append(f'Resumo: {total + len(ruido)} entregas, {len(eventos)} defeitos injetados, '
                    f'{len(entradas)} entradas, {trabalhos} trabalhos de impressão')
    r.linhas.append('Desfechos por código: ' + ', '.join(f'{k or "(sem mensagem)"} {v}' for k, v in sorted(codigos.items())))
    r.linhas.append('Agenda cumprida:')
    r.linhas.extend(ev.linha() for ev in eventos)
    return r
