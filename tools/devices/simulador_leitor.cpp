// Simulated barcode reader on a pseudo-terminal: sends 25-character
// readings wrapped in the reader's start and stop texts, from a list, from
// standard input (one reading per line) or numbered ones.
// Prints "SERIAL <device>" once it is ready.
#include "Simuladores.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace zelta::simuladores;

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser cl;
    cl.setApplicationDescription(QStringLiteral("Leitor de código de barras simulado (pseudo-terminal)."));
    cl.addHelpOption();
    const QCommandLineOption link(QStringLiteral("link"), QStringLiteral("Cria um link para o dispositivo."), QStringLiteral("caminho"));
    const QCommandLineOption inicio(QStringLiteral("inicio"), QStringLiteral("Texto de início (aceita \\xHH, \\r, \\n)."), QStringLiteral("texto"), QStringLiteral("\\x02"));
    const QCommandLineOption fim(QStringLiteral("fim"), QStringLiteral("Texto de fim (aceita \\xHH, \\r, \\n)."), QStringLiteral("texto"), QStringLiteral("\\r\\n"));
    const QCommandLineOption leituras(QStringLiteral("leituras"), QStringLiteral("Leituras separadas por vírgula."), QStringLiteral("lista"));
    const QCommandLineOption entrada(QStringLiteral("stdin"), QStringLiteral("Uma leitura por linha da entrada padrão."));
    const QCommandLineOption intervalo(QStringLiteral("intervalo"), QStringLiteral("Milissegundos entre leituras."), QStringLiteral("ms"), QStringLiteral("1000"));
    const QCommandLineOption umaVez(QStringLiteral("uma-vez"), QStringLiteral("Envia a lista uma vez e termina."));
    cl.addOptions({link, inicio, fim, leituras, entrada, intervalo, umaVez});
    cl.process(app);

    const QByteArray textoInicio = decodificarEscapes(cl.value(inicio));
    const QByteArray textoFim = decodificarEscapes(cl.value(fim));
    const QStringList lista = cl.value(leituras).split(u',', Qt::SkipEmptyParts);

    if (!sairNoSinal(app)) return 1;

    std::unique_ptr<ParPty> pty;
    pty = abrirPty(cl.isSet(link) ? cl.value(link) : QString());
    if (!pty) return 1;
    // What the station sends back (feedback) is read and dropped.
    QSocketNotifier retorno(pty->descritor(), QSocketNotifier::Read);
    QObject::connect(&retorno, &QSocketNotifier::activated, [&] { pty->ler(); });

    auto enviar = [&](const QByteArray &leitura) { pty->escrever(textoInicio + leitura + textoFim); };
    std::printf("SERIAL %s\n", qPrintable(pty->caminhoDispositivo()));
    std::fflush(stdout);

    if (cl.isSet(entrada)) {
        auto *in = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
        QObject::connect(in, &QSocketNotifier::activated, [&, in] {
            char linha[512];
            if (!std::fgets(linha, sizeof linha, stdin)) {
                in->setEnabled(false);
                return;
            }
            QByteArray l(linha);
            while (l.endsWith('\n') || l.endsWith('\r')) l.chop(1);
            if (!l.isEmpty()) enviar(l);
        });
        return app.exec();
    }

    int proxima = 0;
    long long numero = 1;
    QTimer relogio;
    QObject::connect(&relogio, &QTimer::timeout, [&] {
        if (!lista.isEmpty()) {
            if (proxima >= lista.size()) {
                if (cl.isSet(umaVez)) {
                    app.quit();
                    return;
                }
                proxima = 0;
            }
            enviar(lista.at(proxima++).toLatin1());
        } else {
            // Product code (9), pre-label id (10) and six zeros: 25 digits.
            enviar(QByteArray::number(123456).rightJustified(9, '0') +
                   QByteArray::number(numero++).rightJustified(10, '0') + QByteArray(6, '0'));
        }
    });
    relogio.start(qMax(1, cl.value(intervalo).toInt()));
    return app.exec();
}
