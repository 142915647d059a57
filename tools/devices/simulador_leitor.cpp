// Simulated barcode reader on a pseudo-terminal: sends readings wrapped in
// the reader's start and stop texts (either may be empty), from a list,
// from standard input (one reading per line) or numbered ones (25
// characters unless told otherwise). Prints "SERIAL <device>" once ready.
#include "SimuladorLeitor.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

using namespace zelta::simuladores;

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser cl;
    cl.setApplicationDescription(QStringLiteral("Leitor de código de barras simulado (pseudo-terminal)."));
    cl.addHelpOption();
    const QCommandLineOption link(QStringLiteral("link"), QStringLiteral("Cria um link para o dispositivo."), QStringLiteral("caminho"));
    const QCommandLineOption inicio(QStringLiteral("inicio"), QStringLiteral("Texto de início (aceita \\xHH, \\r, \\n; \"\" para nenhum)."), QStringLiteral("texto"), QStringLiteral("\\x02"));
    const QCommandLineOption fim(QStringLiteral("fim"), QStringLiteral("Texto de fim (aceita \\xHH, \\r, \\n; \"\" para nenhum)."), QStringLiteral("texto"), QStringLiteral("\\r\\n"));
    const QCommandLineOption leituras(QStringLiteral("leituras"), QStringLiteral("Leituras separadas por vírgula (de qualquer tamanho)."), QStringLiteral("lista"));
    const QCommandLineOption entrada(QStringLiteral("stdin"), QStringLiteral("Uma leitura por linha da entrada padrão."));
    const QCommandLineOption intervalo(QStringLiteral("intervalo"), QStringLiteral("Milissegundos entre leituras."), QStringLiteral("ms"), QStringLiteral("1000"));
    const QCommandLineOption tamanho(QStringLiteral("tamanho"), QStringLiteral("Caracteres das leituras numeradas."), QStringLiteral("n"), QStringLiteral("25"));
    const QCommandLineOption umaVez(QStringLiteral("uma-vez"), QStringLiteral("Envia a lista uma vez e termina."));
    cl.addOptions({link, inicio, fim, leituras, entrada, intervalo, tamanho, umaVez});
    cl.process(app);

    // "a,,b" gives two readings; spaces are not trimmed and stay part of a reading.
    const QStringList lista = cl.value(leituras).split(u',', Qt::SkipEmptyParts);
    // The defaults decode to byte 0x02 before and CR LF after each reading.
    SimuladorLeitor leitor(decodificarEscapes(cl.value(inicio)), decodificarEscapes(cl.value(fim)));

    // Shutdown by signal goes through `app.exec` returning, so `leitor` and its link are destroyed
    // normally.
    if (!sairNoSinal(app)) return 1;
    if (!leitor.abrirPty(cl.isSet(link) ? cl.value(link) : QString())) return 1;
    std::printf("SERIAL %s\n", qPrintable(leitor.dispositivo()));
    std::fflush(stdout);

    // Standard input takes precedence over the list and the numbered readings.
    if (cl.isSet(entrada)) {
        auto *in = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
        QObject::connect(in, &QSocketNotifier::activated, [&, in] {
            char linha[512];
            // A line longer than 511 characters is read in pieces, each sent as its own reading.
            if (!std::fgets(linha, sizeof linha, stdin)) {
                in->setEnabled(false);
                return;
            }
            QByteArray l(linha);
            while (l.endsWith('\n') || l.endsWith('\r')) l.chop(1);
            // Blank lines send nothing.
            if (!l.isEmpty()) leitor.enviar(l);
        });
        return app.exec();
    }

    const int passo = qMax(1, cl.value(intervalo).toInt());
    if (!lista.isEmpty()) {
        QList<QByteArray> l;
        for (const QString &t : lista) l << t.toLatin1();
        // `terminou` comes only with --uma-vez; otherwise the list repeats until a signal.
        QObject::connect(&leitor, &SimuladorLeitor::terminou, &app, &QCoreApplication::quit);
        leitor.tocar(l, passo, !cl.isSet(umaVez));
        return app.exec();
    }

    // Numbered readings, forever.
    const int n = cl.value(tamanho).toInt();
    long long numero = 1;
    QTimer relogio;
    // Readings start at 1, the first one interval after the start.
    QObject::connect(&relogio, &QTimer::timeout, [&] { leitor.enviar(leituraNumerada(numero++, n)); });
    relogio.start(passo);
    return app.exec();
}
