// Simulated scale: sends weight frames laid out like the workstation's
// parameters describe them, over a pseudo-terminal (a serial cable without
// hardware) or as a TCP server on loopback, following a weight script.
// Prints "SERIAL <device>" or "TCP <port>" once it is ready. With --stdin
// each line read is a new script, played at once on the same link (printed
// back as "roteiro <script>"), so a run can change what the scale weighs.
#include "SimuladorBalanca.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace zelta::simuladores;

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser cl;
    cl.setApplicationDescription(QStringLiteral("Balança simulada (pseudo-terminal ou TCP)."));
    cl.addHelpOption();
    const QCommandLineOption tcp(QStringLiteral("tcp"), QStringLiteral("Servidor TCP em 127.0.0.1 em vez de serial."));
    // Port 0 lets the system choose a free port; the chosen one is printed on the ready line.
    const QCommandLineOption porta(QStringLiteral("porta"), QStringLiteral("Porta TCP (0: livre)."), QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption link(QStringLiteral("link"), QStringLiteral("Cria um link para o dispositivo."), QStringLiteral("caminho"));
    const QCommandLineOption intervalo(QStringLiteral("intervalo"), QStringLiteral("Milissegundos entre quadros."), QStringLiteral("ms"), QStringLiteral("50"));
    const QCommandLineOption inicio(QStringLiteral("inicio"), QStringLiteral("Código do caractere de início (0: nenhum)."), QStringLiteral("cod"), QStringLiteral("2"));
    const QCommandLineOption fim(QStringLiteral("fim"), QStringLiteral("Código do caractere de fim (0: nenhum)."), QStringLiteral("cod"), QStringLiteral("3"));
    const QCommandLineOption tamanho(QStringLiteral("tamanho"), QStringLiteral("Caracteres entre início e fim."), QStringLiteral("n"), QStringLiteral("16"));
    const QCommandLineOption posPeso(QStringLiteral("pos-peso"), QStringLiteral("Posição do campo de peso."), QStringLiteral("n"), QStringLiteral("4"));
    const QCommandLineOption tamPeso(QStringLiteral("tamanho-peso"), QStringLiteral("Tamanho do campo de peso."), QStringLiteral("n"), QStringLiteral("6"));
    const QCommandLineOption decimais(QStringLiteral("decimais"), QStringLiteral("Casas decimais implícitas."), QStringLiteral("n"), QStringLiteral("3"));
    const QCommandLineOption posEstab(QStringLiteral("pos-estab"), QStringLiteral("Posição do caractere de estabilidade (0: nenhum)."), QStringLiteral("n"), QStringLiteral("2"));
    const QCommandLineOption estavel(QStringLiteral("estavel"), QStringLiteral("Caractere de peso estável."), QStringLiteral("c"), QStringLiteral("S"));
    const QCommandLineOption instavel(QStringLiteral("instavel"), QStringLiteral("Caractere de peso instável."), QStringLiteral("c"), QStringLiteral("M"));
    const QCommandLineOption posSinal(QStringLiteral("pos-sinal"), QStringLiteral("Posição do caractere de sinal (0: nenhum, o '-' vai no campo de peso)."), QStringLiteral("n"), QStringLiteral("0"));
    // By default the scale settles on 12.345 over 5 frames, holds 20 stable frames, then goes
    // silent for 500 ms, repeating.
    const QCommandLineOption roteiro(QStringLiteral("roteiro"),
        QStringLiteral("Passos separados por ';': estavel:PESO[:N], assentando:PESO[:N], instavel:PESO[:N], lixo[:N], "
                       "silencio:MS, fechar, zero[:N], negativo:PESO[:N], sobrecarga[:N], dividido:PESO, multiplos:PESO:N."),
        QStringLiteral("passos"), QStringLiteral("assentando:12.345:5;estavel:12.345:20;silencio:500"));
    const QCommandLineOption umaVez(QStringLiteral("uma-vez"), QStringLiteral("Não repete o roteiro."));
    const QCommandLineOption entrada(QStringLiteral("stdin"),
        QStringLiteral("Cada linha da entrada padrão é um novo roteiro, tocado já no mesmo dispositivo."));
    cl.addOptions({tcp, porta, link, intervalo, inicio, fim, tamanho, posPeso, tamPeso, decimais, posEstab, estavel,
                   instavel, posSinal, roteiro, umaVez, entrada});
    // `process` exits for --help or an unknown option.
    cl.process(app);

    FormatoQuadro f;
    // `toInt` yields 0 for non-numeric text. For the start and end codes or the stability position
    // that means none; for other fields `montarQuadro` skips or blanks whatever is not above zero.
    f.caracterInicio = cl.value(inicio).toInt();
    f.caracterFim = cl.value(fim).toInt();
    f.tamanho = cl.value(tamanho).toInt();
    f.posicaoPeso = cl.value(posPeso).toInt();
    f.tamanhoPeso = cl.value(tamPeso).toInt();
    f.decimais = cl.value(decimais).toInt();
    f.posicaoEstavel = cl.value(posEstab).toInt();
    // Only the first character counts; an empty value falls back to the default.
    f.estavel = cl.value(estavel).isEmpty() ? 'S' : cl.value(estavel).toLatin1().at(0);
    f.instavel = cl.value(instavel).isEmpty() ? 'M' : cl.value(instavel).toLatin1().at(0);
    f.posicaoSinal = cl.value(posSinal).toInt();

    std::unique_ptr<SimuladorBalanca> balanca;
    try {
        // A malformed script exits with code 2, apart from code 1 for a device or port that cannot
        // be opened.
        balanca = std::make_unique<SimuladorBalanca>(Roteiro(f, lerRoteiro(cl.value(roteiro)), !cl.isSet(umaVez)));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    balanca->setIntervalo(cl.value(intervalo).toInt());
    // The program ends when the simulator reports `terminou`.
    QObject::connect(balanca.get(), &SimuladorBalanca::terminou, &app, &QCoreApplication::quit);

    // SIGTERM/SIGINT end the event loop, so that links and devices go away.
    if (!sairNoSinal(app)) return 1;

    if (cl.isSet(tcp)) {
        if (!balanca->abrirTcp(quint16(cl.value(porta).toUInt()))) {
            std::fprintf(stderr, "não foi possível escutar na porta %s\n", qPrintable(cl.value(porta)));
            return 1;
        }
        // Printed only after listening succeeds, so whoever reads this line can connect at once.
        std::printf("TCP %u\n", unsigned(balanca->portaTcp()));
    } else {
        if (!balanca->abrirPty(cl.isSet(link) ? cl.value(link) : QString())) return 1;
        std::printf("SERIAL %s\n", qPrintable(balanca->dispositivo()));
    }
    // When stdout is a pipe it is fully buffered; without this flush the ready line could stay
    // unsent while the program runs.
    std::fflush(stdout);
    balanca->iniciar();

    if (cl.isSet(entrada)) {
        // Each readiness of stdin reads one line of up to 1023 characters. At end of input the
        // notifier is disabled so it stops firing, and the scale keeps playing the current script.
        auto *in = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
        // The lambda holds references to locals of `main`, which live until `app.exec` returns.
        QObject::connect(in, &QSocketNotifier::activated, [&, in] {
            char linha[1024];
            if (!std::fgets(linha, sizeof linha, stdin)) {
                in->setEnabled(false);
                return;
            }
            const QString texto = QString::fromLocal8Bit(linha).trimmed();
            if (texto.isEmpty()) return;
            try {
                // A refused script leaves the current one playing; both outcomes go to stdout so
                // the controlling process sees them in order.
                balanca->trocarRoteiro(Roteiro(f, lerRoteiro(texto), !cl.isSet(umaVez)));
                std::printf("roteiro %s\n", qPrintable(texto));
            } catch (const std::exception &e) {
                std::printf("roteiro recusado: %s\n", e.what());
            }
            std::fflush(stdout);
        });
    }
    return app.exec();
}
