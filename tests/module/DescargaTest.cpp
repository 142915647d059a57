// LibExit with station windows still open on a running PLC line: every run
// is stopped through its window's stop path and every thread of the module
// has ended when it returns, also when a label run is waiting for the
// operator to close a message (nobody will at unload: the module answers).
#include "OpcTestSupport.h"
#include "core/FormatSettings.h"
#include "core/ThreadsContadas.h"
#include "forms/MensagemPadrao.h"
#include "module/Modulo.h"
#include "station/ciclo/ThreadLeitura.h"
#include "station/montagem/MontagemExecucao.h"
#include "station/window/FormProducaoAutomatizada.h"
#include "support/BancoTeste.h"
#include "support/Espera.h"
#include "support/SqlTeste.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QWindow>
#include <chrono>
#include <gtest/gtest.h>
#include <poll.h>

using namespace zelta;
using namespace zelta::estacao;

namespace {

// The window's factory with the library from the build tree; keeps each run.
FabricaExecucao fabricaDescarga(std::vector<std::shared_ptr<TThreadLeitura>> *runs) {
    return [runs](const ContextoExecucao &c) {
        ContextoExecucao comBiblioteca = c;
        comBiblioteca.pastaBibliotecaOpc = QStringLiteral(ZELTA_PASTA_OPC);
        auto e = FabricaThreadLeitura()(comBiblioteca);
        runs->push_back(std::dynamic_pointer_cast<TThreadLeitura>(e));
        return e;
    };
}

// Standard messages shown, and whether one is still on screen.
class MensagensVistas : public QObject {
public:
    MensagensVistas() { qApp->installEventFilter(this); }
    ~MensagensVistas() override { qApp->removeEventFilter(this); }
    QStringList textos;
    static bool algumaAberta() {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TF_MensagemPadrao *>(w) && w->isVisible()) return true;
        return false;
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        if (e->type() == QEvent::Show)
            if (auto *m = qobject_cast<TF_MensagemPadrao *>(o)) textos << m->lblMsg->text();
        return false;
    }
};

// Waits on the connection's socket for a notification on a channel it
// listens to; false at the deadline.
bool esperarNotificacao(PGconn *c, std::chrono::milliseconds limite) {
    const auto prazo = std::chrono::steady_clock::now() + limite;
    for (;;) {
        PQconsumeInput(c);
        if (PGnotify *n = PQnotifies(c)) {
            PQfreemem(n);
            return true;
        }
        const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(prazo - std::chrono::steady_clock::now());
        if (resta.count() <= 0) return false;
        pollfd p{PQsocket(c), POLLIN, 0};
        poll(&p, 1, int(resta.count()));
    }
}

class Descarga : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setDecimalSeparator(u',');
        qputenv("ClientName", "ESTACAO-DEMO");
        teste::carregarDemo();
        teste::concederLinhasDoOperador();
    }

    void SetUp() override {
        sim = std::make_unique<opctest::PlcSim>();
        teste::executar(QStringLiteral("UPDATE zelta_pcp.parametro_balanca SET plc_tag_server = :s "
                                       "WHERE estacao = 'ESTACAO-DEMO'"),
                        {{"s", Variant(QString::fromStdString(sim->endpoint()))}});
    }

    void TearDown() override {
        for (auto &j : janelas) delete j.data();
        AguardarFimDasThreads(10'000);
    }

    // A non-modal station on the PLC line, running and ready for a box.
    TF_ProducaoAutomatizada *abrirRodando() {
        auto *w = new TF_ProducaoAutomatizada(nullptr, fabricaDescarga(&runs));
        janelas << w;
        w->setWindowState(Qt::WindowNoState);
        w->show();
        EXPECT_TRUE(teste::esperarExposta(w));
        EXPECT_TRUE(w->selecionarLinha(1));
        w->btnInicioClick();
        EXPECT_EQ(w->estado(), TF_ProducaoAutomatizada::Estado::Executando);
        return w;
    }

    bool simDisse(const std::string &texto) {
        return teste::esperarAte([&] { return !sim->waitFor(texto, std::chrono::milliseconds(20)).empty(); },
                                 std::chrono::seconds(10));
    }

    // After LibExit: windows gone, each run told the PLC "0", released its
    // link and ended, and no thread of the module is left.
    void conferirDescarregado() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (auto &j : janelas) EXPECT_TRUE(j.isNull());
        for (auto &r : runs) {
            EXPECT_TRUE(r->Finalizada());
            EXPECT_TRUE(r->link()->Liberado());
        }
        EXPECT_TRUE(AguardarFimDasThreads(0));
        EXPECT_FALSE(MensagensVistas::algumaAberta());
    }

    std::unique_ptr<opctest::PlcSim> sim;
    std::vector<std::shared_ptr<TThreadLeitura>> runs;
    QList<QPointer<TF_ProducaoAutomatizada>> janelas;
};

TEST_F(Descarga, ParaTodasAsJanelasAbertas) {
    // Two stations on the same line: LibExit closes both, not only the last.
    abrirRodando();
    abrirRodando();
    ASSERT_TRUE(simDisse("confirmação = \"1\""));
    LibExit();
    conferirDescarregado();
    EXPECT_TRUE(simDisse("confirmação = \"0\""));
}

TEST_F(Descarga, RespondeAMensagemQueOEtiquetadorAguarda) {
    // An error label whose layout is inactive: the label run shows the
    // standard message and waits for it to be closed.
    teste::executarScript(QStringLiteral(
        "INSERT INTO zelta_ven.layout_exp (id_layout_exp, descricao, tipo, id_idioma, ativo, novo_layout, sql) "
        "VALUES (999999, 'Inativo', 'TXT', 14, 0, 0, 'SELECT 1') ON CONFLICT DO NOTHING;"
        "UPDATE zelta_pcp.linha_producao SET id_layout_pre_etq_erro = 999999, imprime_etiqueta_erro = 1 "
        "WHERE id_linha_producao = 1;"));
    teste::executarScript(QStringLiteral(
        "CREATE OR REPLACE FUNCTION zelta_pcp.teste_avisa_log() RETURNS trigger LANGUAGE plpgsql AS "
        "$$ BEGIN PERFORM pg_notify('teste_log', NEW.mensagem_erro); RETURN NEW; END $$;"
        "DROP TRIGGER IF EXISTS teste_avisa_log ON zelta_pcp.producao_automatica;"
        "CREATE TRIGGER teste_avisa_log AFTER INSERT ON zelta_pcp.producao_automatica "
        "FOR EACH ROW EXECUTE FUNCTION zelta_pcp.teste_avisa_log();"));
    PGconn *escuta = teste::novaConexao();
    ASSERT_EQ(PQstatus(escuta), CONNECTION_OK);
    teste::valorEm(escuta, "LISTEN teste_log");

    MensagensVistas mensagens;
    abrirRodando();
    ASSERT_TRUE(simDisse("confirmação = \"1\""));
    sim->send("000040101100000000301%05%0g"); // weight 0: an error row, then its label
    // No event is served from here on, as after the host's own loop ended:
    // the box's error row is committed, and its label run goes on to ask the
    // main thread for the message.
    ASSERT_TRUE(esperarNotificacao(escuta, std::chrono::seconds(15)));
    PQfinish(escuta);

    const auto inicio = std::chrono::steady_clock::now();
    LibExit();
    const auto duracao = std::chrono::steady_clock::now() - inicio;
    // Bounded by the module's own limits, far below the frozen half minute.
    EXPECT_LT(duracao, std::chrono::seconds(10));
    // The label run's messages were shown and answered (the inactive layout,
    // then the failed print).
    ASSERT_FALSE(mensagens.textos.isEmpty());
    EXPECT_EQ(mensagens.textos.front(),
              QStringLiteral("O Layout Informado(999999) encontra-se inativo! Por favor, verifique!"));
    conferirDescarregado();

    teste::executarScript(QStringLiteral("DROP TRIGGER teste_avisa_log ON zelta_pcp.producao_automatica;"
                                         "UPDATE zelta_pcp.linha_producao SET id_layout_pre_etq_erro = 103 "
                                         "WHERE id_linha_producao = 1;"));
}

} // namespace
