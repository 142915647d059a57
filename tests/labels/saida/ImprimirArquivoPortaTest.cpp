// Label files to ports: lines joined, then CR LF, bytes as in the file; each
// failure one message at font 20 and a failed result.
#include "ImpressoraRede.h"
#include "support/ArquivoTeste.h"
#include "Mensagens.h"
#include "labels/saida/ColetaEnvios.h"
#include "labels/saida/ImpressaoArquivo.h"
#include "support/TextoGtest.h"

#include <QFile>
#include <QLocalServer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zelta::etiquetas;
using zelta::teste::EmOutraThread;
using zelta::teste::ImpressoraQueCai;
using zelta::teste::ImpressoraRede;
using zelta::teste::Mensagem;
using zelta::teste::Mensagens;

TEST(ImprimirArquivoPorta, LinhasJuntasComCrLfNosBytesDoArquivo) {
    struct Caso {
        const char *nome;
        QByteArray arquivo;
        QByteArray porta; // what the port receives
    };
    const Caso casos[] = {
        {"duas linhas", "^XA^FDlinha 1^FS\r\n^FDlinha 2^FS^XZ\r\n", "^XA^FDlinha 1^FS^FDlinha 2^FS^XZ\r\n"},
        {"quebras LF e CR soltas", "A\nB\rC", "ABC\r\n"},
        // Accented letters in the plant's single-byte code page go out as they are.
        {"Latin-1",
         "Lingui\xe7"
         "a P\xe3o\r\n\xc7",
         "Lingui\xe7"
         "a P\xe3o\xc7\r\n"},
        {"binário sem quebras", QByteArray("\x00\x01\xff\x7f", 4), QByteArray("\x00\x01\xff\x7f\r\n", 6)},
    };
    QTemporaryDir dir;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const QString porta = dir.filePath(QStringLiteral("lpt1"));
        Mensagens m;
        ColetaEnvios coleta;
        ColetaEnvios::AnotarPagina(QStringLiteral("Windows-1252"));
        EXPECT_FALSE(ImprimirArquivoPorta(zelta::teste::gravarArquivo(dir, "etiqueta.txt", c.arquivo), porta, m.mensageiro()));
        EXPECT_EQ(zelta::teste::lerArquivo(porta), c.porta);
        EXPECT_TRUE(m.recebidas.isEmpty());
        // The label archive keeps exactly what the port got, in the page noted.
        ASSERT_EQ(coleta.envios.size(), 1u);
        EXPECT_EQ(coleta.envios[0].conteudo, c.porta);
        EXPECT_EQ(coleta.envios[0].tipo, 'A');
        EXPECT_EQ(coleta.envios[0].paginaCodigo, QStringLiteral("Windows-1252"));
        EXPECT_TRUE(coleta.envios[0].enviada);
    }
}

TEST(ImprimirArquivoPorta, ArquivoVazioOuAusente) {
    QTemporaryDir dir;
    const QString porta = dir.filePath(QStringLiteral("lpt1"));
    Mensagens m;
    // Empty (or only line breaks): nothing goes out, and that counts as printed.
    EXPECT_FALSE(ImprimirArquivoPorta(zelta::teste::gravarArquivo(dir, "vazio.txt", "\r\n\r\n"), porta, m.mensageiro()));
    // Missing: failed, silently.
    EXPECT_TRUE(ImprimirArquivoPorta(dir.filePath(QStringLiteral("nao-existe.txt")), porta, m.mensageiro()));
    EXPECT_TRUE(ImprimirArquivoPorta(dir.path(), porta, m.mensageiro())); // a folder is no file
    EXPECT_FALSE(QFile::exists(porta));
    EXPECT_TRUE(m.recebidas.isEmpty());
}

TEST(ImprimirArquivoPorta, FalhasDoArquivoEDaPorta) {
    QTemporaryDir dir;
    const QString etiqueta = zelta::teste::gravarArquivo(dir, "etiqueta.txt", "^XA^XZ\r\n");

    // A path that exists but cannot be opened as a file: a local socket.
    QLocalServer soquete;
    soquete.setSocketOptions(QLocalServer::WorldAccessOption);
    ASSERT_TRUE(soquete.listen(dir.filePath(QStringLiteral("soquete"))));
    const QString semAcesso = soquete.fullServerName();

    QTcpServer fechado;
    ASSERT_TRUE(fechado.listen(QHostAddress::LocalHost, 0));
    const QString recusada = QStringLiteral("127.0.0.1:%1").arg(fechado.serverPort());
    fechado.close();

    const QString semPasta = dir.filePath(QStringLiteral("sem/pasta"));
    struct Caso {
        QString arquivo, porta;
        QList<Mensagem> mensagens;
    };
    const QList<Caso> casos = {
        {semAcesso,
         semPasta,
         {{QStringLiteral("Problemas ao acessar o arquivo de impressão \"") + semAcesso + QStringLiteral("\"!"), 20}}},
        // Open succeeds, the first read fails (address 0 of this process is not mapped).
        {QStringLiteral("/proc/self/mem"),
         semPasta,
         {{QStringLiteral("Problemas ao ler o arquivo de impressão \"/proc/self/mem\"!"), 20}}},
        {etiqueta,
         semPasta,
         {{QStringLiteral("Problemas ao abrir a porta ") + semPasta + QStringLiteral(" da impressora !"), 20}}},
        {etiqueta,
         recusada,
         {{QStringLiteral("Problemas ao abrir conexão com a porta ") + recusada + QStringLiteral(" da impressora !"),
           20}}},
        {etiqueta,
         QStringLiteral("/dev/full"),
         {{QStringLiteral("Problemas ao enviar dados para a impressora !"), 20}}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE((c.arquivo + QStringLiteral(" -> ") + c.porta).toStdString());
        Mensagens m;
        EXPECT_TRUE(ImprimirArquivoPorta(c.arquivo, c.porta, m.mensageiro()));
        EXPECT_EQ(m.recebidas, c.mensagens);
    }
}

TEST(ImprimirArquivoPorta, ImpressoraDeRede) {
    QTemporaryDir dir;
    ImpressoraRede impressora;
    Mensagens m;
    EXPECT_FALSE(ImprimirArquivoPorta(zelta::teste::gravarArquivo(dir, "e.txt",
                                             "^XA\r\n^FDPe\xe7"
                                             "a^FS^XZ\r\n"),
                                      impressora.porta(), m.mensageiro()));
    EXPECT_EQ(impressora.receberTrabalho(), QByteArray("^XA^FDPe\xe7"
                                                       "a^FS^XZ\r\n"));
    EXPECT_TRUE(m.recebidas.isEmpty());

    // A printer that drops the connection before taking the job: the write
    // (job bigger than the buffers) or the close (job held in our buffer)
    // fails, never silently.
    const QString grande = zelta::teste::gravarArquivo(dir, "grande.txt", QByteArray(32 * 1024 * 1024, 'A'));
    const QString medio = zelta::teste::gravarArquivo(dir, "medio.txt", QByteArray(256 * 1024, 'B'));
    ImpressoraQueCai queCai;
    struct Caso {
        QString arquivo, porta;
        std::function<void()> imprimir;
    };
    const QList<Caso> casos = {
        {grande, impressora.porta(), [&] { impressora.recusarTrabalho(); }},
        {medio, queCai.porta(), [&] { queCai.cair(); }},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.porta.toStdString());
        bool falhou = false;
        Mensagens m2;
        EmOutraThread envio([&] { falhou = ImprimirArquivoPorta(c.arquivo, c.porta, m2.mensageiro()); });
        c.imprimir();
        envio.espera();
        EXPECT_TRUE(falhou);
        ASSERT_FALSE(m2.recebidas.isEmpty());
        for (const Mensagem &msg : m2.recebidas) {
            EXPECT_TRUE(msg.first == QStringLiteral("Problemas ao enviar dados para a impressora !") ||
                        msg.first == QStringLiteral("Problemas ao fechar a conexão com a impressora !"))
                << msg.first.toStdString();
            EXPECT_EQ(msg.second, 20);
        }
    }
}
