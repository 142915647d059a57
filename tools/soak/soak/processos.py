"""Child processes of a harness run: each one logs to its own file, is
watched through that file and /proc, and is stopped by its own PID only."""

import atexit
import os
import re
import signal
import subprocess
import time


class ProcessoMorreu(RuntimeError):
    pass


class PrazoEsgotado(RuntimeError):
    pass


def _cauda(caminho, n=40):
    try:
        with open(caminho, 'rb') as f:
            f.seek(0, os.SEEK_END)
            tam = f.tell()
            f.seek(max(0, tam - 8000))
            linhas = f.read().decode('utf-8', 'replace').splitlines()
        return '\n'.join(linhas[-n:])
    except OSError:
        return '(sem log)'


class Processo:
    """A child with its stdout and stderr in `log`. `entrada=True` gives it a
    pipe on stdin (see `escrever`)."""

    def __init__(self, nome, argv, env=None, log=None, entrada=False, cwd=None):
        self.nome = nome
        self.argv = [str(a) for a in argv]
        self.log = log or os.devnull
        ambiente = dict(os.environ)
        if env:
            ambiente.update({k: str(v) for k, v in env.items()})
        self._saida = open(self.log, 'ab', buffering=0)
        self.popen = subprocess.Popen(
            self.argv, stdout=self._saida, stderr=subprocess.STDOUT,
            stdin=subprocess.PIPE if entrada else subprocess.DEVNULL,
            env=ambiente, cwd=cwd, start_new_session=True)
        self.pid = self.popen.pid
        self._lido = 0          # where esperar_linha goes on from
        self._texto = ''

    # -- the log ----------------------------------------------------------
    def texto(self):
        """The whole log so far."""
        try:
            with open(self.log, 'rb') as f:
                return f.read().decode('utf-8', 'replace')
        except OSError:
            return ''

    def esperar_linha(self, regex, prazo_s, desde_inicio=False):
        """Waits for a log line matching `regex` written after the previous
        match (or anywhere, with desde_inicio). Returns the re.Match.
        Reads the file as it grows; the wait sleeps on the child's exit
        with a short timeout, so a death is seen at once."""
        padrao = re.compile(regex)
        limite = time.monotonic() + prazo_s
        pos = 0 if desde_inicio else self._lido
        with open(self.log, 'rb') as f:
            while True:
                morto = self.popen.poll() is not None
                f.seek(pos)
                dados = f.read()
                fim = dados.rfind(b'\n')
                if fim >= 0:
                    for linha in dados[:fim + 1].split(b'\n')[:-1]:
                        pos += len(linha) + 1
                        m = padrao.search(linha.decode('utf-8', 'replace'))
                        if m:
                            self._lido = pos
                            return m
                if morto:
                    raise ProcessoMorreu(f'{self.nome} terminou ({self.popen.returncode}) sem "{regex}":\n'
                                         + _cauda(self.log))
                agora = time.monotonic()
                if agora >= limite:
                    raise PrazoEsgotado(f'{self.nome}: "{regex}" não veio em {prazo_s} s:\n' + _cauda(self.log))
                # Sleeps on the child's exit, so a death ends the wait at once.
                try:
                    self.popen.wait(timeout=min(0.05, limite - agora))
                except subprocess.TimeoutExpired:
                    pass

    def escrever(self, linha):
        """One line to the child's stdin (entrada=True)."""
        self.popen.stdin.write((linha + '\n').encode())
        self.popen.stdin.flush()

    # -- state --------------------------------------------------------------
    def vivo(self):
        return self.popen.poll() is None

    def _status(self):
        campos = {}
        try:
            with open(f'/proc/{self.pid}/status') as f:
                for linha in f:
                    k, _, v = linha.partition(':')
                    campos[k] = v.strip()
        except OSError:
            pass
        return campos

    def rss_kb(self):
        v = self._status().get('VmRSS', '0 kB')
        return int(v.split()[0])

    def threads(self):
        return int(self._status().get('Threads', '0'))

    def cpu_s(self):
        return cpu_s_de(self.pid)

    # -- end ----------------------------------------------------------------
    def parar(self, sinal=signal.SIGTERM, prazo_s=10):
        """Signals the child (its PID only), waits up to prazo_s, then
        SIGKILL. Returns the exit status."""
        if self.popen.poll() is None:
            try:
                if self.popen.stdin:
                    self.popen.stdin.close()
            except OSError:
                pass
            try:
                os.kill(self.pid, sinal)
            except ProcessLookupError:
                pass
            try:
                self.popen.wait(timeout=prazo_s)
            except subprocess.TimeoutExpired:
                try:
                    os.kill(self.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                self.popen.wait()
        try:
            self._saida.close()
        except OSError:
            pass
        return self.popen.returncode

    def esperar_fim(self, prazo_s):
        try:
            return self.popen.wait(timeout=prazo_s)
        except subprocess.TimeoutExpired:
            raise PrazoEsgotado(f'{self.nome} não terminou em {prazo_s} s:\n' + _cauda(self.log))


def cpu_s(pid):
    return cpu_s_de(pid)


def cpu_s_de(pid):
    """User plus system CPU seconds of a process, from /proc."""
    try:
        with open(f'/proc/{pid}/stat') as f:
            campos = f.read().rsplit(')', 1)[1].split()
        return (int(campos[11]) + int(campos[12])) / os.sysconf('SC_CLK_TCK')
    except (OSError, IndexError, ValueError):
        return 0.0


class Grupo:
    """The processes a run started; all are stopped (newest first) when the
    group closes: at the end of a `with`, at exit, on Ctrl-C or SIGTERM."""

    def __init__(self):
        self.processos = []
        self._fechado = False
        atexit.register(self.fechar)
        for s in (signal.SIGINT, signal.SIGTERM):
            try:
                signal.signal(s, self._sinal)
            except ValueError:
                pass   # not the main thread

    def _sinal(self, sinal, _quadro):
        self.fechar()
        raise SystemExit(128 + sinal)

    def iniciar(self, *args, **kw):
        p = Processo(*args, **kw)
        self.processos.append(p)
        return p

    def adicionar(self, p):
        self.processos.append(p)
        return p

    def fechar(self):
        if self._fechado:
            return
        self._fechado = True
        for p in reversed(self.processos):
            p.parar(prazo_s=5)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.fechar()
        return False


def porta_livre():
    """A free loopback TCP port (the kernel's choice)."""
    import socket
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]
