// Simulated scale: sends weight frames laid out like the workstation's
// parameters describe them, over a pseudo-terminal (a serial cable without
// hardware) or as a TCP server on loopback, following a weight script.
// Prints "SERIAL <device>" or "TCP <port>" once it is ready.
#include "Simuladores.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

using namespace zelta::simuladores;

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser cl;
    cl.setApplicationDescription(QStringLiteral("Balança simulada (pseudo-terminal ou TCP)."));
    cl.addHelpOption();
    const QCommandLineOption tcp(QStringLiteral("tcp"), QStringLiteral("Servidor TCP em 127.0.0.1 em vez de serial."));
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
    const QCommandLineOption roteiro(QStringLiteral("roteiro"),
        QStringLiteral("Passos separados por ';': estavel:PESO[:N], assentando:PESO[:N], instavel:PESO[:N], lixo[:N], silencio:MS, fechar."),
        QStringLiteral("passos"), QStringLiteral("assentando:12.345:5;estavel:12.345:20;silencio:500"));
    const QCommandLineOption umaVez(QStringLiteral("uma-vez"), QStringLiteral("Não repete o roteiro."));
    cl.addOptions({tcp, porta, link, intervalo, inicio, fim, tamanho, posPeso, tamPeso, decimais, posEstab, estavel,
                   instavel, roteiro, umaVez});
    cl.process(app);

    FormatoQuadro f;
    f.caracterInicio = cl.value(inicio).toInt();
    f.caracterFim = cl.value(fim).toInt();
    f.tamanho = cl.value(tamanho).toInt();
    f.posicaoPeso = cl.value(posPeso).toInt();
    f.tamanhoPeso = cl.value(tamPeso).toInt();
    f.decimais = cl.value(decimais).toInt();
    f.posicaoEstavel = cl.value(posEstab).toInt();
    f.estavel = cl.value(estavel).isEmpty() ? 'S' : cl.value(estavel).toLatin1().at(0);
    f.instavel = cl.value(instavel).isEmpty() ? 'M' : cl.value(instavel).toLatin1().at(0);

    std::unique_ptr<Roteiro> passos;
    try {
        passos = std::make_unique<Roteiro>(f, lerRoteiro(cl.value(roteiro)), !cl.isSet(umaVez));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }

    // SIGTERM/SIGINT end the event loop, so that links and devices go away.
    if (!sairNoSinal(app)) return 1;

    std::unique_ptr<ParPty> pty;
    QTcpServer servidor;
    QList<QTcpSocket *> clientes;
    std::function<void(const QByteArray &)> enviar;
    std::function<void()> fecharClientes;

    if (cl.isSet(tcp)) {
        if (!servidor.listen(QHostAddress::LocalHost, quint16(cl.value(porta).toUInt()))) {
            std::fprintf(stderr, "não foi possível escutar: %s\n", qPrintable(servidor.errorString()));
            return 1;
        }
        QObject::connect(&servidor, &QTcpServer::newConnection, [&] {
            while (QTcpSocket *s = servidor.nextPendingConnection()) {
                clientes << s;
                QObject::connect(s, &QTcpSocket::readyRead, s, [s] { s->readAll(); });
                QObject::connect(s, &QTcpSocket::disconnected, s, [&clientes, s] {
                    clientes.removeAll(s);
                    s->deleteLater();
                });
            }
        });
        enviar = [&](const QByteArray &d) {
            for (QTcpSocket *s : clientes) s->write(d);
        };
        fecharClientes = [&] {
            const auto copia = clientes;
            for (QTcpSocket *s : copia) s->disconnectFromHost();
        };
        std::printf("TCP %u\n", unsigned(servidor.serverPort()));
    } else {
        pty = abrirPty(cl.isSet(link) ? cl.value(link) : QString());
        if (!pty) return 1;
        auto *leitura = new QSocketNotifier(pty->descritor(), QSocketNotifier::Read, &app);
        QObject::connect(leitura, &QSocketNotifier::activated, [&] { pty->ler(); });
        enviar = [&](const QByteArray &d) { pty->escrever(d); };
        fecharClientes = [] {};
        std::printf("SERIAL %s\n", qPrintable(pty->caminhoDispositivo()));
    }
    std::fflush(stdout);

    const int passo = qMax(1, cl.value(intervalo).toInt());
    QTimer relogio;
    relogio.setSingleShot(true);
    QObject::connect(&relogio, &QTimer::timeout, [&] {
        // A TCP scale runs its script only while someone listens to it.
        if (cl.isSet(tcp) && clientes.isEmpty()) {
            relogio.start(passo);
            return;
        }
        Acao a;
        if (!passos->proxima(a)) {
            app.quit();
            return;
        }
        int espera = passo;
        switch (a.tipo) {
        case Acao::Enviar: enviar(a.dados); break;
        case Acao::Pausar: espera = a.milissegundos; break;
        case Acao::Fechar: fecharClientes(); break;
        }
        relogio.start(espera);
    });
    relogio.start(passo);
    return app.exec();
}
