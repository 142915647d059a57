"""The failover run: the soak's two stations on a primary and its
synchronous streaming standby, through the multi-host connection string
a plant hands over. While boxes flow the primary stops (fast), the standby
is promoted; the old primary is rebuilt as the new standby; later the new
primary dies (immediate) and the first one is promoted again. Then the
soak's own accounting."""

import os
import time

from . import fogo, processos
from .cluster import Cluster

# How long the standby stays read-only after the primary stopped: until a
# station has met it refusing writes twice (its status line says so), at
# most this long, as in a plant where someone decides on the promotion.
ESPERA_ANTES_DE_PROMOVER_S = 10
CONNECT_TIMEOUT_S = 5

FORA = 'progresso: Banco de dados fora do ar; nova tentativa em '
VOLTA = 'progresso: Banco de dados restabelecido'

TROCA_FAST = 'primário parado (fast)'
REFEITA = 'espera refeita'
TROCA_IMMEDIATE = 'primário parado (immediate)'


class SoakFailover(fogo.Soak):
    CAIXAS = {'failover': 80}

    def novo_cluster(self, grupo):
        primario = super().novo_cluster(grupo)
        self.espera = Cluster(os.path.join(self.pasta, 'pg-espera'), processos.porta_livre(), banco=primario.banco)
        espera = self.espera
        grupo.ao_fechar(lambda: espera.parar('immediate'))
        espera.copiar_de(primario)
        primario.sincrono()
        self.servidores = [primario, self.espera]    # the string's fixed order
        return primario

    def conninfo_das_estacoes(self):
        a, b = self.servidores
        return (f'host={a.socket},{b.socket} port={a.porta},{b.porta} dbname={a.banco} user={fogo.USUARIO} '
                f'application_name={fogo.APLICACAO} target_session_attrs=read-write '
                f'connect_timeout={CONNECT_TIMEOUT_S}')

    def agenda(self):
        n = self.rodadas
        return [fogo.Evento(max(6, n // 4), TROCA_FAST, 'pg_ctl stop -m fast no primário, promote na espera'),
                fogo.Evento(max(9, n // 2), REFEITA, 'antigo primário copiado de novo (pg_basebackup -R)'),
                fogo.Evento(max(12, 3 * n // 4), TROCA_IMMEDIATE,
                            'pg_ctl stop -m immediate no primário, promote na espera')]

    def golpear(self, nomes):
        super().golpear(nomes)
        for modo, nome in (('fast', TROCA_FAST), ('immediate', TROCA_IMMEDIATE)):
            if nome not in nomes:
                continue
            # The round's boxes are in the stations' hands.
            self.em_defeito.add(self.textos_clp[-1][1])
            self.em_defeito.add(self.entregas_leitor[-1][1])
            antigo, novo = self.cluster, self.espera
            antes = sum(self.linhas_de(e, FORA) for e in self.estacoes)
            antigo.parar(modo)
            t = time.monotonic()
            while (time.monotonic() - t < ESPERA_ANTES_DE_PROMOVER_S
                   and sum(self.linhas_de(e, FORA) for e in self.estacoes) < antes + 2):
                time.sleep(0.1)
            self.log(f'primário parado ({modo}); espera só leitura por {time.monotonic() - t:.1f} s, '
                     f'{sum(self.linhas_de(e, FORA) for e in self.estacoes) - antes} tentativas recusadas')
            novo.promover()
            self.cluster, self.espera = novo, antigo
            self.log(f'espera promovida: primário agora em {novo.socket}')
        if REFEITA in nomes:
            self.espera.copiar_de(self.cluster)
            self.cluster.sincrono()
            self.log('antigo primário refeito como espera do novo')

    @staticmethod
    def linhas_de(estacao, inicio):
        return sum(1 for l in estacao.proc.texto().splitlines() if l.startswith(inicio))

    def contar(self, eventos):
        """The soak's rules, and one of the switch: each station that showed
        the database away showed it back after, by itself."""
        r = super().contar(eventos)
        partes, ok, viram = [], True, 0
        for e in self.estacoes:
            linhas = [l for l in e.proc.texto().splitlines() if l.startswith((FORA, VOLTA))]
            fora = sum(1 for l in linhas if l.startswith(FORA))
            volta = sum(1 for l in linhas if l.startswith(VOLTA))
            viram += fora > 0
            ok &= not linhas or linhas[-1].startswith(VOLTA)
            partes.append(f'{e.nome} "fora do ar" {fora}, "restabelecido" {volta}')
        linhas_antes = r.linhas
        r.linhas = []
        r.regra(ok and viram > 0, 'a barra de status mostrou a queda e a volta', '; '.join(partes))
        fim = linhas_antes.index('') if '' in linhas_antes else len(linhas_antes)
        r.linhas = linhas_antes[:fim] + r.linhas + linhas_antes[fim:]
        return r

    def encerrar(self):
        for c in {id(c): c for c in [getattr(self, 'cluster', None), *getattr(self, 'servidores', [])] if c}.values():
            if c.no_ar():
                c.parar()


def rodar(pasta=None, caixas=None, semente=1):
    return fogo.rodar('failover', pasta=pasta, caixas=caixas, semente=semente, classe=SoakFailover)
