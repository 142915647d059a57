// The spooler (a private CUPS started by the test) and the default printer
// ("TSPRN", "PRN") that goes through it.
#include "Mensagens.h"
#include "support/ArquivoTeste.h"
#include "core/Erro.h"
#include "labels/saida/ColetaEnvios.h"
#include "labels/saida/ImpressaoArquivo.h"
#include "labels/saida/SaidaImpressora.h"
#include "support/CupsPrivado.h"
#include "support/TextoGtest.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

using namespace zelta::etiquetas;
using zelta::teste::CupsPrivado;
using zelta::teste::Mensagem;
using zelta::teste::Mensagens;

namespace {

const QString SemImpressora =
    QStringLiteral("Impressora Padrão não localizada !\rCaso não exista impressora Padrão Instale uma ou use impressão "
                   "diretamente para porta da Impressora selecionando por exemplo a porta \"LPT1\"!");

QByteArray TodosOsBytes() {
    QByteArray b;
    for (int i = 0; i < 256; ++i) b.append(char(i));
    return b + "\r\n^XA\n\r\x1a^XZ" + b;
}

// One server for the suite: "etiquetas" (the default) and "balcao".
class Spool : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        cups_ = std::make_unique<CupsPrivado>();
        filasProntas_ = cups_->ativo() && cups_->criarFila(QStringLiteral("etiquetas"), true) &&
                        cups_->criarFila(QStringLiteral("balcao"));
    }
    static void TearDownTestSuite() { cups_.reset(); }
    void SetUp() override {
        if (!cups_->ativo()) GTEST_SKIP() << "CUPS privado indisponível: " << cups_->motivo().toStdString();
        ASSERT_TRUE(filasProntas_) << cups_->motivo().toStdString();
    }
    static std::unique_ptr<CupsPrivado> cups_;
    static bool filasProntas_;
    QTemporaryDir dir_;
};
std::unique_ptr<CupsPrivado> Spool::cups_;
bool Spool::filasProntas_ = false;

} // namespace

TEST_F(Spool, TrabalhoBrutoChegaIgualNaFilaNomeadaOuNaPadrao) {
    const QString arquivo = zelta::teste::gravarArquivo(dir_, "etiqueta.prn", TodosOsBytes());
    for (const QString &fila : {QStringLiteral("balcao"), QString()}) {
        SCOPED_TRACE(fila.toStdString());
        Mensagens m;
        ColetaEnvios coleta;
        EXPECT_EQ(ImprimirArquivoSpool(arquivo, fila, m.mensageiro()), 0);
        EXPECT_TRUE(m.recebidas.isEmpty());
        EXPECT_EQ(cups_->esperarTrabalho(fila.isEmpty() ? QStringLiteral("etiquetas") : fila), TodosOsBytes());
        // The label archive keeps the job's bytes and where it went.
        ASSERT_EQ(coleta.envios.size(), 1u);
        EXPECT_EQ(coleta.envios[0].conteudo, TodosOsBytes());
        EXPECT_EQ(coleta.envios[0].tipo, 'S');
        EXPECT_EQ(coleta.envios[0].porta, fila);
        EXPECT_TRUE(coleta.envios[0].enviada);
    }
}

TEST_F(Spool, ArquivoVazioNaoImprimeNadaENaoFalha) {
    Mensagens m;
    EXPECT_EQ(ImprimirArquivoSpool(zelta::teste::gravarArquivo(dir_, "vazio.prn", ""), QStringLiteral("balcao"), m.mensageiro()), 0);
    EXPECT_TRUE(m.recebidas.isEmpty());
    EXPECT_EQ(cups_->esperarTrabalho(QStringLiteral("balcao"), 300), std::nullopt);
}

TEST_F(Spool, ImpressoraDesconhecida) {
    Mensagens m;
    const int r = ImprimirArquivoSpool(zelta::teste::gravarArquivo(dir_, "e.prn", "^XA^XZ"), QStringLiteral("nao_existe"), m.mensageiro());
    EXPECT_EQ(r, 0x0406); // client-error-not-found
    EXPECT_EQ(m.recebidas, (QList<Mensagem>{{SemImpressora, 9}}));
}

TEST_F(Spool, ArquivoIlegivelNaoDeixaTrabalhoNaFila) {
    Mensagens m;
    const int r =
        ImprimirArquivoSpool(dir_.filePath(QStringLiteral("sumiu.prn")), QStringLiteral("balcao"), m.mensageiro());
    EXPECT_EQ(r, 0x0412); // client-error-document-access-error
    EXPECT_EQ(m.recebidas, (QList<Mensagem>{{QStringLiteral("Problemas ao transferir dados da impressão para fila de "
                                                            "Impressão!\r\rCódigo Técnico do Erro => 1042"),
                                             9}}));
    EXPECT_EQ(cups_->esperarTrabalho(QStringLiteral("balcao"), 300), std::nullopt);
}

TEST_F(Spool, ImpressoraPadraoRecebeTextoEmUtf8) {
    // From memory, "TSPRN": the text as UTF-8 with CR LF, on the label thread.
    const QString zpl = QStringLiteral("^XA^FDCarne moída Ç^FS^XZ");
    QThread *t = QThread::create([&] { EnviarTextoImpressora(zpl, QStringLiteral("TSPRN"), true); });
    t->start();
    t->wait();
    delete t;
    EXPECT_EQ(cups_->esperarTrabalho(QStringLiteral("etiquetas")), zpl.toUtf8() + "\r\n");

    // From a file, "PRN" and "TSPRN": lines joined, the code page's letters as UTF-8 text.
    const QString arquivo = zelta::teste::gravarArquivo(dir_, "e.txt",
                                   "Pe\xe7"
                                   "a\r\nP\xe3o\r\n");
    for (const QString &porta : {QStringLiteral("PRN"), QStringLiteral("TSPRN")}) {
        Mensagens m;
        EXPECT_FALSE(ImprimirArquivoPorta(arquivo, porta, m.mensageiro()));
        EXPECT_TRUE(m.recebidas.isEmpty());
        EXPECT_EQ(cups_->esperarTrabalho(QStringLiteral("etiquetas")), QByteArray("Peça"
                                                                                  "Pão\r\n"));
    }

    // A file in the code pages its ^CI declares (none: Latin-1; 27:
    // Windows-1252; 28: UTF-8) is read in them for the page.
    const QString paginas = zelta::teste::gravarArquivo(dir_, "p.txt",
                                                        "^FDP\xe3o^FS\r\n^CI27^FD\x80 \x96 \x93" "a\x94^FS\r\n"
                                                        "^CI28^FD\xe2\x82\xac^FS\r\n");
    {
        Mensagens m;
        EXPECT_FALSE(ImprimirArquivoPorta(paginas, QStringLiteral("TSPRN"), m.mensageiro()));
        EXPECT_EQ(cups_->esperarTrabalho(QStringLiteral("etiquetas")),
                  QStringLiteral("^FDPão^FS^CI27^FD€ – “a”^FS^CI28^FD€^FS\r\n").toUtf8());
    }

    // Blank text: no job at all.
    const int antes = cups_->quantidadeTrabalhos(QStringLiteral("etiquetas"));
    EnviarTextoImpressora(QStringLiteral(" \r\n"), QStringLiteral("TSPRN"), false);
    EXPECT_EQ(cups_->quantidadeTrabalhos(QStringLiteral("etiquetas")), antes);
}

// Its own server, since it takes the default away.
TEST(SpoolSemPadrao, ImpressoraPadraoAusente) {
    CupsPrivado cups;
    if (!cups.ativo()) GTEST_SKIP() << "CUPS privado indisponível: " << cups.motivo().toStdString();
    ASSERT_TRUE(cups.criarFila(QStringLiteral("balcao")));
    ASSERT_TRUE(cups.semPadrao());
    QTemporaryDir dir;
    const QString arquivo = zelta::teste::gravarArquivo(dir, "e.prn", "^XA^XZ");

    Mensagens m;
    EXPECT_NE(ImprimirArquivoSpool(arquivo, QString(), m.mensageiro()), 0);
    EXPECT_EQ(m.recebidas, (QList<Mensagem>{{SemImpressora, 9}}));

    Mensagens m2;
    EXPECT_TRUE(ImprimirArquivoPorta(arquivo, QStringLiteral("PRN"), m2.mensageiro()));
    EXPECT_EQ(m2.recebidas,
              (QList<Mensagem>{{QStringLiteral("Problemas ao abrir conexão com a porta PRN da impressora !"), 20}}));
    EXPECT_THROW(EnviarTextoImpressora(QStringLiteral("^XA^XZ"), QStringLiteral("TSPRN"), false), zelta::Erro);
}

// A port that names a CUPS queue: the label's bytes as a raw job on that
// queue, from memory (UTF-8) and from a label file (its own bytes). A queue
// the server does not have fails, naming the port.
TEST_F(Spool, PortaComNomeDeFilaRecebeOsBytes) {
    const QString zpl = QStringLiteral("^XA^FDAcém Ç^FS^XZ");
    QThread *t = QThread::create([&] { EnviarTextoImpressora(zpl, QStringLiteral(" balcao "), false); });
    t->start();
    t->wait();
    delete t;
    EXPECT_EQ(cups_->esperarTrabalho(QStringLiteral("balcao")), zpl.toUtf8() + "\r\n");

    Mensagens m;
    const QString arquivo = zelta::teste::gravarArquivo(dir_, "e.txt", "Pe\xe7" "a\r\nP\xe3o\r\n");
    EXPECT_FALSE(ImprimirArquivoPorta(arquivo, QStringLiteral("balcao"), m.mensageiro()));
    EXPECT_TRUE(m.recebidas.isEmpty());
    EXPECT_EQ(cups_->esperarTrabalho(QStringLiteral("balcao")), QByteArray("Pe\xe7" "aP\xe3o\r\n"));

    EXPECT_THROW(
        {
            try {
                EnviarTextoImpressora(zpl, QStringLiteral("nao_existe"), false);
            } catch (const zelta::Erro &e) {
                EXPECT_EQ(e.mensagem(), QStringLiteral("Problemas ao abrir conexão com a porta nao_existe da impressora !"));
                throw;
            }
        },
        zelta::Erro);
}
