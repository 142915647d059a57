"""The fault soak: two stations (a PLC line and a reader-and-scale line)
on one private cluster, boxes fed by the harness, faults on a schedule,
then the accounting from the database, the simulators and the printer."""

import os
import random
import re
import tempfile
import time

from . import contas, estacoes, planta, processos
from .cluster import Cluster

# Short deadlines by settings, so faults cost seconds, not minutes.
TEMPO_LIMITE_IMPRESSORA_MS = 700
RESPONDER_APOS_MS = 200
PESOS_BALANCA = (12.0, 12.1, 12.2)     # fit both products of the reader line (standard weight too)
# The conveyor's gap between boxes: the station drops a reading that comes
# before its next cycle starts, as a real line spaces its boxes.
INTERVALO_ESTEIRA_S = 0.5
ROTEIRO_NORMAL = ';'.join(f'estavel:{p}:15' for p in PESOS_BALANCA)
APLICACAO = 'zelta-soak'
USUARIO = 'operador'


class Evento:
    def __init__(self, caixa, defeito, feito=''):
        self.caixa = caixa
        self.defeito = defeito
        self.feito = feito
        self.quando = None

    def linha(self):
        t = f'{self.quando:7.1f}s' if self.quando is not None else '      -'
        return f'  rodada {self.caixa:4d}  {t}  {self.defeito:<28} {self.feito}'


DEFEITOS = [
    ('banco reiniciado', 'pg_ctl restart -m fast com caixas em curso'),
    ('clp reiniciado', '!restart no simulador do CLP no meio de uma caixa'),
    ('clp congelado', '!freeze 3000 no simulador do CLP no meio de uma caixa'),
    ('impressora recusa', 'simulador de impressora reiniciado com --recusar por 3 rodadas'),
    ('impressora derruba', 'simulador reiniciado com --fechar-apos 200 por 3 rodadas'),
    ('impressora lenta', 'simulador reiniciado com --lento 40 por 3 rodadas'),
    ('balança lixo', 'simulador da balança reiniciado com roteiro lixo por 1 rodada'),
    ('balança negativa', 'simulador da balança com roteiro negativo:13.0 por 1 rodada'),
    ('balança muda', 'simulador da balança com roteiro silencio:60000 por 1 rodada'),
    ('leitor ruído', 'leitura de ruído em vez de uma caixa'),
    ('leitor curto', 'leitura curta (20 caracteres)'),
    ('clp texto malformado', 'texto sem o formato da caixa'),
    ('pré-etiqueta desconhecida', 'caixa com pré-etiqueta que não existe'),
    ('pré-etiqueta reusada', 'caixa com uma pré-etiqueta já registrada'),
]


def agenda(forma, rodadas, rng):
    """Round → faults. Short: each fault once, spread over the run. Long:
    the list again and again, one fault every few dozen rounds."""
    eventos = []
    if forma == 'curto':
        passo = max(3, (rodadas - 10) // (len(DEFEITOS) + 1))
        for i, (d, f) in enumerate(DEFEITOS):
            eventos.append(Evento(8 + passo * i, d, f))
    else:
        r = 15
        while r < rodadas - 10:
            for d, f in rng.sample(DEFEITOS, len(DEFEITOS)):
                if r >= rodadas - 10:
                    break
                eventos.append(Evento(r, d, f))
                r += rng.randint(12, 28)
    return eventos


class Soak:
    def __init__(self, forma, pasta, caixas, semente):
        self.forma = forma
        self.pasta = pasta
        self.rng = random.Random(semente)
        self.rodadas = (caixas + 1) // 2      # one box per line each round
        self.t0 = time.monotonic()
        self.entregas_leitor = []            # (round, text, kind)
        self.textos_clp = []                 # (round, text, kind) in hand-over order
        self.em_defeito = set()              # texts in flight when a fault struck
        self.amostras = {}

    def log(self, texto):
        print(f'[{time.monotonic() - self.t0:7.1f}s] {texto}', flush=True)

    # -- set-up ---------------------------------------------------------------
    def montar(self, grupo):
        p = self.pasta
        self.cluster = Cluster(os.path.join(p, 'pg'), processos.porta_livre())
        self.cluster.preparar()
        c = self.cluster
        self.conninfo = c.conninfo(usuario=USUARIO, aplicacao=APLICACAO)
        self.impressora = estacoes.SimuladorImpressora(grupo, p)
        self.clp = estacoes.SimuladorClp(grupo, p)
        self.balanca = estacoes.SimuladorBalanca(grupo, p, ROTEIRO_NORMAL)
        self.leitor = estacoes.SimuladorLeitor(grupo, p)
        planta.preparar_estacao(c, 'SOAK-CLP', plc=self.clp.endpoint, impressora=self.impressora.endereco)
        planta.preparar_estacao(c, 'SOAK-LEITOR', impressora=self.impressora.endereco, leitor=self.leitor.link,
                                balanca=self.balanca.link)
        n = self.rodadas + 20
        self.pe_clp = planta.criar_pre_etiquetas(c, planta.LINHA_CLP, n)
        self.pe_leitor = planta.criar_pre_etiquetas(c, planta.LINHA_LEITOR, n)
        planta.planejar(c, planta.LINHA_CLP)
        planta.planejar(c, planta.LINHA_LEITOR)
        self.config = estacoes.escrever_configuracao(os.path.join(p, 'estacao.ini'),
                                                     tempo_limite_impressora_ms=TEMPO_LIMITE_IMPRESSORA_MS)
        comum = dict(configuracao=self.config, responder_apos_ms=RESPONDER_APOS_MS)
        self.est_clp = estacoes.Estacao(grupo, p, self.conninfo, planta.LINHA_CLP, 'SOAK-CLP', **comum)
        self.est_leitor = estacoes.Estacao(grupo, p, self.conninfo, planta.LINHA_LEITOR, 'SOAK-LEITOR', **comum)
        self.estacoes = [self.est_clp, self.est_leitor]

    # -- feeding ----------------------------------------------------------------
    def caixa_clp(self, rodada, pe, tipo='caixa', texto=None):
        lo, hi = pe.faixa_g if pe else (0, 0)
        texto = texto or planta.texto_clp(pe, self.rng.randint(lo, hi))
        self.textos_clp.append((rodada, texto, tipo))
        self.clp.enviar(texto)
        return texto

    def esperar_clp(self, prazo_s=90):
        n = len([t for t in self.textos_clp])
        self.clp.proc.esperar_linha(rf'^caixa {n}: (estação confirmou|sem confirmação)', prazo_s)

    def leitura(self, rodada, texto, tipo='caixa'):
        self.entregas_leitor.append((rodada, texto, tipo))
        ultimo = self._ultimo_id(planta.LINHA_LEITOR)
        self.leitor.ler(texto)
        return ultimo

    def _ultimo_id(self, linha):
        return int(self.cluster.valor(
            "SELECT coalesce(max(id_producao_automatica), 0) FROM zelta_pcp.producao_automatica "
            "WHERE coalesce(id_linha_producao, 0) IN (0, :'l')", variaveis={'l': linha}))

    def esperar_leitor(self, ultimo, prazo_s):
        """Waits for the reader line's outcome row after `ultimo`, then for
        its label (printed, or its ERROR_9992 row). Returns the row or None."""
        limite = time.monotonic() + prazo_s
        linha = None
        while time.monotonic() < limite:
            try:
                r = self.cluster.psql(
                    "SELECT a.id_producao_automatica, a.mensagem_erro, e.numero_caixa, a.id_pre_etiqueta, "
                    "       coalesce(a.id_linha_producao, 0), coalesce(a.string_plc, '') "
                    "FROM zelta_pcp.producao_automatica a LEFT JOIN zelta_pcp.lote_entrada e USING (id_lote_entrada) "
                    "WHERE a.id_producao_automatica > :'u' AND coalesce(a.id_linha_producao, 0) IN (0, 2) ORDER BY 1",
                    variaveis={'u': ultimo}, prazo_s=20)
            except Exception:
                r = []    # the database may be restarting
            r = [x for x in r if contas.de_quem(self, int(x[4]), x[5], x[1] or '')[0] == 2]
            if r and linha is None:
                linha = r[0]
                if not (linha[1] or '').startswith('Gerado Lote Entrada'):
                    return linha
            if linha is not None:
                if any((x[1] or '').startswith('ERROR_9992') for x in r):
                    return linha
                if linha[2] and contas.rotulos_da_caixa(self.impressora.trabalhos, linha[2]):
                    return linha
            time.sleep(0.1)
        return linha

    # -- faults --------------------------------------------------------------------
    def aplicar(self, ev, rodada, pe_clp):
        """Starts fault `ev`; returns what to undo after its rounds (or None)."""
        d = ev.defeito
        ev.quando = time.monotonic() - self.t0
        if d == 'banco reiniciado':
            return 'banco'
        if d in ('impressora recusa', 'impressora derruba', 'impressora lenta'):
            op = {'impressora recusa': ['--recusar'], 'impressora derruba': ['--fechar-apos', '200'],
                  'impressora lenta': ['--lento', '40']}[d]
            self.impressora.reiniciar(op)
            return ('impressora', rodada + 3)
        if d.startswith('balança'):
            rot = {'balança lixo': 'lixo:5', 'balança negativa': 'negativo:13.0:5',
                   'balança muda': 'silencio:60000'}[d]
            self.balanca.reiniciar(rot)
            return ('balanca', rodada + 1)
        return d

    def desfazer(self, tipo):
        if tipo == 'impressora':
            self.impressora.reiniciar([])
        elif tipo == 'balanca':
            self.balanca.reiniciar(ROTEIRO_NORMAL)

    # -- the run ---------------------------------------------------------------------
    def rodar(self):
        eventos = agenda(self.forma, self.rodadas, self.rng)
        print(f'Agenda de defeitos ({len(eventos)}; rodada = uma caixa em cada esteira):', flush=True)
        for ev in eventos:
            print(ev.linha(), flush=True)
        por_rodada = {}
        for ev in eventos:
            por_rodada.setdefault(ev.caixa, []).append(ev)
        desfazer = {}
        registrados_clp = []
        ic = il = 0
        aquecimento = min(5, self.rodadas)
        self.medidas = {}
        prazo_leitor = 3 + 3 + 2 * TEMPO_LIMITE_IMPRESSORA_MS / 1000 * 2 + 2
        for rodada in range(1, self.rodadas + 1):
            if rodada == aquecimento + 1:
                self.medidas['aquecimento'] = self.medir()
            for tipo in [t for t, r in desfazer.items() if r <= rodada]:
                self.desfazer(tipo)
                del desfazer[tipo]
            evs = por_rodada.get(rodada, [])
            acoes = [self.aplicar(ev, rodada, None) for ev in evs]
            for a in acoes:
                if isinstance(a, tuple):
                    desfazer[a[0]] = a[1]
            nomes = [ev.defeito for ev in evs]
            # The PLC line's box (or its bad input).
            if 'clp texto malformado' in nomes:
                self.caixa_clp(rodada, None, 'ruim', texto='0000401ABC%%%' + str(self.rng.randint(0, 999)))
            elif 'pré-etiqueta desconhecida' in nomes:
                pe = planta.PreEtiqueta(planta.base_pre_etiqueta(1) + 99999999, 1, 1001, 40101, 5, (20000, 21000))
                self.caixa_clp(rodada, pe, 'ruim')
            elif 'pré-etiqueta reusada' in nomes and registrados_clp:
                self.caixa_clp(rodada, registrados_clp[0], 'reusada')
            else:
                pe = self.pe_clp[ic]
                ic += 1
                texto = self.caixa_clp(rodada, pe)
                registrados_clp.append(pe)
                if 'clp reiniciado' in nomes:
                    self.clp.enviar('!restart')
                    self.em_defeito.add(texto)
                if 'clp congelado' in nomes:
                    self.clp.enviar('!freeze 3000')
                    self.em_defeito.add(texto)
            # The reader line's reading (or noise).
            if 'leitor ruído' in nomes:
                ult = self.leitura(rodada, ''.join(self.rng.choice('#@!xyz01') for _ in range(25)), 'ruído')
            elif 'leitor curto' in nomes:
                ult = self.leitura(rodada, planta.leitura(self.pe_leitor[il])[:20], 'curta')
            else:
                ult = self.leitura(rodada, planta.leitura(self.pe_leitor[il]))
                il += 1
            if 'banco reiniciado' in nomes:
                self.em_defeito.add(self.textos_clp[-1][1])
                self.em_defeito.add(self.entregas_leitor[-1][1])
                self.cluster.reiniciar('fast')
                self.log('banco reiniciado')
            self.esperar_clp()
            self.esperar_leitor(ult, prazo_leitor)
            time.sleep(INTERVALO_ESTEIRA_S)
            if rodada % 25 == 0:
                self.log(f'rodada {rodada}/{self.rodadas}')
        for tipo in list(desfazer):
            self.desfazer(tipo)
        self.medidas['fim'] = self.medir()
        return eventos

    def medir(self):
        m = {}
        for e in self.estacoes:
            m[e.nome] = {'rss_kb': e.proc.rss_kb(), 'threads': e.proc.threads(), 'cpu_s': e.proc.cpu_s()}
        try:
            m['conexoes'] = int(self.cluster.valor(
                "SELECT count(*) FROM pg_stat_activity WHERE usename = :'u'", variaveis={'u': USUARIO}))
        except Exception:
            m['conexoes'] = -1
        return m


def rodar(forma, pasta=None, caixas=None, semente=1):
    caixas = caixas or (120 if forma == 'curto' else 1100)
    if not pasta:
        pasta = tempfile.mkdtemp(prefix='zelta-soak-')
    os.makedirs(pasta, exist_ok=True)
    os.chmod(pasta, 0o755)     # the server's user goes through it to its own folder
    print(f'zelta-soak {forma}: {caixas} caixas, semente {semente}; pasta {pasta}', flush=True)
    s = Soak(forma, pasta, caixas, semente)
    with processos.Grupo() as grupo:
        s.montar(grupo)
        s.log('estações no ar')
        eventos = s.rodar()
        # The stations stop the normal way; connections must go with them.
        codigos = {e.nome: e.parar() for e in s.estacoes}
        s.medidas['saida'] = codigos
        s.medidas['conexoes_depois'] = int(s.cluster.valor(
            "SELECT count(*) FROM pg_stat_activity WHERE usename = :'u'", variaveis={'u': USUARIO}))
        resultado = contas.contar(s, eventos)
    s.cluster.parar()
    with open(os.path.join(pasta, 'veredito.txt'), 'w') as f:
        f.write(resultado.texto)
    print(resultado.texto, flush=True)
    return 0 if resultado.ok else 1
