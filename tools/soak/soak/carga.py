"""Load run: N stations on PLC lines of one private cluster, each line's
PLC handing over boxes at the conveyor's rate, for a given time. Measures
the station's box time (identifier raised to the station's "1" after the
label, from the PLC simulator's timing), the boxes recorded, errors, the
server's CPU, each station's idle CPU and memory."""

import json
import math
import os
import random
import re
import signal
import tempfile
import time

from . import carga_planta, estacoes, processos
from .cluster import Cluster

USUARIO = 'operador'
APLICACAO = 'zelta-carga'
# The server as a plant would run it: the commit waits for the disk; the
# rest stays at the server's defaults (shared_buffers 128MB, ...).
SETTINGS = {'fsync': 'on', 'synchronous_commit': 'on', 'full_page_writes': 'on'}
# PLCs per simulator process: one node-opcua runtime serves them all; more
# processes spread them over the cores.
CLPS_POR_PROCESSO = 25


def _ms(ns):
    return ns / 1e6


def percentil(valores, p):
    if not valores:
        return None
    v = sorted(valores)
    return v[min(len(v) - 1, max(0, math.ceil(p / 100 * len(v)) - 1))]


def cpu_total_maquina():
    """(busy, total) jiffies of the whole machine, from /proc/stat."""
    with open('/proc/stat') as f:
        campos = [int(x) for x in f.readline().split()[1:]]
    ocioso = campos[3] + campos[4]
    return sum(campos) - ocioso, sum(campos)


class ContadorCpu:
    """CPU of a changing set of processes: each PID's CPU since it was
    first seen (or since the start, for those alive then)."""

    def __init__(self, pids_fn):
        self.pids_fn = pids_fn
        self.inicio = {}
        self.ultimo = {}
        self.primeira = True
        self.amostrar()
        self.primeira = False

    def amostrar(self):
        for pid in self.pids_fn():
            c = processos.cpu_s_de(pid)
            self.inicio.setdefault(pid, c if self.primeira else 0.0)
            self.ultimo[pid] = max(c, self.ultimo.get(pid, 0.0))

    def segundos(self):
        return sum(self.ultimo[p] - self.inicio[p] for p in self.ultimo)


class SimuladoresClp:
    """PLC simulator processes for lines 1..n, each serving a share of the
    lines on its own ports (--portas), all paced by --ritmo and timed."""

    def __init__(self, grupo, pasta, n, ritmo, por_processo=CLPS_POR_PROCESSO):
        self.procs = []       # (Processo, first line, count, timing file)
        self.endpoints = [None] * n
        k = 0
        j = 0
        while k < n:
            conta = min(por_processo, n - k)
            j += 1
            timing = os.path.join(pasta, f'clp-{j}.timing')
            log = os.path.join(pasta, f'clp-{j}.log')
            p = grupo.iniciar(f'clp-{j}', ['node', estacoes.PLC_SIM, '--portas', ','.join(['0'] * conta),
                                           '--ritmo', ritmo, '--timing', timing, '--no-exit', '-'],
                              env={'NODE_PATH': estacoes.node_path()}, log=log, entrada=True)
            self.procs.append((p, k + 1, conta, timing))
            k += conta
        for p, primeira, conta, _ in self.procs:
            for i in range(1, conta + 1):
                m = p.esperar_linha(rf'^{i}: pronto (opc\.tcp://\S+)' if conta > 1 else r'^pronto (opc\.tcp://\S+)',
                                    60 + 3 * conta)
                self.endpoints[primeira + i - 2] = m.group(1)

    def processo_da_linha(self, k):
        for p, primeira, conta, _ in self.procs:
            if primeira <= k < primeira + conta:
                return p, k - primeira + 1, conta
        raise KeyError(k)

    def enviar(self, k, texto):
        p, i, conta = self.processo_da_linha(k)
        p.escrever(f'{i} {texto}' if conta > 1 else texto)

    def fechar_entrada(self):
        for p, *_ in self.procs:
            p.popen.stdin.close()

    def esperar_fim(self, prazo_s):
        """Waits until every PLC has handed over its whole input."""
        limite = time.monotonic() + prazo_s
        for p, _, conta, _ in self.procs:
            for i in range(1, conta + 1):
                regex = rf'^{i}: fim da entrada' if conta > 1 else r'^fim da entrada'
                p.esperar_linha(regex, max(1.0, limite - time.monotonic()), desde_inicio=True)

    def tempos(self):
        """{line: [(box, raised_ns, saw0_ns, saw1_ns or None)]}"""
        saida = {}
        for _, primeira, conta, timing in self.procs:
            try:
                with open(timing) as f:
                    linhas = f.read().splitlines()
            except OSError:
                continue
            for l in linhas:
                c = l.split()
                if conta == 1:
                    c = ['1'] + c
                if len(c) != 5:
                    continue
                k = primeira + int(c[0]) - 1
                val = [None if x == '-' else int(x) for x in c[2:]]
                saida.setdefault(k, []).append((int(c[1]), *val))
        return saida

    def pids(self):
        return [p.pid for p, *_ in self.procs]


class Carga:
    def __init__(self, pasta, n, ritmo, minutos, ocioso_s, semente, estatisticas):
        self.pasta = pasta
        self.n = n
        self.ritmo = ritmo
        self.minutos = minutos
        self.ocioso_s = ocioso_s
        self.rng = random.Random(semente)
        self.estatisticas = estatisticas
        self.t0 = time.monotonic()
        self.figuras = {'estacoes': n, 'ritmo_caixas_s': ritmo, 'minutos': minutos}

    def log(self, texto):
        print(f'[{time.monotonic() - self.t0:7.1f}s] {texto}', flush=True)

    def montar(self, grupo):
        p = self.pasta
        settings = dict(SETTINGS)
        if self.estatisticas:
            settings['shared_preload_libraries'] = "'pg_stat_statements'"
        self.cluster = Cluster(os.path.join(p, 'pg'), processos.porta_livre(), settings=settings)
        self.cluster.preparar()
        if self.estatisticas:
            self.cluster.psql('CREATE EXTENSION IF NOT EXISTS pg_stat_statements')
        self.figuras['servidor'] = {k: self.cluster.valor('SELECT current_setting(:\'k\')', variaveis={'k': k})
                                    for k in ('fsync', 'synchronous_commit', 'full_page_writes', 'shared_buffers',
                                              'max_connections', 'wal_buffers', 'checkpoint_timeout',
                                              'max_wal_size')}
        self.log('banco pronto: ' + ', '.join(f'{k}={v}' for k, v in self.figuras['servidor'].items()))
        self.impressora = estacoes.SimuladorImpressora(grupo, p, opcoes=['--sem-desenho'])
        self.clps = SimuladoresClp(grupo, p, self.n, self.ritmo)
        self.log(f'{self.n} CLPs em {len(self.clps.procs)} processo(s) do simulador')
        self.caixas_por_linha = max(1, round(self.ritmo * 60 * self.minutos))
        self.nomes = carga_planta.preparar(self.cluster, self.clps.endpoints, self.impressora.endereco,
                                           self.caixas_por_linha + 20)
        self.conninfo = self.cluster.conninfo(usuario=USUARIO, aplicacao=APLICACAO)
        self.estacoes = []
        for k, nome in enumerate(self.nomes, 1):
            log = os.path.join(p, f'estacao-{k:03d}.log')
            proc = grupo.iniciar(f'estacao-{k:03d}',
                                 [estacoes.HOST, '--linha', carga_planta.linha(k), '--iniciar', self.conninfo],
                                 env={'QT_QPA_PLATFORM': 'offscreen', 'ClientName': nome}, log=log)
            self.estacoes.append(proc)
        for proc in self.estacoes:
            proc.esperar_linha(r'automação iniciada', 120)
        self.log(f'{self.n} estações no ar')

    def _cpu_estacoes(self):
        return [e.cpu_s() for e in self.estacoes]

    def medir_ocioso(self):
        """Each station's CPU over a window with no boxes."""
        antes = self._cpu_estacoes()
        pg = ContadorCpu(self.cluster.pids)
        clp = ContadorCpu(self.clps.pids)
        t = time.monotonic()
        time.sleep(self.ocioso_s)
        pg.amostrar()
        clp.amostrar()
        dt = time.monotonic() - t
        pct = [(d - a) / dt * 100 for a, d in zip(antes, self._cpu_estacoes())]
        self.figuras['ocioso'] = {'janela_s': round(dt, 1), 'cpu_estacao_pct_max': round(max(pct), 3),
                                  'cpu_estacao_pct_media': round(sum(pct) / len(pct), 3),
                                  'cpu_postgres_pct': round(pg.segundos() / dt * 100, 2),
                                  'cpu_simuladores_clp_pct': round(clp.segundos() / dt * 100, 2),
                                  'rss_estacao_kb_max': max(e.rss_kb() for e in self.estacoes)}

    def alimentar(self):
        """Every box of every line to the PLC simulators: they pace them."""
        for i in range(self.caixas_por_linha):
            for k in range(1, self.n + 1):
                pe = carga_planta.pre_etiqueta(k, i)
                lo, hi = pe.faixa_g
                self.clps.enviar(k, f'{pe.codigo:09d}{pe.id:010d}01%{pe.pecas:02d}%{self.rng.randint(lo, hi)}g')
        self.clps.fechar_entrada()

    def rodar(self):
        espera = {}
        pg = ContadorCpu(self.cluster.pids)
        est0 = self._cpu_estacoes()
        clp = ContadorCpu(self.clps.pids)
        imp0 = self.impressora.proc.cpu_s()
        maq0 = cpu_total_maquina()
        t = time.monotonic()
        self.alimentar()
        self.log(f'{self.caixas_por_linha} caixas por linha entregues aos simuladores')
        duracao = self.caixas_por_linha / self.ritmo
        limite = t + duracao * 1.5 + 60
        amostras = 0
        rss_max = 0
        while True:
            try:
                r = self.cluster.psql(
                    "SELECT coalesce(wait_event_type, 'CPU') || ':' || coalesce(wait_event, '-'), count(*) "
                    "FROM pg_stat_activity WHERE application_name = :'a' AND state = 'active' "
                    "AND pid <> pg_backend_pid() GROUP BY 1", variaveis={'a': APLICACAO}, prazo_s=10)
                for ev, c in r:
                    espera[ev] = espera.get(ev, 0) + int(c)
                amostras += 1
            except Exception:
                pass
            pg.amostrar()
            clp.amostrar()
            rss_max = max(rss_max, max(e.rss_kb() for e in self.estacoes))
            if self._todas_entregues():
                break
            if time.monotonic() > limite:
                self.log('prazo esgotado antes do fim das caixas')
                break
            if amostras % 30 == 0:
                self.log(f'{self._caixas_feitas()} caixas confirmadas')
            time.sleep(1.0)
        dt = time.monotonic() - t
        pg.amostrar()
        clp.amostrar()
        maq1 = cpu_total_maquina()
        est = [d - a for a, d in zip(est0, self._cpu_estacoes())]
        imp = self.impressora.proc.cpu_s() - imp0
        hz = os.sysconf('SC_CLK_TCK')
        maq_s = (maq1[0] - maq0[0]) / hz
        nossos = pg.segundos() + sum(est) + clp.segundos() + imp
        self.figuras['cpu'] = {
            'janela_s': round(dt, 1),
            'postgres_pct': round(pg.segundos() / dt * 100, 1),
            'estacoes_pct_total': round(sum(est) / dt * 100, 1),
            'estacao_pct_max': round(max(est) / dt * 100, 2),
            'simuladores_clp_pct': round(clp.segundos() / dt * 100, 1),
            'impressora_pct': round(imp / dt * 100, 1),
            'maquina_pct': round(maq_s / dt * 100, 1),
            'outros_pct': round((maq_s - nossos) / dt * 100, 1),
            'nucleos': os.cpu_count(),
        }
        self.figuras['rss_estacao_kb_max'] = rss_max
        self.figuras['espera_postgres'] = {k: round(v / max(1, amostras), 2)
                                           for k, v in sorted(espera.items(), key=lambda x: -x[1])}

    def _caixas_feitas(self):
        return sum(1 for linhas in self.clps.tempos().values() for x in linhas if x[3] is not None)

    def _todas_entregues(self):
        return all('fim da entrada' in p.texto() for p, *_ in self.clps.procs) and \
            sum(len(v) for v in self.clps.tempos().values()) >= self.caixas_por_linha * self.n

    def contar(self):
        f = self.figuras
        tempos = self.clps.tempos()
        caixa_ms = []
        sem_resposta = 0
        inicio, fim = None, None
        for linhas in tempos.values():
            for _, subiu, _, viu1 in linhas:
                if subiu is None or viu1 is None:
                    sem_resposta += 1
                    continue
                caixa_ms.append(_ms(viu1 - subiu))
                inicio = subiu if inicio is None else min(inicio, subiu)
                fim = viu1 if fim is None else max(fim, viu1)
        f['caixas_entregues'] = sum(len(v) for v in tempos.values())
        f['caixas_sem_resposta'] = sem_resposta
        f['caixa_ms'] = {'p50': percentil(caixa_ms, 50), 'p99': percentil(caixa_ms, 99),
                         'max': max(caixa_ms) if caixa_ms else None}
        f['caixa_ms'] = {k: (round(v, 1) if v is not None else None) for k, v in f['caixa_ms'].items()}
        f['caixas_por_s'] = round(len(caixa_ms) / _ms(fim - inicio) * 1000, 2) if caixa_ms and fim > inicio else None
        linhas = [carga_planta.linha(k) for k in range(1, self.n + 1)]
        r = self.cluster.psql(
            "SELECT CASE WHEN mensagem_erro = 'Gerado Lote Entrada' THEN 'registrada' "
            "            WHEN mensagem_erro LIKE 'ERROR\\_%' THEN left(mensagem_erro, 10) ELSE coalesce(mensagem_erro, '-') END, "
            "       count(*) FROM zelta_pcp.producao_automatica "
            "WHERE id_linha_producao = ANY (string_to_array(:'linhas', ',')::numeric[]) GROUP BY 1 ORDER BY 1",
            variaveis={'linhas': ','.join(map(str, linhas))})
        por_msg = {m: int(c) for m, c in r}
        f['registradas'] = por_msg.pop('registrada', 0)
        f['erros'] = por_msg
        f['entradas_producao'] = int(self.cluster.valor(
            "SELECT count(*) FROM zelta_pcp.lote_entrada e JOIN zelta_pcp.pre_etiqueta p USING (id_pre_etiqueta) "
            "WHERE p.id_linha_producao = ANY (string_to_array(:'linhas', ',')::numeric[])",
            variaveis={'linhas': ','.join(map(str, linhas))}))
        f['etiquetas'] = len(re.findall(r'^trabalho \d+:', self.impressora.proc.texto(), re.M))
        f['estacoes_vivas'] = sum(1 for e in self.estacoes if e.vivo())
        f['conexoes'] = int(self.cluster.valor(
            "SELECT count(*) FROM pg_stat_activity WHERE application_name = :'a'", variaveis={'a': APLICACAO}))
        if self.estatisticas:
            with open(os.path.join(self.pasta, 'comandos.tsv'), 'w') as out:
                for linha in self.cluster.psql(
                        "SELECT calls, round(total_plan_time + total_exec_time), round(mean_exec_time::numeric, 3), "
                        "round((total_plan_time / greatest(calls, 1))::numeric, 3), "
                        "left(regexp_replace(query, '\\s+', ' ', 'g'), 160) FROM pg_stat_statements "
                        "ORDER BY total_plan_time + total_exec_time DESC LIMIT 25"):
                    out.write('\t'.join(linha) + '\n')

    def veredito(self):
        f = self.figuras
        esperadas = self.caixas_por_linha * self.n
        p99 = f['caixa_ms']['p99']
        # The line's pace kept: a station slower than the conveyor makes the
        # PLC wait (the box time alone would not show it).
        f['ritmo_obtido_por_linha'] = round(f['caixas_por_s'] / self.n, 3) if f['caixas_por_s'] else None
        ok = (f['registradas'] == esperadas and not f['erros'] and f['caixas_sem_resposta'] == 0
              and f['etiquetas'] == esperadas and f['estacoes_vivas'] == self.n
              and p99 is not None and p99 <= 1000
              and f['ritmo_obtido_por_linha'] is not None and f['ritmo_obtido_por_linha'] >= 0.95 * self.ritmo)
        f['segura'] = ok
        linhas = [
            f"carga: {self.n} estações, {self.ritmo:g} caixa/s cada, {self.minutos:g} min: {'SEGURA' if ok else 'NÃO SEGURA'}",
            f"caixas registradas: {f['registradas']} de {esperadas} (entradas de produção {f['entradas_producao']}, "
            f"etiquetas {f['etiquetas']}, sem resposta da estação {f['caixas_sem_resposta']})",
            f"erros: {sum(f['erros'].values())}" + (' (' + ', '.join(f'{k}: {v}' for k, v in f['erros'].items()) + ')'
                                                    if f['erros'] else ''),
            f"tempo da caixa (identificador → \"1\" da estação): p50 {f['caixa_ms']['p50']} ms, "
            f"p99 {f['caixa_ms']['p99']} ms, máx {f['caixa_ms']['max']} ms",
            f"caixas por segundo: {f['caixas_por_s']} (todas as linhas), {f['ritmo_obtido_por_linha']} por linha",
            f"CPU do PostgreSQL: {f['cpu']['postgres_pct']}% de um núcleo",
            f"CPU das estações: {f['cpu']['estacoes_pct_total']}% no total, {f['cpu']['estacao_pct_max']}% a maior",
            f"CPU dos simuladores: CLP {f['cpu']['simuladores_clp_pct']}%, impressora {f['cpu']['impressora_pct']}%; "
            f"máquina {f['cpu']['maquina_pct']}% de {f['cpu']['nucleos']} núcleos, outros processos {f['cpu']['outros_pct']}%",
            f"CPU ociosa por estação ({f['ocioso']['janela_s']} s sem caixas): máx {f['ocioso']['cpu_estacao_pct_max']}%, "
            f"média {f['ocioso']['cpu_estacao_pct_media']}%; PostgreSQL {f['ocioso']['cpu_postgres_pct']}%, "
            f"simuladores de CLP {f['ocioso']['cpu_simuladores_clp_pct']}%",
            f"RSS por estação: máx {f['rss_estacao_kb_max'] // 1024} MB (ociosa {f['ocioso']['rss_estacao_kb_max'] // 1024} MB)",
            "esperas no PostgreSQL (sessões ativas em média): "
            + (', '.join(f'{k} {v}' for k, v in list(f['espera_postgres'].items())[:6]) or 'nenhuma'),
            f"estações vivas no fim: {f['estacoes_vivas']} de {self.n}; conexões: {f['conexoes']}",
        ]
        return ok, '\n'.join(linhas)


def gravar(pasta, figuras):
    with open(os.path.join(pasta, 'carga.json'), 'w') as f:
        json.dump(figuras, f, indent=2, ensure_ascii=False)
    planas = {}

    def achatar(prefixo, v):
        if isinstance(v, dict):
            for k, x in v.items():
                achatar(f'{prefixo}.{k}' if prefixo else k, x)
        else:
            planas[prefixo] = v
    achatar('', figuras)
    with open(os.path.join(pasta, 'carga.tsv'), 'w') as f:
        for k, v in planas.items():
            f.write(f'{k}\t{v}\n')


def rodar(n, ritmo=1.0, minutos=10.0, pasta=None, ocioso_s=30.0, semente=1, estatisticas=False):
    if not pasta:
        pasta = tempfile.mkdtemp(prefix='zelta-carga-')
    os.makedirs(pasta, exist_ok=True)
    os.chmod(pasta, 0o755)     # the server's user goes through it to its own folder
    print(f'zelta-soak carga: {n} estações, {ritmo:g} caixa/s, {minutos:g} min; pasta {pasta}', flush=True)
    c = Carga(pasta, n, ritmo, minutos, ocioso_s, semente, estatisticas)
    try:
        return _rodar(c, pasta)
    finally:
        # Also when the run fails or is interrupted: no server left behind.
        if getattr(c, 'cluster', None) is not None:
            try:
                c.cluster.parar('immediate')
            except Exception:
                pass


def _rodar(c, pasta):
    with processos.Grupo() as grupo:
        c.montar(grupo)
        c.medir_ocioso()
        c.log(f"ocioso: estação máx {c.figuras['ocioso']['cpu_estacao_pct_max']}% de CPU")
        c.rodar()
        c.contar()
        ok, texto = c.veredito()
        # Stations stop the normal way (their connections go with them),
        # all signalled first so that they close together.
        for e in c.estacoes:
            if e.vivo():
                os.kill(e.pid, signal.SIGTERM)
        for e in c.estacoes:
            e.parar(prazo_s=30)
    c.cluster.parar()
    gravar(pasta, c.figuras)
    with open(os.path.join(pasta, 'veredito.txt'), 'w') as f:
        f.write(texto + '\n')
    print(texto, flush=True)
    return 0 if ok else 1
