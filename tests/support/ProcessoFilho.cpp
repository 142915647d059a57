#include "support/ProcessoFilho.h"

#include <QDeadlineTimer>

namespace zelta::teste {

ProcessoFilho::ProcessoFilho(const QString &programa, const QStringList &argumentos) {
    processo_.setProgram(programa);
    processo_.setArguments(argumentos);
    processo_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    processo_.start();
    iniciado_ = processo_.waitForStarted(5000);
}

ProcessoFilho::~ProcessoFilho() { parar(); }

QString ProcessoFilho::aguardarLinha(const QString &prefixo, std::chrono::milliseconds limite) {
    const QDeadlineTimer prazo(limite);
    for (;;) {
        while (processo_.canReadLine()) {
            QString linha = QString::fromUtf8(processo_.readLine());
            while (linha.endsWith(u'\n') || linha.endsWith(u'\r')) linha.chop(1);
            if (linha.startsWith(prefixo)) return linha;
        }
        if (prazo.hasExpired() || processo_.state() == QProcess::NotRunning) return {};
        // Sleeps until the child writes, ends, or the time is up.
        processo_.waitForReadyRead(int(std::max<qint64>(1, prazo.remainingTime())));
    }
}

void ProcessoFilho::parar() {
    if (processo_.state() == QProcess::NotRunning) return;
    processo_.terminate(); // to our own child's pid
    if (!processo_.waitForFinished(5000)) {
        processo_.kill();
        processo_.waitForFinished(2000);
    }
}

ResultadoPrograma executarPrograma(const QString &programa, const QStringList &argumentos,
                                   std::chrono::milliseconds limite) {
    QProcess p;
    p.start(programa, argumentos);
    ResultadoPrograma r;
    if (!p.waitForStarted(5000)) {
        r.erros = p.errorString().toLocal8Bit();
        return r;
    }
    r.terminou = p.waitForFinished(int(limite.count()));
    if (!r.terminou) {
        p.kill();
        p.waitForFinished(2000);
    } else if (p.exitStatus() == QProcess::NormalExit) {
        r.codigo = p.exitCode();
    }
    r.saida = p.readAllStandardOutput();
    r.erros = p.readAllStandardError();
    return r;
}

} // namespace zelta::teste
