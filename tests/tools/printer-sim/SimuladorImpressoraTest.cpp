// The printer simulator as the label output meets it: jobs over real
// loopback sockets (and a pseudo-terminal), each label drawn to PNG and its
// bar code read back by zbarimg.
#include "support/ProcessoFilho.h"
#include "support/SimuladorImpressora.h"
#include "support/TextoGtest.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

using zelta::teste::SimuladorImpressora;

namespace {

// A connected socket to the simulator, or -errno.
int conectar(quint16 porta) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(porta);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        const int e = errno;
        ::close(fd);
        return -e;
    }
    return fd;
}

// Sends a whole job on its own connection, as a network label printer
// gets it, and waits for the printer to close its side; 0, or the errno
// that stopped it (a reset shows here even when the kernel had already
// taken every byte).
int enviar(quint16 porta, const QByteArray &dados) {
    const int fd = conectar(porta);
    if (fd < 0) return -fd;
    int erro = 0;
    qsizetype feito = 0;
    while (feito < dados.size() && !erro) {
        const ssize_t n = ::send(fd, dados.constData() + feito, size_t(dados.size() - feito), MSG_NOSIGNAL);
        if (n < 0)
            erro = errno;
        else
            feito += n;
    }
    if (!erro) {
        ::shutdown(fd, SHUT_WR);
        char c;
        if (::recv(fd, &c, 1, 0) < 0) erro = errno;
    }
    ::close(fd);
    return erro;
}

// Width and height from a PNG's header.
std::pair<int, int> tamanhoPng(const QString &caminho) {
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly)) return {0, 0};
    const QByteArray h = f.read(24);
    auto be = [&](int i) {
        return int(quint8(h[i])) << 24 | int(quint8(h[i + 1])) << 16 | int(quint8(h[i + 2])) << 8 | int(quint8(h[i + 3]));
    };
    return h.size() == 24 ? std::pair{be(16), be(20)} : std::pair{0, 0};
}

QByteArray lerArquivo(const QString &caminho) {
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray etiqueta(const QByteArray &corpo) { return "^XA" + corpo + "^XZ\r\n"; }

// --- bar codes ------------------------------------------------------------------

struct CasoBarras {
    const char *campo; // the symbol's commands; %1 = bar height
    const char *esperado;
};

// Each case is one label of the job; its image must read back as the data.
const CasoBarras kBarras[] = {
    {"^BCN,%1,Y,N,N^FD1234567890123456789^FS", "1234567890123456789"},   // subset B throughout
    {"^BCN,%1,Y,N,N^FD>;1234567890123456789^FS", "1234567890123456789"}, // subset C, odd digit in B
    {"^BCN,%1,Y,N,N,A^FD1234567890123456789^FS", "1234567890123456789"}, // automatic subsets
    {"^BCN,%1,N,N,N^FDLOTE 2026/12-A^FS", "LOTE 2026/12-A"},
    {"^BCN,%1,Y,N,N,A^FDAB12345678cd^FS", "AB12345678cd"}, // B, C, back to B
    {"^BCN,%1,Y,N,N^FDA>0B><C>=^FS", "A>B^C~"},             // the printer's escapes
    {"^BCN,%1,Y,N,N^FH^FD12_2F34^FS", "12/34"},             // hexadecimal field data
    {"^BCN,%1,Y,Y,N^FD000123^FS", "000123"},                // interpretation line above
    {"^BCR,%1,Y,N,N^FDGIRO-R^FS", "GIRO-R"},                // turned a quarter clockwise
    {"^BCI,%1,Y,N,N^FDGIRO-I^FS", "GIRO-I"},
    {"^FWB^BC,%1,Y,N,N^FDGIRO-B^FS^FWN", "GIRO-B"},         // the default orientation
    {"^BCN,%1,Y,N,N^FD>;>80117891234567894^FS", "0117891234567894"}, // FNC1 by its code
    // GS1 mode: a separator only after a variable-length element that is followed.
    {"^BCN,%1,Y,N,N,D^FD(01)17891234567894(3102)001250(10)L1(15)261231^FS",
     "01178912345678943102001250" "10L1\x1d" "15261231"},
    // Every first digit picks its own parity pattern; the check digit is ours.
    {"^BEN,%1,Y,N^FD012345678901^FS", "0123456789012"},
    {"^BEN,%1,Y,N^FD112345678901^FS", "1123456789011"},
    {"^BEN,%1,Y,N^FD212345678901^FS", "2123456789010"},
    {"^BEN,%1,Y,N^FD312345678901^FS", "3123456789019"},
    {"^BEN,%1,Y,N^FD412345678901^FS", "4123456789018"},
    {"^BEN,%1,Y,N^FD512345678901^FS", "5123456789017"},
    {"^BEN,%1,Y,N^FD612345678901^FS", "6123456789016"},
    {"^BEN,%1,Y,N^FD789100001234^FS", "7891000012345"},
    {"^BEN,%1,N,N^FD7891000012349^FS", "7891000012345"}, // a wrong 13th digit is replaced
    {"^BEN,%1,Y,N^FD812345678901^FS", "8123456789014"},
    {"^BEN,%1,Y,N^FD912345678901^FS", "9123456789013"},
    {"^BEN,%1,Y,N^FD12345^FS", "0000000123457"}, // short data padded on the left
};

class BarrasPorResolucao : public ::testing::TestWithParam<int> {};

TEST_P(BarrasPorResolucao, CadaEtiquetaViraUmaImagemCujoCodigoLeOsDados) {
    const int dpi = GetParam();
    const int modulo = dpi / 100; // 2 dots at 203 dpi, 3 at 300, 6 at 600
    SimuladorImpressora sim({QStringLiteral("--dpi"), QString::number(dpi)});
    const QString largura = QString::number(4 * dpi), comprimento = QString::number(2 * dpi);
    QByteArray job;
    for (const auto &c : kBarras) {
        const QString corpo =
            QStringLiteral("^CI28^PW%1^LL%2^FO%3,%3^A0N,%4,%4^FDCaixa ^FS^BY%5^FO%6,%7")
                .arg(largura, comprimento)
                .arg(dpi / 10)
                .arg(dpi / 7)
                .arg(modulo)
                .arg(20 * modulo) // quiet zone on the left
                .arg(dpi / 3) +
            QString::fromLatin1(c.campo).arg(dpi / 2);
        job += etiqueta(corpo.toLatin1());
    }
    ASSERT_EQ(enviar(sim.porta(), job), 0);
    ASSERT_TRUE(sim.aguardarTrabalhos(1)) << sim.saida().toStdString();

    EXPECT_EQ(sim.trabalhos().at(0), job);
    EXPECT_EQ(sim.avisos(0), QStringList());
    const QStringList imagens = sim.imagens(0);
    ASSERT_EQ(imagens.size(), int(std::size(kBarras))) << sim.saida().toStdString();
    EXPECT_EQ(tamanhoPng(imagens[0]), std::pair(4 * dpi, 2 * dpi));
    for (int i = 0; i < imagens.size(); ++i)
        EXPECT_EQ(SimuladorImpressora::decodificar(imagens[i]), QStringList{QString::fromLatin1(kBarras[i].esperado)})
            << kBarras[i].campo << " at " << dpi << " dpi";
}

INSTANTIATE_TEST_SUITE_P(Dpi, BarrasPorResolucao, ::testing::Values(203, 300));

// Every symbol value of both subsets in use: a wrong entry of the symbol
// table shows here even when no layout's data happens to need it.
TEST(SimuladorImpressora, TodosOsValoresDoCode128SaoLidos) {
    QByteArray pares, ascii, hexa;
    for (int v = 0; v < 100; ++v) pares += QByteArray::number(v).rightJustified(2, '0');
    for (int c = 32; c < 127; ++c) {
        ascii += char(c);
        // Hexadecimal keeps ^ and ~ out of the command stream; ">0" is the
        // printer's own way of writing ">".
        hexa += c == '>' ? QByteArray(">0") : "_" + QByteArray::number(c, 16).toUpper();
    }
    SimuladorImpressora sim;
    const QByteArray job = etiqueta("^PW2600^LL200^FO40,20^BY2^BCN,120,N,N,N^FD>;" + pares + "^FS") +
                           etiqueta("^PW2600^LL200^FO40,20^BY2^BCN,120,N,N,N^FH^FD" + hexa + "^FS");
    ASSERT_EQ(enviar(sim.porta(), job), 0);
    ASSERT_TRUE(sim.aguardarTrabalhos(1)) << sim.saida().toStdString();
    ASSERT_EQ(sim.imagens(0).size(), 2) << sim.saida().toStdString();
    EXPECT_EQ(SimuladorImpressora::decodificar(sim.imagens(0)[0]), QStringList{QString::fromLatin1(pares)});
    EXPECT_EQ(SimuladorImpressora::decodificar(sim.imagens(0)[1]), QStringList{QString::fromLatin1(ascii)});
}

TEST(SimuladorImpressora, CopiasDoPQValemSoParaSuaEtiqueta) {
    SimuladorImpressora sim;
    const QByteArray job = etiqueta("^FO40,40^BY2^BCN,80,Y,N,N^FD7891234^FS^PQ2") +
                           etiqueta("^FO40,40^BY2^BCN,80,Y,N,N^FDSEGUNDA^FS");
    ASSERT_EQ(enviar(sim.porta(), job), 0);
    ASSERT_TRUE(sim.aguardarTrabalhos(1)) << sim.saida().toStdString();
    ASSERT_TRUE(sim.saida().contains(QStringLiteral("trabalho 1: 3 etiquetas, %1 bytes").arg(job.size())))
        << sim.saida().toStdString();
    const QStringList imagens = sim.imagens(0);
    ASSERT_EQ(imagens.size(), 3);
    EXPECT_EQ(SimuladorImpressora::decodificar(imagens[0]), QStringList{"7891234"});
    EXPECT_EQ(lerArquivo(imagens[1]), lerArquivo(imagens[0]));
    EXPECT_EQ(SimuladorImpressora::decodificar(imagens[2]), QStringList{"SEGUNDA"});
}

// Load runs: the job is kept byte for byte and its labels counted as drawn
// ones are (copies included), but no image is made.
TEST(SimuladorImpressora, SemDesenhoGuardaOTrabalhoEContaAsEtiquetas) {
    SimuladorImpressora sim({QStringLiteral("--sem-desenho")});
    const QByteArray jobs[] = {
        etiqueta("^FO40,40^BY2^BCN,80,Y,N,N^FD7891234^FS^PQ2") + etiqueta("^FO40,40^A0N,30^FDSEGUNDA^FS"),
        etiqueta("^FO40,40^A0N,30^FDUMA^FS"),
        "^XA^FO40,40^A0N,30^FDSEM FIM^FS",
    };
    for (const QByteArray &j : jobs) ASSERT_EQ(enviar(sim.porta(), j), 0);
    ASSERT_TRUE(sim.aguardarTrabalhos(3)) << sim.saida().toStdString();
    const QString saida = sim.saida();
    EXPECT_TRUE(saida.contains(QStringLiteral("trabalho 1: 3 etiquetas, %1 bytes").arg(jobs[0].size()))) << saida.toStdString();
    EXPECT_TRUE(saida.contains(QStringLiteral("trabalho 2: 1 etiqueta, %1 bytes").arg(jobs[1].size()))) << saida.toStdString();
    EXPECT_TRUE(saida.contains(QStringLiteral("trabalho 3: 1 etiqueta, %1 bytes").arg(jobs[2].size()))) << saida.toStdString();
    const std::vector<QByteArray> guardados = sim.trabalhos();
    ASSERT_EQ(guardados.size(), std::size(jobs));
    for (size_t i = 0; i < guardados.size(); ++i) EXPECT_EQ(guardados[i], jobs[i]) << "job " << i;
    EXPECT_EQ(QDir(sim.pasta()).entryList({QStringLiteral("*.png"), QStringLiteral("*.txt")}, QDir::Files), QStringList());
}

// The same word written four ways must draw the same pixels; another word
// must not (the comparison would pass on blank labels otherwise).
TEST(SimuladorImpressora, TextoAcentuadoEmHexaUtf8ELatin1DesenhaIgual) {
    SimuladorImpressora sim;
    const QByteArray campo = "^PW400^LL120^FO20,20^A0N,50,50";
    const QByteArray jobs[] = {
        etiqueta("^CI28" + campo + "^FDA\xC3\xA7\xC3\xBA" "car Ma\xC3\xA7\xC3\xA3^FS"),
        etiqueta("^CI28" + campo + "^FH^FDA_C3_A7_c3_bacar Ma_C3_A7_C3_A3^FS"),
        etiqueta("^CI28" + campo + "^FH\\^FDA\\C3\\A7\\C3\\BAcar Ma\\C3\\A7\\C3\\A3^FS"),
        etiqueta("^CI0" + campo + "^FDA\xE7\xFA" "car Ma\xE7\xE3^FS"),
        etiqueta("^CI28" + campo + "^FDAcucar Maca^FS"),
    };
    for (const QByteArray &j : jobs) ASSERT_EQ(enviar(sim.porta(), j), 0);
    ASSERT_TRUE(sim.aguardarTrabalhos(int(std::size(jobs)))) << sim.saida().toStdString();
    const QByteArray primeira = lerArquivo(sim.imagens(0).value(0));
    ASSERT_FALSE(primeira.isEmpty()) << sim.saida().toStdString();
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(sim.avisos(i), QStringList()) << "job " << i;
        EXPECT_EQ(lerArquivo(sim.imagens(i).value(0)), primeira) << "job " << i;
    }
    EXPECT_NE(lerArquivo(sim.imagens(4).value(0)), primeira);
}

// --- a printer that misbehaves -------------------------------------------------------

TEST(SimuladorImpressora, RecusarDeixaAPortaSemNinguemOuvindo) {
    SimuladorImpressora sim({QStringLiteral("--recusar")});
    EXPECT_EQ(conectar(sim.porta()), -ECONNREFUSED);
    EXPECT_TRUE(sim.ativo());
}

TEST(SimuladorImpressora, FecharNoMeioAvisaQuemEnviaEGuardaOQueChegou) {
    SimuladorImpressora sim({QStringLiteral("--fechar-apos"), QStringLiteral("1000")});
    // More than the socket buffers hold, so the sender is still writing when
    // the printer drops it.
    QByteArray grande = "^XA^FO20,20^A0N,30^FD" + QByteArray(4 << 20, 'x') + "^FS^XZ";
    const int erro = enviar(sim.porta(), grande);
    EXPECT_TRUE(erro == ECONNRESET || erro == EPIPE) << "errno " << erro;
    ASSERT_TRUE(sim.aguardarTrabalhos(1)) << sim.saida().toStdString();
    EXPECT_EQ(sim.trabalhos().at(0), grande.left(1000));
    EXPECT_EQ(sim.avisos(0), (QStringList{"conexão fechada após 1000 bytes", "etiqueta sem ^XZ", "campo sem ^FS"}));

    // A job below the limit still goes through whole: the printer stayed up.
    const QByteArray curto = etiqueta("^FO40,40^BY2^BCN,80,Y,N,N^FD42^FS");
    ASSERT_EQ(enviar(sim.porta(), curto), 0);
    ASSERT_TRUE(sim.aguardarTrabalhos(2)) << sim.saida().toStdString();
    EXPECT_EQ(sim.trabalhos().at(1), curto);
    EXPECT_EQ(SimuladorImpressora::decodificar(sim.imagens(1).value(0)), QStringList{"42"});
}

TEST(SimuladorImpressora, LentaAindaRecebeOTrabalhoInteiro) {
    SimuladorImpressora sim({QStringLiteral("--lento"), QStringLiteral("2")});
    QByteArray job;
    for (int i = 0; i < 4; ++i)
        job += etiqueta("^FO40,40^A0N,30^FD" + QByteArray(200, char('a' + i)) + "^FS^FO40,100^BY2^BCN,80,Y,N,N^FDL" +
                        QByteArray::number(i) + "^FS");
    ASSERT_EQ(enviar(sim.porta(), job), 0);
    ASSERT_TRUE(sim.aguardarTrabalhos(1, 60000)) << sim.saida().toStdString();
    EXPECT_EQ(sim.trabalhos().at(0), job);
    ASSERT_EQ(sim.imagens(0).size(), 4);
    EXPECT_EQ(SimuladorImpressora::decodificar(sim.imagens(0)[3]), QStringList{"L3"});
}

TEST(SimuladorImpressora, SemRespostaAceitaENuncaLe) {
    SimuladorImpressora sim({QStringLiteral("--sem-resposta")});
    const int fd = conectar(sim.porta());
    ASSERT_GE(fd, 0);
    ASSERT_FALSE(sim.aguardarLinha(QStringLiteral("conexão 1 aceita sem leitura")).isEmpty()) << sim.saida().toStdString();
    // Nobody reads: the socket buffers fill and then take no more.
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    const QByteArray bloco(1 << 16, 'z');
    qint64 aceito = 0;
    ssize_t n;
    while ((n = ::send(fd, bloco.constData(), size_t(bloco.size()), MSG_NOSIGNAL)) > 0) {
        aceito += n;
        ASSERT_LT(aceito, qint64(256) << 20) << "the printer is reading";
    }
    EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK) << "errno " << errno;
    ::close(fd);
    EXPECT_EQ(sim.quantidadeTrabalhos(), 0);
}

// --- jobs that are not well formed -----------------------------------------------------

struct CasoMalformado {
    const char *nome;
    QByteArray dados;
    int etiquetas;
    const char *aviso;   // a note the job must carry ("" = none expected)
    const char *leitura; // what the first image's bar code reads ("" = nothing checked)
};

QByteArray lixo(int n, unsigned semente) {
    std::mt19937 g(semente);
    QByteArray b(n, '\0');
    for (auto &c : b) c = char(g());
    return b;
}

TEST(SimuladorImpressora, TrabalhoMalformadoFicaGuardadoEDesenhaOQueDa) {
    const CasoMalformado casos[] = {
        {"lixo antes de uma etiqueta", lixo(4096, 7).replace('^', '.').replace('~', '.') +
                                           etiqueta("^FO40,40^BY2^BCN,80,Y,N,N^FDDEPOIS^FS"),
         1, "", "DEPOIS"},
        {"lixo dentro da etiqueta", "^XA" + lixo(4096, 11) + "^XZ", 1, "", ""},
        {"^XA sem ^XZ", "^XA^FO40,40^BY2^BCN,80,Y,N,N^FD12345^FS", 1, "etiqueta sem ^XZ", "12345"},
        {"campo sem ^FS", "^XA^FO40,40^BY2^BCN,80,Y,N,N^FDABC^XZ", 1, "campo sem ^FS", "ABC"},
        {"comando desconhecido", etiqueta("^ZZ1,2^FO40,40^BY2^BCN,80,Y,N,N^FDOK^FS"), 1, "comando ignorado ^ZZ", "OK"},
        {"EAN com letras", etiqueta("^FO40,40^BEN,80,Y,N^FDABC^FS"), 1, "EAN-13 aceita só dígitos", ""},
        {"Code 128 fora do ASCII", etiqueta("^CI28^FO40,40^BCN,80^FD\xC3\xA7^FS"), 1, "fora do Code 128", ""},
        // Accents in the other encoding than the label declares.
        {"UTF-8 sem ^CI28", etiqueta("^FO40,40^A0N,30^FDA\xC3\xA7\xC3\xBA" "car^FS"), 1, "texto em UTF-8 sem ^CI28", ""},
        {"Latin-1 sob ^CI28", etiqueta("^CI28^FO40,40^A0N,30^FDA\xE7\xFA" "car^FS"), 1, "não é UTF-8 sob ^CI28", ""},
        {"orientação desconhecida", etiqueta("^FO40,40^A0X,30,30^FDTorto^FS"), 1, "orientação X desconhecida", ""},
        {"simbologia que não desenhamos", etiqueta("^FO40,40^BQN,2,5^FDQA,abc^FS"), 1, "comando ignorado ^BQ", ""},
        {"caixa gigante", etiqueta("^FO0,0^GB99999999,99999999,3^FS"), 1, "", ""},
        {"cópias demais", etiqueta("^FO40,40^BY2^BCN,80^FDPQ^FS^PQ99999"), 100, "limitado a 100 cópias", "PQ"},
        {"sem etiqueta", "texto solto\r\n", 0, "", ""},
        {"vazio", "", 0, "", ""},
    };
    SimuladorImpressora sim;
    for (const auto &c : casos) ASSERT_EQ(enviar(sim.porta(), c.dados), 0) << c.nome;
    ASSERT_TRUE(sim.aguardarTrabalhos(int(std::size(casos)))) << sim.saida().toStdString();
    const auto brutos = sim.trabalhos();
    for (int i = 0; i < int(std::size(casos)); ++i) {
        const auto &c = casos[i];
        EXPECT_EQ(brutos.at(size_t(i)), c.dados) << c.nome;
        EXPECT_EQ(sim.imagens(i).size(), c.etiquetas) << c.nome;
        if (*c.aviso) {
            EXPECT_TRUE(sim.avisos(i).join(u'|').contains(QString::fromUtf8(c.aviso)))
                << c.nome << ": " << sim.avisos(i).join(u'|').toStdString();
        }
        if (*c.leitura) {
            EXPECT_EQ(SimuladorImpressora::decodificar(sim.imagens(i).value(0)), QStringList{c.leitura}) << c.nome;
        }
    }
    EXPECT_TRUE(sim.ativo());
}

// --- the other ways in ---------------------------------------------------------------

TEST(SimuladorImpressora, PseudoTerminalEntregaOTrabalhoByteAByte) {
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("impressora"));
    SimuladorImpressora sim({QStringLiteral("--pty"), link, QStringLiteral("--pausa"), QStringLiteral("200")});
    EXPECT_EQ(sim.dispositivo(), link);
    // Line endings and bytes a terminal would translate must pass unchanged.
    const QByteArray job = etiqueta("^FO40,40^BY2^BCN,80,Y,N,N^FDPTY-1^FS\r\n\x03\x7f");
    QFile porta(link);
    ASSERT_TRUE(porta.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) << porta.errorString().toStdString();
    ASSERT_EQ(porta.write(job), job.size());
    porta.close();
    ASSERT_TRUE(sim.aguardarTrabalhos(1)) << sim.saida().toStdString();
    EXPECT_EQ(sim.trabalhos().at(0), job);
    EXPECT_EQ(SimuladorImpressora::decodificar(sim.imagens(0).value(0)), QStringList{"PTY-1"});
}

TEST(SimuladorImpressora, RenderizarArquivoDesenhaESai) {
    QTemporaryDir dir;
    const QString arquivo = dir.filePath(QStringLiteral("etiqueta.zpl"));
    {
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(etiqueta("^PW1200^LL600^FO120,60^BY6^BCN,300,Y,N,N^FD600DPI^FS"));
    }
    struct {
        QString arquivo;
        int saida;
        const char *linha;
    } casos[] = {
        {arquivo, 0, "trabalho 1: 1 etiqueta, "},
        {dir.filePath(QStringLiteral("nao-existe.zpl")), 1, ""},
    };
    for (const auto &c : casos) {
        const auto r = zelta::teste::executarPrograma(
            QStringLiteral(ZELTA_PRINTER_SIM), {QStringLiteral("--renderizar"), c.arquivo, QStringLiteral("--pasta"),
                                                dir.filePath(QStringLiteral("saida")), QStringLiteral("--dpi"),
                                                QStringLiteral("600")});
        ASSERT_TRUE(r.terminou);
        EXPECT_EQ(r.codigo, c.saida) << c.arquivo.toStdString();
        EXPECT_TRUE(r.saida.contains(c.linha));
    }
    const QString png = dir.filePath(QStringLiteral("saida/job-0001-1.png"));
    EXPECT_EQ(tamanhoPng(png), std::pair(1200, 600));
    EXPECT_EQ(SimuladorImpressora::decodificar(png), QStringList{"600DPI"});
}

} // namespace
