"""Stations and their simulators for a harness run. Every process goes to
the run's Grupo (stopped by PID at the end) and logs into the run folder."""

import os
import re

from . import processos

from . import BUILD, RAIZ
HOST = os.path.join(BUILD, 'bin', 'zelta-host')
SIM_BALANCA = os.path.join(BUILD, 'tools', 'devices', 'zelta-sim-balanca')
SIM_LEITOR = os.path.join(BUILD, 'tools', 'devices', 'zelta-sim-leitor')
PLC_SIM = os.path.join(RAIZ, 'tools', 'plc-sim', 'plc-sim.js')
PRINTER_SIM = os.path.join(RAIZ, 'tools', 'printer-sim', 'zelta-printer-sim')


def node_path():
    """node-opcua: this checkout's install, else the main checkout's."""
    for pasta in (os.environ.get('ZELTA_PLC_SIM_MODULES'),
                  os.path.join(RAIZ, 'tools', 'plc-sim', 'node_modules'),
                  '/work/main/tools/plc-sim/node_modules'):
        if pasta and os.path.isdir(os.path.join(pasta, 'node-opcua')):
            return pasta
    raise RuntimeError('node-opcua não instalado: rode tools/plc-sim/install.sh')


def escrever_configuracao(caminho, tempo_limite_impressora_ms=None, extra=None):
    """The station's deployment settings file (ZELTA_CONFIG)."""
    secoes = {}
    if tempo_limite_impressora_ms is not None:
        secoes.setdefault('impressora', {})['tempo_limite_ms'] = tempo_limite_impressora_ms
    for chave, v in (extra or {}).items():
        secao, _, k = chave.partition('/')
        secoes.setdefault(secao, {})[k] = v
    with open(caminho, 'w') as f:
        for secao, itens in secoes.items():
            f.write(f'[{secao}]\n')
            for k, v in itens.items():
                f.write(f'{k}={v}\n')
            f.write('\n')
    return caminho


# -- simulators ------------------------------------------------------------------

class SimuladorClp:
    """The PLC simulator fed through its stdin: the harness decides when
    each box goes. `endpoint` after start."""

    def __init__(self, grupo, pasta, nome='clp', porta=0, opcoes=()):
        self.log = os.path.join(pasta, f'{nome}.log')
        self.proc = grupo.iniciar(nome, ['node', PLC_SIM, '--port', porta, '--no-exit', *opcoes, '-'],
                                  env={'NODE_PATH': node_path()}, log=self.log, entrada=True)
        m = self.proc.esperar_linha(r'^pronto (opc\.tcp://\S+)', 60)
        self.endpoint = m.group(1)

    def enviar(self, linha):
        self.proc.escrever(linha)

    def caixas(self):
        """{box index: text} of what the PLC handed over, and the box lines."""
        return caixas_do_clp(self.proc.texto())


RE_CAIXA_CLP = re.compile(r'^caixa (\d+): "(.*)" nos itens de dados')


def caixas_do_clp(texto):
    caixas = {}
    for linha in texto.splitlines():
        m = RE_CAIXA_CLP.match(linha)
        if m:
            caixas[int(m.group(1))] = m.group(2)
    return caixas


class SimuladorImpressora:
    """The printer simulator on a port (0: a free one), restartable on the
    same port with a fault option (`--recusar`, `--fechar-apos N`,
    `--lento MS`) and back without."""

    def __init__(self, grupo, pasta, nome='impressora', porta=0, opcoes=()):
        self.grupo = grupo
        self.nome = nome
        self.pasta_logs = pasta
        self.trabalhos = os.path.join(pasta, nome)
        os.makedirs(self.trabalhos, exist_ok=True)
        self.porta = porta or processos.porta_livre()
        self.vez = 0
        self.proc = None
        self.iniciar(opcoes)

    @property
    def endereco(self):
        return f'127.0.0.1:{self.porta}'

    def iniciar(self, opcoes=()):
        self.vez += 1
        log = os.path.join(self.pasta_logs, f'{self.nome}-{self.vez}.log')
        self.proc = self.grupo.iniciar(f'{self.nome}-{self.vez}',
                                       [PRINTER_SIM, '--porta', self.porta, '--pasta', self.trabalhos, *opcoes],
                                       log=log)
        self.proc.esperar_linha(r'^pronto ', 30)

    def reiniciar(self, opcoes=()):
        self.proc.parar()
        self.iniciar(opcoes)


class SimuladorBalanca:
    """The scale simulator on a pseudo-terminal behind a stable link (a
    restart with another script keeps the link)."""

    def __init__(self, grupo, pasta, roteiro, nome='balanca', quadro=None, tcp=False):
        self.grupo = grupo
        self.nome = nome
        self.pasta = pasta
        self.link = os.path.join(pasta, f'{nome}.tty')
        self.tcp = tcp
        self.porta = processos.porta_livre() if tcp else None
        self.quadro = list(quadro or ['--tamanho', '8', '--pos-estab', '1', '--pos-peso', '3', '--intervalo', '100'])
        self.vez = 0
        self.proc = None
        self.iniciar(roteiro)

    def iniciar(self, roteiro):
        self.vez += 1
        log = os.path.join(self.pasta, f'{self.nome}-{self.vez}.log')
        onde = ['--tcp', '--porta', self.porta] if self.tcp else ['--link', self.link]
        self.proc = self.grupo.iniciar(f'{self.nome}-{self.vez}',
                                       [SIM_BALANCA, *onde, *self.quadro, '--roteiro', roteiro], log=log)
        self.proc.esperar_linha(r'^(SERIAL|TCP|pronto)', 30)

    def reiniciar(self, roteiro):
        self.proc.parar()
        self.iniciar(roteiro)


class SimuladorLeitor:
    """The reader simulator on a pseudo-terminal, fed one reading per line
    of its stdin."""

    def __init__(self, grupo, pasta, nome='leitor', opcoes=()):
        self.link = os.path.join(pasta, f'{nome}.tty')
        self.log = os.path.join(pasta, f'{nome}.log')
        self.proc = grupo.iniciar(nome, [SIM_LEITOR, '--link', self.link, '--stdin', *opcoes],
                                  log=self.log, entrada=True)
        self.proc.esperar_linha(r'^SERIAL ', 30)

    def ler(self, texto):
        self.proc.escrever(texto)


# -- the station ---------------------------------------------------------------------

class Estacao:
    """A station: the stand-in host with the module, offscreen, started on a
    line under a workstation name. Stops through SIGTERM (the host closes
    its windows the normal way)."""

    def __init__(self, grupo, pasta, conninfo, linha, estacao, nome=None, configuracao=None,
                 responder_apos_ms=None, extra_env=None, prazo_s=90):
        self.nome = nome or f'estacao-{estacao}-linha{linha}'.lower()
        self.log = os.path.join(pasta, f'{self.nome}.log')
        env = {'QT_QPA_PLATFORM': 'offscreen', 'ClientName': estacao}
        if configuracao:
            env['ZELTA_CONFIG'] = configuracao
        env.update(extra_env or {})
        argv = [HOST, '--linha', linha, '--iniciar']
        if responder_apos_ms is not None:
            argv += ['--responder-apos', responder_apos_ms]
        argv.append(conninfo)
        self.proc = grupo.iniciar(self.nome, argv, env=env, log=self.log)
        self.proc.esperar_linha(r'automação iniciada', prazo_s)

    @property
    def pid(self):
        return self.proc.pid

    def parar(self, prazo_s=30):
        return self.proc.parar(prazo_s=prazo_s)
