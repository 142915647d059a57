// Sending a label text from memory to ports: files and devices, raw TCP
// printers on loopback, and the port-name rule that tells them apart.
#include "ImpressoraRede.h"
#include "support/ArquivoTeste.h"
#include "core/Erro.h"
#include "labels/saida/PortaImpressora.h"
#include "labels/saida/SaidaImpressora.h"
#include "support/TextoGtest.h"

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

using namespace zelta::etiquetas;
using zelta::teste::EmOutraThread;
using zelta::teste::ImpressoraQueCai;
using zelta::teste::ImpressoraRede;

namespace {

QString MensagemPorta(const QString &porta) {
    return QStringLiteral("Problemas ao abrir conexão com a porta ") + porta + QStringLiteral(" da impressora !");
}

// The message of the error EnviarTextoImpressora raised, or none.
std::optional<QString> Enviar(const QString &texto, const QString &porta) {
    try {
        EnviarTextoImpressora(texto, porta, false);
    } catch (const zelta::Erro &e) {
        return e.mensagem();
    }
    return std::nullopt;
}

} // namespace

TEST(PortaImpressora, NomeDecideODestino) {
    struct Caso {
        const char *porta;
        bool aceitaPrn;
        TipoPorta tipo;
        const char *host;
        quint16 portaTcp;
    };
    const Caso casos[] = {
        {"TSPRN", false, TipoPorta::ImpressoraPadrao, "", 0},
        {"PRN", true, TipoPorta::ImpressoraPadrao, "", 0},
        {"/dev/usb/lp0", false, TipoPorta::Arquivo, "", 0},
        {"etiquetadora01:9101", false, TipoPorta::Rede, "etiquetadora01", 9101},
        {"10.0.0.7:", false, TipoPorta::Rede, "10.0.0.7", PortaTcpPadrao},
        {"[::1]:9100", false, TipoPorta::Rede, "::1", 9100},
        {"impressora:70000", false, TipoPorta::Rede, "impressora", 0}, // fails to connect
        {"/tmp/a:9100", false, TipoPorta::Arquivo, "", 0},
        // Neither a printer nor an absolute path: no port at all.
        {"./etiqueta:1", false, TipoPorta::Invalida, "", 0},
        {":9100", false, TipoPorta::Invalida, "", 0},
        {"::1:9100", false, TipoPorta::Invalida, "", 0},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.porta);
        const EnderecoPorta e = InterpretarPorta(QString::fromUtf8(c.porta), c.aceitaPrn);
        EXPECT_EQ(e.tipo, c.tipo);
        if (c.tipo == TipoPorta::Rede) {
            EXPECT_EQ(e.host, QString::fromUtf8(c.host));
            EXPECT_EQ(e.portaTcp, c.portaTcp);
        } else if (c.tipo == TipoPorta::Arquivo) {
            EXPECT_EQ(e.caminho, QString::fromUtf8(c.porta));
        }
    }
}

TEST(EnviarTextoImpressora, ArquivoRecebeUtf8ComCrLfETruncado) {
    QTemporaryDir dir;
    const QString porta = dir.filePath(QStringLiteral("lp0"));
    {
        QFile f(porta);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(500, 'x')); // an earlier, longer label
    }
    const QString zpl = QStringLiteral("^XA^FDAçougue Pão ÇÃÉ\u20ac^FS^XZ");
    EXPECT_EQ(Enviar(zpl, porta), std::nullopt);
    EXPECT_EQ(zelta::teste::lerArquivo(porta), zpl.toUtf8() + "\r\n");

    // The flag changes nothing; blanks around the text are kept.
    EnviarTextoImpressora(QStringLiteral("  ^XA\n^XZ "), porta, true);
    EXPECT_EQ(zelta::teste::lerArquivo(porta), QByteArray("  ^XA\n^XZ \r\n"));
}

TEST(EnviarTextoImpressora, TextoSoDeBrancosNaoEnviaNada) {
    QTemporaryDir dir;
    const QString porta = dir.filePath(QStringLiteral("porta"));
    ImpressoraRede rede;
    for (const QString &texto : {QString(), QStringLiteral(" \t\r\n "), QStringLiteral("\x01\x1b ")}) {
        EXPECT_EQ(Enviar(texto, porta), std::nullopt);
        EXPECT_EQ(Enviar(texto, rede.porta()), std::nullopt);
    }
    EXPECT_FALSE(QFile::exists(porta));
    EXPECT_EQ(rede.receberTrabalho(200), QByteArray());
}

TEST(EnviarTextoImpressora, PortaQueNaoAbreDaAMensagemUnica) {
    QTemporaryDir dir;
    QTcpServer fechado;
    ASSERT_TRUE(fechado.listen(QHostAddress::LocalHost, 0));
    const QString recusada = QStringLiteral("127.0.0.1:%1").arg(fechado.serverPort());
    fechado.close(); // nothing listens there now: the connection is refused

    for (const QString &porta : {dir.filePath(QStringLiteral("sem/pasta")), dir.path(), recusada,
                                 QStringLiteral("127.0.0.1:70000"), QStringLiteral("/dev/full")}) {
        SCOPED_TRACE(porta.toStdString());
        EXPECT_EQ(Enviar(QStringLiteral("^XA^XZ"), porta), MensagemPorta(porta));
    }
}

TEST(EnviarTextoImpressora, ImpressoraDeRedeRecebeOsBytes) {
    ImpressoraRede impressora;
    const QString zpl = QStringLiteral("^XA^FO10,10^FDLinguiça 1kg^FS^XZ");
    EXPECT_EQ(Enviar(zpl, impressora.porta()), std::nullopt);
    EXPECT_EQ(impressora.receberTrabalho(), zpl.toUtf8() + "\r\n");
}

TEST(EnviarTextoImpressora, ImpressoraQueFechaNoMeioFalha) {
    // Bigger than what the kernel buffers on both sides, so that the printer
    // has dropped the connection before the job can have been taken.
    const QString grande(32 * 1024 * 1024, u'A');
    ImpressoraRede impressora;
    std::optional<QString> resultado;
    EmOutraThread envio([&] { resultado = Enviar(grande, impressora.porta()); });
    impressora.recusarTrabalho();
    envio.espera();
    EXPECT_EQ(resultado, MensagemPorta(impressora.porta()));
}

TEST(EnviarTextoImpressora, ImpressoraQueCaiComOTrabalhoAindaNoBufferFalha) {
    const QString etiqueta(256 * 1024, u'B');
    ImpressoraQueCai impressora;
    std::optional<QString> resultado;
    EmOutraThread envio([&] { resultado = Enviar(etiqueta, impressora.porta()); });
    impressora.cair();
    envio.espera();
    EXPECT_EQ(resultado, MensagemPorta(impressora.porta()));
}
