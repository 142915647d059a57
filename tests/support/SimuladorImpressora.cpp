#include "support/SimuladorImpressora.h"

#include "support/ProcessoFilho.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <cstdio>
#include <stdexcept>

namespace zelta::teste {

SimuladorImpressora::SimuladorImpressora(const QStringList &opcoes) {
    if (!pasta_.isValid()) throw std::runtime_error("sem pasta temporária para o simulador de impressora");
    if (qEnvironmentVariableIsSet("ZELTA_MANTER_ETIQUETAS")) {
        pasta_.setAutoRemove(false);
        std::fprintf(stderr, "etiquetas do simulador de impressora em %s\n", qPrintable(pasta_.path()));
    }
    QStringList argumentos{QStringLiteral("--pasta"), pasta_.path()};
    const bool pty = opcoes.contains(QStringLiteral("--pty"));
    if (!pty) argumentos << QStringLiteral("--porta") << QStringLiteral("0");
    argumentos += opcoes;
    // Its complaints (a Python traceback) land in the test's own output.
    processo_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    processo_.start(QStringLiteral(ZELTA_PRINTER_SIM), argumentos);
    if (!processo_.waitForStarted(10000))
        throw std::runtime_error("simulador de impressora não iniciou: " + processo_.errorString().toStdString());
    const QString pronto = aguardarLinha(QStringLiteral("pronto "), 20000);
    if (pronto.isEmpty())
        throw std::runtime_error("simulador de impressora não ficou pronto: " + saida().toStdString());
    const QString valor = pronto.mid(7);
    if (pty)
        dispositivo_ = valor;
    else
        porta_ = quint16(valor.toUInt());
}

SimuladorImpressora::~SimuladorImpressora() {
    if (processo_.state() != QProcess::NotRunning) {
        processo_.kill(); // our own child only
        processo_.waitForFinished(5000);
    }
}

QString SimuladorImpressora::endereco() const {
    return QStringLiteral("127.0.0.1:%1").arg(porta_);
}

void SimuladorImpressora::lerLinhas() {
    pendente_ += processo_.readAllStandardOutput();
    static const QRegularExpression trabalho(QStringLiteral("^trabalho (\\d+): (\\d+) etiquetas?, \\d+ bytes"));
    static const QRegularExpression aviso(QStringLiteral("^aviso (\\d+): (.*)$"));
    qsizetype fim;
    while ((fim = pendente_.indexOf('\n')) >= 0) {
        const QString linha = QString::fromUtf8(pendente_.left(fim));
        pendente_.remove(0, fim + 1);
        saida_ << linha;
        linhasNovas_ << linha;
        if (const auto m = aviso.match(linha); m.hasMatch()) {
            avisosSoltos_ << m.captured(2);
        } else if (const auto t = trabalho.match(linha); t.hasMatch()) {
            // A job's notes come just before its own line.
            trabalhos_.push_back({t.captured(1).toInt(), t.captured(2).toInt(), avisosSoltos_});
            avisosSoltos_.clear();
        }
    }
}

QString SimuladorImpressora::aguardarLinha(const QString &prefixo, int ms) {
    QElapsedTimer relogio;
    relogio.start();
    for (;;) {
        lerLinhas();
        while (!linhasNovas_.isEmpty()) {
            const QString l = linhasNovas_.takeFirst();
            if (l.startsWith(prefixo)) return l;
        }
        const qint64 resta = ms - relogio.elapsed();
        if (resta <= 0 || processo_.state() == QProcess::NotRunning) return {};
        processo_.waitForReadyRead(int(resta));
    }
}

bool SimuladorImpressora::aguardarTrabalhos(int n, int ms) {
    QElapsedTimer relogio;
    relogio.start();
    for (;;) {
        lerLinhas();
        linhasNovas_.clear();
        if (int(trabalhos_.size()) >= n) return true;
        const qint64 resta = ms - relogio.elapsed();
        if (resta <= 0 || processo_.state() == QProcess::NotRunning) return false;
        // Sleeps until the simulator writes (or the time is up).
        processo_.waitForReadyRead(int(resta));
    }
}

std::vector<QByteArray> SimuladorImpressora::trabalhos() const {
    std::vector<QByteArray> r;
    for (const auto &t : trabalhos_) {
        QFile f(QDir(pasta_.path()).filePath(QStringLiteral("job-%1.bin").arg(t.numero, 4, 10, QLatin1Char('0'))));
        r.push_back(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
    }
    return r;
}

QStringList SimuladorImpressora::imagens(int job) const {
    if (job < 0 || job >= int(trabalhos_.size())) return {};
    const auto &t = trabalhos_[size_t(job)];
    QStringList r;
    for (int k = 1; k <= t.etiquetas; ++k)
        r << QDir(pasta_.path()).filePath(QStringLiteral("job-%1-%2.png").arg(t.numero, 4, 10, QLatin1Char('0')).arg(k));
    return r;
}

QStringList SimuladorImpressora::avisos(int job) const {
    if (job < 0 || job >= int(trabalhos_.size())) return {};
    return trabalhos_[size_t(job)].avisos;
}

QStringList SimuladorImpressora::textos(const QString &png) {
    QString nome = png;
    nome.replace(nome.size() - 4, 4, QStringLiteral(".txt"));
    QFile f(nome);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList r = QString::fromUtf8(f.readAll()).split(u'\n');
    if (!r.isEmpty() && r.back().isEmpty()) r.removeLast();
    return r;
}

QStringList SimuladorImpressora::decodificar(const QString &png) {
    // zbarimg grumbles on stderr about the desktop bus; only its reading counts.
    const ResultadoPrograma z =
        executarPrograma(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png}, 30s);
    if (!z.terminou) return {};
    QStringList r;
    for (const QByteArray &l : z.saida.split('\n'))
        if (!l.isEmpty()) r << QString::fromUtf8(l);
    return r;
}

} // namespace zelta::teste
