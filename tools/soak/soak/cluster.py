"""A private PostgreSQL 15 cluster for one harness run: its own folder, a
unix socket there and 127.0.0.1 on a free port. As root the server runs as
`postgres` (it refuses root)."""

import os
import pwd
import shutil
import subprocess

from . import BUILD, RAIZ
PGBIN = '/usr/lib/postgresql/15/bin'
SEP = '\x1f'

# The login that runs a station gets the demo operator's companies and lines.
LINHAS_DO_OPERADOR = """
INSERT INTO zelta.usuario_empresa (usuario, codigo_empresa)
SELECT upper(:'usuario'), codigo_empresa FROM zelta.usuario_empresa WHERE usuario = 'OPERADOR'
ON CONFLICT DO NOTHING;
INSERT INTO zelta_pcp.usuario_linha_producao (usuario, id_linha_producao)
SELECT upper(:'usuario'), id_linha_producao FROM zelta_pcp.usuario_linha_producao WHERE usuario = 'OPERADOR'
ON CONFLICT DO NOTHING;
"""


class ErroBanco(RuntimeError):
    pass


class Cluster:
    def __init__(self, pasta, porta, settings=None, banco='zelta'):
        self.pasta = os.path.abspath(pasta)
        self.porta = int(porta)
        self.dados = os.path.join(self.pasta, 'dados')
        self.socket = self.pasta          # unix socket folder
        self.banco = banco
        self.settings = dict(settings or {})
        self.root = os.geteuid() == 0
        self.dono = 'postgres' if self.root else pwd.getpwuid(os.geteuid()).pw_name
        self.log = os.path.join(self.pasta, 'servidor.log')

    # -- running the server's programs as its user ---------------------------
    def _como_dono(self, argv):
        return (['runuser', '-u', self.dono, '--'] + argv) if self.root else argv

    def _rodar(self, argv, prazo_s=120):
        r = subprocess.run(self._como_dono(argv), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           timeout=prazo_s, cwd='/')
        if r.returncode != 0:
            raise ErroBanco(f'{" ".join(argv)}: {r.stdout.decode(errors="replace")}\n{self._cauda_log()}')
        return r.stdout.decode(errors='replace')

    def _cauda_log(self):
        try:
            with open(self.log, errors='replace') as f:
                return f.read()[-2000:]
        except OSError:
            return ''

    def criar(self):
        """initdb (the folder must be new or empty)."""
        os.makedirs(self.pasta, exist_ok=True)
        os.chmod(self.pasta, 0o700)
        if self.root:
            pw = pwd.getpwnam('postgres')
            os.chown(self.pasta, pw.pw_uid, pw.pw_gid)
        self._rodar([f'{PGBIN}/initdb', '-D', self.dados, '-U', self.dono, '-E', 'UTF8', '--locale=C.UTF-8',
                     '--auth-local=trust', '--auth-host=trust', '--no-sync'])
        # Loopback TCP trusts too: the cluster is private to this run and
        # listens on 127.0.0.1 only.
        with open(os.path.join(self.dados, 'postgresql.conf'), 'a') as f:
            f.write(f"\nlisten_addresses = '127.0.0.1'\nunix_socket_directories = '{self.socket}'\n"
                    f"port = {self.porta}\nfsync = off\nsynchronous_commit = off\nfull_page_writes = off\n"
                    "max_connections = 200\n")
            for k, v in self.settings.items():
                f.write(f'{k} = {v}\n')
        return self

    def _pg_ctl(self, *args, prazo_s=90):
        return self._rodar([f'{PGBIN}/pg_ctl', '-D', self.dados, '-l', self.log, '-w', '-t', '60', *args],
                           prazo_s=prazo_s)

    def iniciar(self):
        self._pg_ctl('start')
        return self

    def parar(self, modo='fast'):
        if os.path.exists(os.path.join(self.dados, 'postmaster.pid')):
            self._pg_ctl('stop', '-m', modo)

    def reiniciar(self, modo='fast'):
        self._pg_ctl('restart', '-m', modo)

    def no_ar(self):
        r = subprocess.run(self._como_dono([f'{PGBIN}/pg_ctl', '-D', self.dados, 'status']),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd='/')
        return r.returncode == 0

    def pids(self):
        """The postmaster and its children (for CPU and memory)."""
        try:
            with open(os.path.join(self.dados, 'postmaster.pid')) as f:
                mestre = int(f.readline())
        except (OSError, ValueError):
            return []
        filhos = []
        try:
            with open(f'/proc/{mestre}/task/{mestre}/children') as f:
                filhos = [int(p) for p in f.read().split()]
        except OSError:
            pass
        return [mestre] + filhos

    # -- connecting -------------------------------------------------------------
    def conninfo(self, usuario=None, banco=None, tcp=False, aplicacao=None):
        host = '127.0.0.1' if tcp else self.socket
        partes = [f'host={host}', f'port={self.porta}', f'dbname={banco or self.banco}',
                  f'user={usuario or self.dono}']
        if aplicacao:
            partes.append(f'application_name={aplicacao}')
        return ' '.join(partes)

    def psql(self, sql, banco=None, usuario=None, variaveis=None, prazo_s=120):
        """Runs SQL through psql; returns rows as lists of text. Values go
        as psql variables (`:'nome'`), never spliced into the text."""
        argv = ['psql', '-X', '-Atq', '-v', 'ON_ERROR_STOP=1', '-F', SEP,
                '-d', self.conninfo(usuario=usuario, banco=banco)]
        for k, v in (variaveis or {}).items():
            argv += ['-v', f'{k}={v}']
        r = subprocess.run(argv, input=sql.encode(), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=prazo_s)
        if r.returncode != 0:
            raise ErroBanco(r.stderr.decode(errors='replace').strip())
        return [l.split(SEP) for l in r.stdout.decode().splitlines()]

    def valor(self, sql, **kw):
        linhas = self.psql(sql, **kw)
        return linhas[0][0] if linhas and linhas[0] else None

    # -- the station's database ------------------------------------------------
    def criar_banco(self):
        self.psql(f'CREATE DATABASE {self.banco}', banco='postgres')

    def migrar(self):
        zelta_db = os.path.join(BUILD, 'tools', 'zelta-db', 'zelta-db')
        r = subprocess.run([zelta_db, 'migrate', self.conninfo(), os.path.join(RAIZ, 'sql', 'migrations')],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
        if r.returncode != 0:
            raise ErroBanco('migrate: ' + r.stdout.decode(errors='replace'))

    def carregar_demo(self, usuarios=()):
        for nome in sorted(os.listdir(os.path.join(RAIZ, 'sql', 'demo'))):
            if nome.endswith('.sql'):
                with open(os.path.join(RAIZ, 'sql', 'demo', nome)) as f:
                    self.psql(f.read())
        for u in (self.dono, *usuarios):
            self.psql(LINHAS_DO_OPERADOR, variaveis={'usuario': u})

    def preparar(self):
        """New cluster with the migrated database and the demo plant."""
        self.criar()
        self.iniciar()
        self.criar_banco()
        self.migrar()
        self.carregar_demo()
        return self

    def apagar(self):
        self.parar('immediate')
        shutil.rmtree(self.pasta, ignore_errors=True)
