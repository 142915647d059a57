// The station's labels on a real printer, whole cycles on the demo plant's
// PLC line with nobody at the screen: the label threads are the station's
// own, the cycle runs on a thread of its own (as the automation thread) and
// this thread serves the label threads' messages, as the window would.
//  - Error labels on: the first box of a run refused with ERROR_0001 and a
//    box of a line that is not active (ERROR_0014) print their error label
//    on the printer simulator, and the line takes the next box.
//  - A printer that stops taking bytes (a pseudo-terminal held by XOFF, a
//    TCP printer that accepts and never reads): the label gives up at the
//    output deadline with a message naming the port, the station records
//    ERROR_9992 and takes the next box while the message is still open, and
//    the printing lock is free.
#include "SuporteLote.h"

#include "core/ThreadsContadas.h"
#include "labels/fio/GeraEtiquetaTesteira.h"
#include "labels/fio/TravaImpressao.h"
#include "station/ciclo/CicloProducao.h"
#include "station/core/CodigosErro.h"
#include "station/core/ConsultasJanela.h"
#include "station/etapas/EtapasEstacao.h"
#include "support/BancoTeste.h"
#include "support/Espera.h"
#include "support/ImpressorasParadas.h"
#include "support/SimuladorImpressora.h"
#include "support/SqlTeste.h"
#include "support/TextoGtest.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <deque>
#include <optional>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace zelta;
using namespace zelta::estacao;

namespace {

using namespace std::chrono_literals;

// A pre-label of the demo's first product (contrafilé, 40101) on `linha`,
// out of the demo's own range; the PLC string of its box.
QString caixaNaLinha(qint64 preEtiqueta, int linha = 1) {
    teste::executar(QStringLiteral("INSERT INTO zelta_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, "
                                   "sequencial_produto, id_tabela_pcp) VALUES (:id, :linha, 1001, 1) "
                                   "ON CONFLICT DO NOTHING"),
                    {{"id", Variant(double(preEtiqueta))}, {"linha", Variant(int32_t(linha))}});
    return QStringLiteral("000040101") + QString::number(preEtiqueta) + QStringLiteral("01%05%21400g");
}

const QString kSemPreEtiqueta = QStringLiteral("000000000000000000000%00%99030g");

double ultimaLinhaLog() {
    return teste::valor(QStringLiteral("SELECT coalesce(max(id_producao_automatica), 0) FROM zelta_pcp.producao_automatica"))
        .toDouble();
}

struct LinhaDoLog {
    qint64 id;
    QString mensagem;
};

std::vector<LinhaDoLog> logDesde(double id) {
    db::Query q = teste::consultaCom(QStringLiteral("SELECT id_producao_automatica, mensagem_erro FROM "
                                                    "zelta_pcp.producao_automatica WHERE id_producao_automatica > :id "
                                                    "ORDER BY id_producao_automatica"),
                                     {{"id", Variant(id)}});
    q.open();
    std::vector<LinhaDoLog> r;
    for (; !q.eof(); q.next()) r.push_back({qint64(q.field(0).value().toDouble()), q.field(1).value().toString()});
    return r;
}

class EtiquetasNaImpressora : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        teste::carregarDemo();
        teste::concederLinhasDoOperador();
        // The session's company, as the host sets it: the error layout's
        // data statement reads it.
        teste::executar(QStringLiteral("CALL zelta.pkg_zelta__set_empresa(1)"));
    }
    void TearDown() override { AguardarFimDasThreads(20'000); }

    // The station's line 1 with its error labels, to `porta`; the cycle
    // over `strings` on a thread of its own, the label threads' messages
    // shown by `mensagem` on this thread. Returns once the cycle has taken
    // every string.
    void rodar(std::deque<QString> strings, const QString &porta,
               std::function<void(const QString &, int, bool)> mensagem) {
        ContextoExecucao execucao;
        execucao.linha = teste::lote::linha("SELECT * FROM zelta_pcp.linha_producao WHERE id_linha_producao = 1");
        execucao.parametros = teste::lote::linha(sql::Q_Parametros, {{"codigo_empresa", Variant(int32_t(1))}});
        execucao.nomeEstacao = QStringLiteral("ESTACAO-DEMO");
        execucao.portaImpressora = porta;
        execucao.mensagemPadrao = std::move(mensagem);
        const int imprimeErro = execucao.linha.valor(QStringLiteral("IMPRIME_ETIQUETA_ERRO")).toInt32();
        ASSERT_EQ(imprimeErro, 1);
        {
            db::Query q = teste::consultaCom(QString::fromUtf8(sql::Q_Processo), {{"ID_LINHA_PRODUCAO", Variant(int32_t(1))}});
            q.open();
            execucao.processos = LerRegistros(q);
        }
        fim_ = false;
        std::thread automacao([&, strings = std::move(strings)]() mutable {
            ContextoCiclo contexto{execucao, true};
            teste::lote::EsteiraDeTextos esteira(std::move(strings));
            // The station's own label threads: messages through the window's hook.
            CicloProducao ciclo(contexto, esteira, EtapasPadrao(), [](const std::function<void()> &f) { f(); },
                                imprimeErro);
            try {
                while (ciclo.Executar()) {
                }
            } catch (const std::exception &e) {
                erroCiclo_ = QString::fromUtf8(e.what());
            }
            prontos_ = esteira.prontos;
            fim_ = true;
            // Wakes this thread's loop, however deep in messages it is.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
        });
        const bool terminou = teste::esperarEvento([this] { return fim_.load(); }, 120s);
        automacao.join();
        ASSERT_TRUE(terminou);
        EXPECT_EQ(erroCiclo_, QString());
    }

    std::atomic<bool> fim_{false};
    int prontos_ = 0;
    QString erroCiclo_;
};

// Error labels on: ERROR_0001 as the run's first box (no line row looked up
// yet) and ERROR_0014 (the box's line is not active: no row) print on the
// error layout of the station's line; the recorded box's label goes to the
// port as configured, trailing blank and all. Nobody answers a message.
TEST_F(EtiquetasNaImpressora, EtiquetasDeErroSemLinhaDaCaixaImprimem) {
    teste::SimuladorImpressora impressora;
    teste::executar(QStringLiteral("UPDATE zelta_pcp.linha_producao SET ativa = 0 WHERE id_linha_producao = 2"));
    struct Reativar {
        ~Reativar() {
            teste::executar(QStringLiteral("UPDATE zelta_pcp.linha_producao SET ativa = 1 WHERE id_linha_producao = 2"));
        }
    } reativar;
    const QString linhaInativa = caixaNaLinha(1000009301, 2);
    const QString valida = caixaNaLinha(1000009302);

    QStringList mensagens;
    const double antes = ultimaLinhaLog();
    rodar({kSemPreEtiqueta, linhaInativa, valida}, impressora.endereco() + u' ',
          [&](const QString &texto, int, bool) { mensagens << texto; });
    EXPECT_EQ(mensagens, QStringList());
    EXPECT_EQ(prontos_, 3);

    const auto log = logDesde(antes);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].mensagem, MensagemErro(1));
    EXPECT_EQ(log[1].mensagem, MensagemErro(14));
    EXPECT_EQ(log[2].mensagem, QStringLiteral("Gerado Lote Entrada"));
    const QString numeroCaixa = teste::valorTexto(
        QStringLiteral("SELECT numero_caixa FROM zelta_pcp.lote_entrada WHERE id_pre_etiqueta = 1000009302"));
    ASSERT_FALSE(numeroCaixa.isEmpty());

    // Each label is read back from its picture: the error labels carry their
    // log row's id, the box label the product and its box number.
    ASSERT_TRUE(impressora.aguardarTrabalhos(3)) << impressora.quantidadeTrabalhos() << "\n"
                                                  << impressora.saida().toStdString();
    const QStringList esperados{QString::number(log[0].id), QString::number(log[1].id),
                                QStringLiteral("000040101") + numeroCaixa};
    for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        const QStringList imagens = impressora.imagens(j);
        ASSERT_EQ(imagens.size(), 1);
        EXPECT_EQ(teste::SimuladorImpressora::decodificar(imagens[0]), QStringList{esperados[j]});
    }
    EXPECT_TRUE(impressora.trabalhos()[0].contains("CAIXA REJEITADA"));
}

// A printer that stops taking bytes, nobody at the screen: the message
// stays open while the station goes on.
TEST_F(EtiquetasNaImpressora, ImpressoraParadaDaErro9992ESegue) {
    constexpr int prazoMs = 500;
    teste::ConfiguracaoSaidaTeste prazo(teste::ComPrazo(prazoMs));
    teste::ImpressoraSerialParada serial;
    ASSERT_TRUE(serial.parar());
    teste::ImpressoraQueNaoLe rede;

    // The TCP printer's label outgrows what its 4 KB window and our send
    // buffer hold only when it is big: a long comment ahead of it.
    const QString maior = QStringLiteral("'^XA^FX' || repeat('x', 65536) || '^FS^XZ' || ");
    struct Caso {
        QString nome, porta;
        bool rotuloGrande;
    } casos[] = {{QStringLiteral("serial em XOFF"), serial.caminho(), false},
                 {QStringLiteral("rede que não lê"), rede.porta(), true}};
    qint64 preEtiqueta = 1000009311;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome.toStdString());
        if (c.rotuloGrande)
            teste::executar(QStringLiteral("UPDATE zelta_ven.layout_exp SET layout_etiqueta = ") + maior +
                            QStringLiteral("layout_etiqueta, layout_etiqueta_300dpi = ") + maior +
                            QStringLiteral("layout_etiqueta_300dpi WHERE id_layout_exp = 101"));
        struct Restaurar {
            bool grande;
            ~Restaurar() {
                if (grande)
                    teste::executar(QStringLiteral(
                        "UPDATE zelta_ven.layout_exp SET layout_etiqueta = substr(layout_etiqueta, 65549), "
                        "layout_etiqueta_300dpi = substr(layout_etiqueta_300dpi, 65549) WHERE id_layout_exp = 101"));
            }
        } restaurar{c.rotuloGrande};

        const QString box = caixaNaLinha(preEtiqueta++);
        QStringList mensagens;
        std::optional<bool> travaLivre;
        int abertas = 0;
        const double antes = ultimaLinhaLog();
        rodar({box, kSemPreEtiqueta}, c.porta, [&](const QString &texto, int, bool) {
            mensagens << texto;
            // The operator is away: the message stays open until the line
            // has gone past both boxes.
            ++abertas;
            teste::esperarEvento([&] { return fim_.load(); }, 120s);
            if (!travaLivre) {
                travaLivre = etiquetas::TravaImpressao().try_lock();
                if (*travaLivre) etiquetas::TravaImpressao().unlock();
            }
        });
        // The cycle ended with the first message still open.
        EXPECT_GE(abertas, 1);
        EXPECT_EQ(travaLivre, std::optional<bool>(true));
        ASSERT_FALSE(mensagens.isEmpty());
        EXPECT_EQ(mensagens[0], QStringLiteral("Problemas ao abrir conexão com a porta ") + c.porta +
                                    QStringLiteral(" da impressora !\rA impressora da porta ") + c.porta +
                                    QStringLiteral(" não recebeu a etiqueta em %1 ms.").arg(prazoMs));

        const auto log = logDesde(antes);
        QStringList textos;
        for (const auto &l : log) textos << l.mensagem;
        EXPECT_EQ(textos, (QStringList{QStringLiteral("Gerado Lote Entrada"), MensagemErro(9992), MensagemErro(9992),
                                       MensagemErro(1)}));
        // The label threads end once their messages are closed.
        EXPECT_TRUE(AguardarFimDasThreads(20'000));
    }
}

} // namespace
