// Output that cannot hang and cannot go astray: a printer that stops taking
// bytes (a pseudo-terminal held by flow control, a TCP printer that never
// reads) fails the send once the output deadline passes, with a message
// naming the port; port names are trimmed, mapped through the settings'
// device table, or refused without a file written anywhere.
#include "ImpressoraRede.h"
#include "Mensagens.h"
#include "core/Erro.h"
#include "labels/saida/ImpressaoArquivo.h"
#include "labels/saida/PortaImpressora.h"
#include "labels/saida/SaidaImpressora.h"
#include "support/ArquivoTeste.h"
#include "support/Espera.h"
#include "support/ImpressorasParadas.h"
#include "support/SimuladorImpressora.h"
#include "support/TextoGtest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace zelta::etiquetas;
using zelta::teste::Mensagem;
using zelta::teste::Mensagens;
using zelta::teste::ComPrazo;
using zelta::teste::ConfiguracaoSaidaTeste;
using zelta::teste::ImpressoraQueNaoLe;
using zelta::teste::ImpressoraSerialParada;

namespace {

constexpr int PrazoTesteMs = 400;

std::optional<QString> EnviarTexto(const QString &texto, const QString &porta) {
    try {
        EnviarTextoImpressora(texto, porta, false);
    } catch (const zelta::Erro &e) {
        return e.mensagem();
    }
    return std::nullopt;
}

QString MensagemAbrir(const QString &porta) {
    return QStringLiteral("Problemas ao abrir conexão com a porta ") + porta + QStringLiteral(" da impressora !");
}

QString MensagemPrazo(const QString &porta) {
    return QStringLiteral("A impressora da porta %1 não recebeu a etiqueta em %2 ms.").arg(porta).arg(PrazoTesteMs);
}

} // namespace

TEST(PortaImpressora, NomesAparadosMapeadosOuRecusados) {
    ConfiguracaoSaida cfg;
    cfg.lpt[0] = QStringLiteral("/dev/usb/lp0");
    cfg.lpt[1] = QStringLiteral("/dev/usb/lp1");
    cfg.com[1] = QStringLiteral("/dev/ttyUSB0");
    cfg.com[8] = QStringLiteral("/dev/ttyS8");
    struct Caso {
        const char *porta;
        bool aceitaPrn;
        TipoPorta tipo;
        const char *destino; // path, queue or host
        quint16 portaTcp;
    };
    const Caso casos[] = {
        {"impressora:9100 ", false, TipoPorta::Rede, "impressora", 9100},
        {"\t10.0.0.7:\r\n", false, TipoPorta::Rede, "10.0.0.7", PortaTcpPadrao},
        {" TSPRN ", false, TipoPorta::ImpressoraPadrao, "", 0},
        {"PRN", true, TipoPorta::ImpressoraPadrao, "", 0},
        {"PRN", false, TipoPorta::Arquivo, "/dev/usb/lp0", 0},
        {"LPT1", false, TipoPorta::Arquivo, "/dev/usb/lp0", 0},
        {"lpt2 ", true, TipoPorta::Arquivo, "/dev/usb/lp1", 0},
        {"COM2", false, TipoPorta::Arquivo, "/dev/ttyUSB0", 0},
        {"com9", false, TipoPorta::Arquivo, "/dev/ttyS8", 0},
        {"LPT3", false, TipoPorta::Invalida, "", 0}, // no device in the table
        {" /dev/usb/lp3 ", false, TipoPorta::Arquivo, "/dev/usb/lp3", 0},
        {"/tmp/a:9100", false, TipoPorta::Arquivo, "/tmp/a:9100", 0},
        {"zebra_expedicao", false, TipoPorta::FilaCups, "zebra_expedicao", 0},
        {"COM10", false, TipoPorta::FilaCups, "COM10", 0},
        {"tsprn", false, TipoPorta::FilaCups, "tsprn", 0},
        {"./etiqueta", false, TipoPorta::Invalida, "", 0},
        {"etiquetas/lp0", false, TipoPorta::Invalida, "", 0},
        {"copia:final", false, TipoPorta::Invalida, "", 0},
        {"minha impressora", false, TipoPorta::Invalida, "", 0},
        {"\\\\servidor\\zebra", false, TipoPorta::Invalida, "", 0},
        {"  ", false, TipoPorta::Invalida, "", 0},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.porta);
        const EnderecoPorta e = InterpretarPorta(QString::fromUtf8(c.porta), c.aceitaPrn, cfg);
        EXPECT_EQ(e.tipo, c.tipo);
        const QString destino = QString::fromUtf8(c.destino);
        if (c.tipo == TipoPorta::Rede) {
            EXPECT_EQ(e.host, destino);
            EXPECT_EQ(e.portaTcp, c.portaTcp);
        } else if (c.tipo == TipoPorta::Arquivo || c.tipo == TipoPorta::FilaCups) {
            EXPECT_EQ(e.caminho, destino);
        } else if (c.tipo == TipoPorta::Invalida) {
            EXPECT_FALSE(e.motivo.isEmpty());
        }
    }
}

// The device table and the deadline come from the settings file; without
// one, the documented defaults.
TEST(PortaImpressora, TabelaEPrazoDasConfiguracoes) {
    {
        ConfiguracaoSaidaTeste semSecao("");
        const ConfiguracaoSaida c = ConfiguracaoSaidaAtual();
        EXPECT_EQ(c.tempoLimiteMs, TempoLimiteSaidaPadraoMs);
        EXPECT_EQ(c.lpt[0], QStringLiteral("/dev/usb/lp0"));
        EXPECT_EQ(c.lpt[2], QStringLiteral("/dev/usb/lp2"));
        EXPECT_EQ(c.com[0], QStringLiteral("/dev/ttyS0"));
        EXPECT_EQ(c.com[8], QStringLiteral("/dev/ttyS8"));
    }
    ConfiguracaoSaidaTeste cfg("tempo_limite_ms=1500\nLPT1=/dev/usb/lp7\nCOM3=/dev/serial/by-id/zebra\n");
    const ConfiguracaoSaida c = ConfiguracaoSaidaAtual();
    EXPECT_EQ(c.tempoLimiteMs, 1500);
    EXPECT_EQ(InterpretarPorta(QStringLiteral("LPT1"), false).caminho, QStringLiteral("/dev/usb/lp7"));
    EXPECT_EQ(InterpretarPorta(QStringLiteral("COM3"), false).caminho, QStringLiteral("/dev/serial/by-id/zebra"));
    EXPECT_EQ(InterpretarPorta(QStringLiteral("COM4"), false).caminho, QStringLiteral("/dev/ttyS3"));
}

// "LPT1" reaches the device the table gives it: here a file of the test's.
TEST(PortaImpressora, Lpt1VaiAoDispositivoConfigurado) {
    QTemporaryDir dir;
    // The "device": a file that is there, as a plugged printer's node is.
    const QString lp = zelta::teste::gravarArquivo(dir, "lp0", "");
    ConfiguracaoSaidaTeste cfg("LPT1=" + QFile::encodeName(lp) + "\n");
    EXPECT_EQ(EnviarTexto(QStringLiteral("^XA^FDLPT1^FS^XZ"), QStringLiteral("LPT1 ")), std::nullopt);
    EXPECT_EQ(zelta::teste::lerArquivo(lp), QByteArray("^XA^FDLPT1^FS^XZ\r\n"));

    Mensagens m;
    const QString arquivo = zelta::teste::gravarArquivo(dir, "etiqueta.txt", "linha 1\r\nlinha 2\r\n");
    EXPECT_FALSE(ImprimirArquivoPorta(arquivo, QStringLiteral("lpt1"), m.mensageiro()));
    EXPECT_TRUE(m.recebidas.isEmpty());
    EXPECT_EQ(zelta::teste::lerArquivo(lp), QByteArray("linha 1linha 2\r\n"));

    // A device of the table that is not there (a printer unplugged) fails;
    // no file takes its place.
    ConfiguracaoSaidaTeste ausente("LPT1=" + QFile::encodeName(dir.filePath(QStringLiteral("lp9"))) + "\n");
    EXPECT_EQ(EnviarTexto(QStringLiteral("^XA^XZ"), QStringLiteral("LPT1")), MensagemAbrir(QStringLiteral("LPT1")));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("lp9"))));
}

// A name that is no port fails with a message that names it, and nothing
// lands in the working directory (nor anywhere else).
TEST(PortaImpressora, NomeDesconhecidoFalhaSemArquivo) {
    QTemporaryDir dir;
    const QString antes = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    struct Voltar {
        QString pasta;
        ~Voltar() { QDir::setCurrent(pasta); }
    } voltar{antes};
    ConfiguracaoSaidaTeste cfg("LPT2=\n");

    for (const QString &porta : {QStringLiteral("copia:final"), QStringLiteral("./etiqueta.prn"),
                                 QStringLiteral("minha impressora"), QStringLiteral("LPT2")}) {
        SCOPED_TRACE(porta.toStdString());
        const auto erro = EnviarTexto(QStringLiteral("^XA^XZ"), porta);
        ASSERT_TRUE(erro.has_value());
        EXPECT_TRUE(erro->startsWith(MensagemAbrir(porta) + u'\r')) << erro->toStdString();
        EXPECT_TRUE(erro->contains(porta.section(u' ', 0, 0))) << erro->toStdString();

        Mensagens m;
        const QString arquivo = zelta::teste::gravarArquivo(dir, "e.txt", "^XA^XZ");
        EXPECT_TRUE(ImprimirArquivoPorta(arquivo, porta, m.mensageiro()));
        ASSERT_EQ(m.recebidas.size(), 1);
        EXPECT_TRUE(m.recebidas[0].first.startsWith(MensagemAbrir(porta) + u'\r'));
        EXPECT_EQ(m.recebidas[0].second, 20);
        QFile::remove(arquivo);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

// A printer that stops taking bytes: the send gives up once the deadline
// passes, and says so naming the port.
TEST(PrazoSaida, ImpressoraParadaDesisteNoPrazo) {
    ConfiguracaoSaidaTeste cfg(ComPrazo(PrazoTesteMs));
    ImpressoraSerialParada serial;
    ASSERT_TRUE(serial.pronta());
    ASSERT_TRUE(serial.parar());
    ImpressoraQueNaoLe rede;
    // Bigger than both kernels' buffers on loopback can hold for a printer
    // with a 4 KB window.
    const QString grande(8 * 1024 * 1024, u'Z');

    struct Caso {
        QString porta;
        QString texto;
    } casos[] = {{serial.caminho(), QStringLiteral("^XA^FDparada^FS^XZ")}, {rede.porta() + u' ', grande}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.porta.toStdString());
        QElapsedTimer relogio;
        relogio.start();
        std::optional<QString> erro;
        zelta::teste::EmOutraThread envio([&] { erro = EnviarTexto(c.texto, c.porta); });
        ASSERT_TRUE(zelta::teste::esperarComEventos([&] {
            envio.espera();
            return true;
        }));
        const qint64 passou = relogio.elapsed();
        EXPECT_EQ(erro, MensagemAbrir(c.porta) + u'\r' + MensagemPrazo(c.porta.trimmed()));
        EXPECT_GE(passou, PrazoTesteMs - 50);
        EXPECT_LT(passou, 10 * PrazoTesteMs); // bounded: never the printer's whim
    }

    // The same from a label file: the write step's message, then the port named.
    QTemporaryDir dir;
    Mensagens m;
    const QString arquivo = zelta::teste::gravarArquivo(dir, "e.txt", "^XA^FDarquivo^FS^XZ\r\n");
    EXPECT_TRUE(ImprimirArquivoPorta(arquivo, serial.caminho(), m.mensageiro()));
    EXPECT_EQ(m.recebidas, (QList<Mensagem>{{QStringLiteral("Problemas ao enviar dados para a impressora !\r") +
                                                 MensagemPrazo(serial.caminho()),
                                             20}}));
}

// The production label takes the port as configured, blanks and all: a
// trailing blank still reaches the printer.
TEST(PortaImpressora, PortaComBrancoNoFimImprime) {
    zelta::teste::SimuladorImpressora simulador;
    const QString zpl = QStringLiteral("^XA^FO20,20^BCN,80,Y,N,N^FD0000001017^FS^XZ");
    for (const QString &porta : {simulador.endereco() + u' ', u' ' + simulador.endereco() + QStringLiteral("\t ")}) {
        const int antes = simulador.quantidadeTrabalhos();
        EXPECT_EQ(EnviarTexto(zpl, porta), std::nullopt);
        ASSERT_TRUE(simulador.aguardarTrabalhos(antes + 1)) << simulador.saida().toStdString();
        EXPECT_EQ(simulador.trabalhos().back(), zpl.toUtf8() + "\r\n");
        const QStringList imagens = simulador.imagens(antes);
        ASSERT_EQ(imagens.size(), 1);
        EXPECT_EQ(zelta::teste::SimuladorImpressora::decodificar(imagens[0]), QStringList{QStringLiteral("0000001017")});
    }
}
