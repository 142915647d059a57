// The simulators as the tests and the demo use them: the frames each script
// step writes, and the scale and reader classes over real pseudo-terminals
// and loopback TCP, read back by the station's own parser and splitter.
#include "SimuladorBalanca.h"
#include "SimuladorLeitor.h"
#include "Simuladores.h"
#include "peripherals/Balanca.h"
#include "peripherals/PacoteDados.h"
#include "peripherals/PortaSerial.h"
#include "support/Espera.h"

#include <QTcpSocket>
#include <functional>
#include <gtest/gtest.h>

using namespace zelta;
using namespace zelta::simuladores;
using zelta::perifericos::PacoteDados;
using zelta::perifericos::PortaSerial;
using zelta::perifericos::TBalanca;

namespace {

// The simulators run on this thread's timers and sockets: their output comes
// as events here.
using teste::esperarEvento;

// Every action of a script that does not repeat.
std::vector<Acao> acoes(const FormatoQuadro &f, const char *roteiro) {
    Roteiro r(f, lerRoteiro(QString::fromLatin1(roteiro)), false);
    std::vector<Acao> v;
    Acao a;
    while (r.proxima(a)) v.push_back(a);
    return v;
}

// The station's parser set up for the default frame (positions counted
// after the start character, as for a frame cut from a stream).
TBalanca balancaDoFormato(const FormatoQuadro &f) {
    TBalanca b;
    b.CaracterInicioString = f.caracterInicio;
    b.TamanhoBuffer = int16_t(f.tamanho);
    b.PosicaoInicioPeso = int16_t(f.posicaoPeso);
    b.TamanhoPeso = int16_t(f.tamanhoPeso);
    b.CasasDecimaisPeso = int16_t(f.decimais);
    b.PosicaoCaracterEstabilizacao = int16_t(f.posicaoEstavel);
    b.CaracterPesoEstavel = QString(QChar(f.estavel));
    b.UtilizaEstabilizacaoBalanca = 1;
    return b;
}

// The station's side of the simulator's link: its serial port on the
// device, or a client on its TCP port (connected), each text read handed to
// `receber`.
void ligar(SimuladorBalanca &simulador, bool tcp, PortaSerial &porta, QTcpSocket &socket,
           const std::function<void(const QString &)> &receber) {
    if (tcp) {
        ASSERT_TRUE(simulador.abrirTcp());
        ASSERT_NE(simulador.portaTcp(), 0);
        QObject::connect(&socket, &QTcpSocket::readyRead,
                         [&socket, receber] { receber(QString::fromLatin1(socket.readAll())); });
        socket.connectToHost(QHostAddress::LocalHost, simulador.portaTcp());
        ASSERT_TRUE(esperarEvento([&] { return simulador.clientes() == 1; }));
    } else {
        ASSERT_TRUE(simulador.abrirPty());
        porta.setPorta(simulador.dispositivo());
        porta.abrir();
        QObject::connect(&porta, &PortaSerial::dadosRecebidos,
                         [receber](const QByteArray &d) { receber(QString::fromLatin1(d)); });
    }
}

} // namespace

TEST(SimuladorRoteiro, BytesDeCadaPasso) {
    FormatoQuadro padrao;
    FormatoQuadro comSinal;
    comSinal.posicaoSinal = 3;
    const QByteArray q725 = "\x02 S 007250       \x03";
    const struct {
        const FormatoQuadro &formato;
        const char *roteiro;
        std::vector<std::pair<QByteArray, int>> esperado; // bytes written, pause after (0: the interval)
    } casos[] = {
        {padrao, "estavel:12.345:1", {{"\x02 S 012345       \x03", 0}}}, // unchanged by the sign position default
        {padrao, "zero:2", {{"\x02 S 000000       \x03", 0}, {"\x02 S 000000       \x03", 0}}},
        {padrao, "zero", std::vector<std::pair<QByteArray, int>>(10, {"\x02 S 000000       \x03", 0})},
        {padrao, "negativo:1.5:1", {{"\x02 S -01500       \x03", 0}}},  // no sign position: in the field
        {padrao, "negativo:-1.5:1", {{"\x02 S -01500       \x03", 0}}},
        {comSinal, "negativo:1.5:1", {{"\x02 S-001500       \x03", 0}}}, // before the digits
        {comSinal, "estavel:1.5:1", {{"\x02 S+001500       \x03", 0}}},
        {padrao, "sobrecarga:1", {{"\x02 M ^^^^^^       \x03", 0}}},
        {padrao, "dividido:7.25", {{q725.left(9), kPausaQuadroDividido}, {q725.mid(9), 0}}},
        {padrao, "multiplos:7.25:3", {{q725 + q725 + q725, 0}}},
        {padrao, "multiplos:7.25", {{q725 + q725 + q725, 0}}},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.roteiro);
        const auto v = acoes(c.formato, c.roteiro);
        ASSERT_EQ(v.size(), c.esperado.size());
        for (size_t i = 0; i < v.size(); ++i) {
            EXPECT_EQ(v[i].tipo, Acao::Enviar);
            EXPECT_EQ(v[i].dados, c.esperado[i].first) << i;
            EXPECT_EQ(v[i].milissegundos, c.esperado[i].second) << i;
        }
    }
    for (const char *errado : {"negativo:x", "multiplos:1:y", "dividido:"}) {
        SCOPED_TRACE(errado);
        EXPECT_THROW(lerRoteiro(QString::fromLatin1(errado)), std::invalid_argument);
    }
}

TEST(SimuladorRoteiro, PesoNegativoESobrecargaNuncaSaoLidos) {
    // Whatever the sign position, the station's parser keeps the weight it had.
    for (int posicaoSinal : {0, 3}) {
        SCOPED_TRACE(posicaoSinal);
        FormatoQuadro f;
        f.posicaoSinal = posicaoSinal;
        TBalanca b = balancaDoFormato(f);
        QList<bool> lidos;
        for (const Acao &a : acoes(f, "estavel:2:1;negativo:2:2;sobrecarga:2;zero:1;negativo:0.001:1")) {
            const long double antes = b.Peso();
            b.processarString(b.geraStringLeitura(QString::fromLatin1(a.dados)));
            lidos << b.StringProcessada;
            if (!b.StringProcessada) EXPECT_TRUE(b.Peso() == antes);
        }
        EXPECT_EQ(lidos, (QList<bool>{true, false, false, false, false, true, false}));
        EXPECT_TRUE(b.Peso() == 0);
    }
}

// The same script over both links, cut and read by the station's parser.
TEST(SimuladorBalancaLigacoes, RoteiroChegaInteiroPorPtyEPorTcp) {
    const char *roteiro = "estavel:2:1;dividido:3;multiplos:4:3;lixo:2;negativo:5:1;sobrecarga:1;zero:1;estavel:6:1";
    const QList<QPair<bool, double>> esperado = {{true, 2},  {true, 3},  {true, 4},  {true, 4}, {true, 4},
                                                 {false, 4}, {false, 4}, {false, 4}, {true, 0}, {true, 6}};
    for (const bool tcp : {false, true}) {
        SCOPED_TRACE(tcp ? "tcp" : "pty");
        FormatoQuadro f;
        SimuladorBalanca simulador(Roteiro(f, lerRoteiro(QString::fromLatin1(roteiro)), false));
        simulador.setIntervalo(5);
        bool terminou = false;
        QObject::connect(&simulador, &SimuladorBalanca::terminou, [&] { terminou = true; });

        TBalanca b = balancaDoFormato(f);
        QList<QPair<bool, double>> lidos;
        auto receber = [&](const QString &texto) {
            for (QString q = b.geraStringLeitura(texto); !q.isEmpty(); q = b.geraStringLeitura(QString())) {
                b.processarString(q);
                lidos << qMakePair(bool(b.StringProcessada), double(b.Peso()));
            }
        };
        PortaSerial porta;
        QTcpSocket socket;
        ASSERT_NO_FATAL_FAILURE(ligar(simulador, tcp, porta, socket, receber));
        simulador.iniciar();
        ASSERT_TRUE(esperarEvento([&] { return terminou && lidos.size() >= esperado.size(); }));
        EXPECT_EQ(lidos, esperado);
    }
}

// A script changed while it plays goes on the same device or connection at
// once, even out of a long silence: the fault runs change what the scale
// weighs without a new device the station would never see.
TEST(SimuladorBalancaLigacoes, RoteiroTrocadoTocaNoMesmoDispositivo) {
    for (const bool tcp : {false, true}) {
        SCOPED_TRACE(tcp ? "tcp" : "pty");
        FormatoQuadro f;
        SimuladorBalanca simulador(Roteiro(f, lerRoteiro(QStringLiteral("estavel:2:1;silencio:600000"))));
        simulador.setIntervalo(5);
        TBalanca b = balancaDoFormato(f);
        QList<double> lidos;
        auto receber = [&](const QString &texto) {
            for (QString q = b.geraStringLeitura(texto); !q.isEmpty(); q = b.geraStringLeitura(QString())) {
                b.processarString(q);
                if (b.StringProcessada) lidos << double(b.Peso());
            }
        };
        PortaSerial porta;
        QTcpSocket socket;
        ASSERT_NO_FATAL_FAILURE(ligar(simulador, tcp, porta, socket, receber));
        const QString dispositivo = simulador.dispositivo();
        simulador.iniciar();
        ASSERT_TRUE(esperarEvento([&] { return lidos.size() == 1; }));
        // Into the ten-minute silence; the new script must not wait for it.
        simulador.trocarRoteiro(Roteiro(f, lerRoteiro(QStringLiteral("negativo:3:1;estavel:7:1;silencio:600000"))));
        ASSERT_TRUE(esperarEvento([&] { return lidos.size() >= 2; }));
        EXPECT_EQ(lidos, (QList<double>{2, 7}));
        EXPECT_EQ(simulador.dispositivo(), dispositivo);
        EXPECT_EQ(simulador.clientes(), tcp ? 1 : 0);
    }
}

TEST(SimuladorLeitorPty, TextosDeInicioEFimQuaisquerELeiturasDeOutrosTamanhos) {
    const QByteArray a = leituraNumerada(1), curta = leituraNumerada(2, 24), longa = leituraNumerada(3, 30);
    EXPECT_EQ(a, QByteArray("0001234560000000001000000"));
    EXPECT_EQ(curta, leituraNumerada(2).left(24));
    EXPECT_EQ(curta.size(), 24);
    EXPECT_EQ(longa, leituraNumerada(3) + "00000");
    const struct {
        const char *inicio, *fim;
    } casos[] = {{"\x02", "\r\n"}, {"\x02", ""}, {"", "\r"}, {"<<", ">>"}};
    for (const auto &c : casos) {
        SCOPED_TRACE(QByteArray(c.inicio).toHex().toStdString() + "/" + QByteArray(c.fim).toHex().toStdString());
        SimuladorLeitor leitor(c.inicio, c.fim);
        ASSERT_TRUE(leitor.abrirPty());
        PortaSerial porta;
        porta.setPorta(leitor.dispositivo());
        porta.abrir();
        PacoteDados pacote;
        pacote.setComPort(&porta);
        pacote.setStartString(QString::fromLatin1(c.inicio));
        pacote.setStopString(QString::fromLatin1(c.fim));
        pacote.setFimPorSilencio(QByteArray(c.fim).isEmpty() ? 100 : 0);
        QStringList recebidos;
        QObject::connect(&pacote, &PacoteDados::pacote, [&](const QString &t) { recebidos << t; });
        QList<QByteArray> enviados;
        QObject::connect(&leitor, &SimuladorLeitor::enviado, [&](const QByteArray &d) { enviados << d; });
        bool terminou = false;
        QObject::connect(&leitor, &SimuladorLeitor::terminou, [&] { terminou = true; });
        leitor.tocar({a, curta, longa}, 150);
        ASSERT_TRUE(esperarEvento([&] { return terminou && recebidos.size() >= 3; }));
        EXPECT_EQ(recebidos, (QStringList{QString::fromLatin1(a), QString::fromLatin1(curta), QString::fromLatin1(longa)}));
        EXPECT_EQ(enviados.value(1), QByteArray(c.inicio) + curta + c.fim);
    }
}
