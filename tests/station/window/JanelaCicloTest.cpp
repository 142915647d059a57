// The window driving real runs on the PLC line: a set-up that fails stops
// the window with its warning; a running line shows each box's row; every
// way of closing the window, modal or not, either is refused while running
// or stops the run through the one stop path.
#include "OpcTestSupport.h"
#include "Simuladores.h"
#include "peripherals/PortaSerial.h"
#include "station/leitor/PerifericosEstacao.h"
#include "core/FormatSettings.h"
#include "db/Query.h"
#include "station/montagem/MontagemExecucao.h"
#include "station/core/CodigosErro.h"
#include "station/window/FormProducaoAutomatizada.h"
#include "station/window/ModeloLogProducao.h"
#include "support/BancoTeste.h"
#include "support/Espera.h"
#include "support/Modais.h"
#include "support/SqlTeste.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

using namespace zelta;
using namespace zelta::estacao;

namespace {

void apontarServidor(const std::string &servidor) {
    db::Query q;
    q.setSql(QStringLiteral("UPDATE zelta_pcp.parametro_balanca SET plc_tag_server = :s WHERE estacao = 'ESTACAO-DEMO'"));
    q.paramByName(QStringLiteral("s")).setText(QString::fromStdString(servidor));
    q.execSql();
}

// The window's factory, with the library from the build tree.
FabricaExecucao fabrica() {
    return [](const ContextoExecucao &c) {
        ContextoExecucao comBiblioteca = c;
        comBiblioteca.pastaBibliotecaOpc = QStringLiteral(ZELTA_PASTA_OPC);
        return FabricaThreadLeitura()(comBiblioteca);
    };
}

// The same, keeping each run it makes for the test to look at afterwards.
FabricaExecucao fabricaGuardando(std::vector<std::shared_ptr<TThreadLeitura>> *runs) {
    return [runs](const ContextoExecucao &c) {
        auto e = fabrica()(c);
        runs->push_back(std::dynamic_pointer_cast<TThreadLeitura>(e));
        return e;
    };
}

enum class Fechamento { Esc, CaixaDeFechar, Hospedeiro };

void pedirFechamento(TF_ProducaoAutomatizada *w, Fechamento f) {
    switch (f) {
    case Fechamento::Esc:
        QTest::keyClick(w, Qt::Key_Escape);
        break;
    case Fechamento::CaixaDeFechar: {
        // What the window system delivers for the title bar's close box: a
        // close event on the native window, which reaches the widget as a
        // spontaneous one.
        QCloseEvent e;
        QCoreApplication::sendEvent(w->windowHandle(), &e);
        break;
    }
    case Fechamento::Hospedeiro:
        w->close();
        break;
    }
}

bool simDisse(opctest::PlcSim &sim, const std::string &texto) {
    // The simulator's output is read by a thread of its own: no event here.
    return teste::esperarAte([&] { return !sim.waitFor(texto, std::chrono::milliseconds(20)).empty(); },
                             std::chrono::seconds(10));
}

class JanelaCiclo : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setDecimalSeparator(u',');
        qputenv("ClientName", "ESTACAO-DEMO");
        teste::carregarDemo();
        teste::concederLinhasDoOperador();
    }

    void abrir(int linha = 1) {
        w = new TF_ProducaoAutomatizada(nullptr, fabrica());
        w->setWindowState(Qt::WindowNoState);
        w->show();
        ASSERT_TRUE(teste::esperarExposta(w));
        ASSERT_TRUE(w->selecionarLinha(linha));
    }
    void TearDown() override {
        if (w) w->close();
        delete w.data();
        AguardarFimDasThreads(10'000);
    }
    QPointer<TF_ProducaoAutomatizada> w;
};

TEST_F(JanelaCiclo, ServidorSemNomeParaAJanelaComAviso) {
    apontarServidor("");
    abrir();
    QString titulo, texto;
    QMessageBox::Icon icone = QMessageBox::NoIcon;
    teste::aoAbrirModal([&](QWidget *m) {
        auto *caixa = qobject_cast<QMessageBox *>(m);
        ASSERT_NE(caixa, nullptr);
        titulo = caixa->windowTitle();
        texto = caixa->text();
        icone = caixa->icon();
    });
    w->btnInicioClick();
    EXPECT_EQ(titulo, QStringLiteral(".:: Advertência ::."));
    EXPECT_EQ(texto, MensagemErro(9995));
    EXPECT_EQ(icone, QMessageBox::Warning);
    // The run ends at once and takes the window back to stopped.
    EXPECT_TRUE(teste::esperarEvento([&] { return w->estado() == TF_ProducaoAutomatizada::Estado::Parado; },
                                     std::chrono::seconds(10)));
    // The status line says why, as it does for any run that ends on its own.
    EXPECT_EQ(w->edtprogresso->text(), QStringLiteral("Parado: ") + MensagemErro(9995));
}

TEST_F(JanelaCiclo, LinhaRodandoMostraCadaCaixaNoLog) {
    opctest::PlcSim sim;
    apontarServidor(sim.endpoint());
    abrir();
    w->btnInicioClick();
    ASSERT_EQ(w->estado(), TF_ProducaoAutomatizada::Estado::Executando);
    const int antes = w->log().rowCount();
    // Weight 0 on a pre-label of line 1: a row of this line's log.
    sim.send("000040101100000000301%05%0g");
    // The run asks the window to reload its grid after the box.
    ASSERT_TRUE(teste::esperarEvento([&] { return w->log().rowCount() == antes + 1; }, std::chrono::seconds(15)));
    EXPECT_EQ(w->log().corDaLinha(0), CorLinha::ErroGeral);
    w->btnInicioClick();
    EXPECT_EQ(w->estado(), TF_ProducaoAutomatizada::Estado::Parado);
    // The simulator's output is read by a thread of its own: no event here.
    EXPECT_TRUE(teste::esperarAte(
        [&] { return !sim.waitFor("confirmação = \"0\"", std::chrono::milliseconds(20)).empty(); },
        std::chrono::seconds(10)));
}

TEST_F(JanelaCiclo, LeitorSemPortaSerialNaoInicia) {
    // The reader line's set-up aborts after its message: the start ends
    // silently, no run is made and the station stays stopped.
    teste::banco().executeScript(
        "UPDATE zelta_pcp.parametro_balanca SET terminal_sem_porta_serial = 1 WHERE estacao = 'ESTACAO-DEMO'");
    abrir(2);
    QString titulo, texto;
    teste::aoAbrirModal([&](QWidget *m) {
        auto *caixa = qobject_cast<QMessageBox *>(m);
        ASSERT_NE(caixa, nullptr);
        titulo = caixa->windowTitle();
        texto = caixa->text();
    });
    w->findChild<QAbstractButton *>(QStringLiteral("btnInicio"))->click();
    teste::banco().executeScript(
        "UPDATE zelta_pcp.parametro_balanca SET terminal_sem_porta_serial = 0 WHERE estacao = 'ESTACAO-DEMO'");
    EXPECT_EQ(texto, QStringLiteral("ATENÇÃO! Terminal sem porta serial configurada. Por favor verifique."));
    EXPECT_EQ(titulo, QStringLiteral("Aviso"));
    EXPECT_EQ(w->estado(), TF_ProducaoAutomatizada::Estado::Parado);
}

// Esc and the close box do nothing while the line runs (modal exec() goes
// on, starting included); once stopped they close through the stop path.
// The host's close stops a running line at once. Either way the PLC hears
// "0", the link is released, the run's thread has ended, and a window
// opened again runs the line alone.
TEST_F(JanelaCiclo, FecharPorCadaCaminho) {
    opctest::PlcSim sim;
    apontarServidor(sim.endpoint());
    const struct {
        const char *nome;
        bool modal;
        Fechamento forma;
    } casos[] = {
        {"Esc, não modal", false, Fechamento::Esc},
        {"caixa de fechar, não modal", false, Fechamento::CaixaDeFechar},
        {"hospedeiro, não modal", false, Fechamento::Hospedeiro},
        {"Esc, modal", true, Fechamento::Esc},
        {"caixa de fechar, modal", true, Fechamento::CaixaDeFechar},
        {"hospedeiro, modal", true, Fechamento::Hospedeiro},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        sim.skipOutput();
        std::vector<std::shared_ptr<TThreadLeitura>> runs;
        w = new TF_ProducaoAutomatizada(nullptr, fabricaGuardando(&runs));
        w->setWindowState(Qt::WindowNoState);
        bool fechamentoPedido = false; // the close meant to end the window was asked for

        auto depoisDeIniciar = [&] {
            EXPECT_TRUE(w->isVisible());
            EXPECT_EQ(w->estado(), TF_ProducaoAutomatizada::Estado::Executando);
            EXPECT_TRUE(simDisse(sim, "confirmação = \"1\"")); // the run is ready
            if (c.forma != Fechamento::Hospedeiro) {
                pedirFechamento(w, c.forma);
                ASSERT_FALSE(w.isNull());
                EXPECT_TRUE(w->isVisible());
                EXPECT_EQ(w->estado(), TF_ProducaoAutomatizada::Estado::Executando);
                EXPECT_FALSE(runs.back()->Terminada());
                w->btnInicioClick();
            }
            fechamentoPedido = true;
            pedirFechamento(w, c.forma);
        };
        auto iniciar = [&] {
            if (!w->selecionarLinha(1)) {
                ADD_FAILURE() << "line 1 missing";
                w->close();
                return;
            }
            w->btnInicioClick();
            // The rest runs from the window's own loop: a start that ended a
            // modal exec() would never get there.
            QTimer::singleShot(0, w, depoisDeIniciar);
        };
        if (c.modal) {
            QTimer::singleShot(0, w, iniciar);
            w->exec(); // deletes the window when it ends
        } else {
            w->show();
            ASSERT_TRUE(teste::esperarExposta(w));
            iniciar();
            EXPECT_TRUE(teste::esperarEvento([&] { return w.isNull(); }, std::chrono::seconds(20)));
        }
        EXPECT_TRUE(fechamentoPedido);
        EXPECT_TRUE(w.isNull());
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_TRUE(simDisse(sim, "confirmação = \"0\""));
        EXPECT_TRUE(runs[0]->Finalizada());
        EXPECT_TRUE(runs[0]->link()->Liberado());
        EXPECT_TRUE(AguardarFimDasThreads(0)); // no thread left

        // Opened again: one run on the line, and it takes the boxes.
        abrir();
        w->btnInicioClick();
        ASSERT_EQ(w->estado(), TF_ProducaoAutomatizada::Estado::Executando);
        w->btnatualizarClick(); // the day's rows of the earlier cases
        const int antes = w->log().rowCount();
        sim.send("000040101100000000301%05%0g");
        EXPECT_TRUE(teste::esperarEvento([&] { return w->log().rowCount() == antes + 1; }, std::chrono::seconds(15)))
            << sim.log();
        EXPECT_TRUE(runs[0]->Finalizada());
        w->close();
        EXPECT_TRUE(teste::esperarEvento([&] { return w.isNull(); }));
        EXPECT_TRUE(AguardarFimDasThreads(0));
    }
}

// The reader line: the host's close, modal or not, lets go of the reader's
// and the scale's ports before the run's thread has ended.
TEST_F(JanelaCiclo, FecharLinhaDoLeitorSoltaAsPortas) {
    simuladores::ParPty leitor, balanca;
    teste::executar(QStringLiteral("UPDATE zelta_pcp.parametro_balanca SET porta_leitor = :p WHERE estacao = 'ESTACAO-DEMO'"),
                    {{"p", Variant(leitor.caminhoDispositivo())}});
    teste::executar(QStringLiteral("UPDATE zelta_pcp.parametro_balanca_item SET porta = :p WHERE id_parametro_balanca_item = 1"),
                    {{"p", Variant(balanca.caminhoDispositivo())}});
    for (const bool modal : {false, true}) {
        SCOPED_TRACE(modal ? "modal" : "não modal");
        std::vector<std::shared_ptr<TThreadLeitura>> runs;
        w = new TF_ProducaoAutomatizada(nullptr, fabricaGuardando(&runs));
        w->setWindowState(Qt::WindowNoState);
        auto rodarEFechar = [&] {
            if (!w->selecionarLinha(2)) {
                ADD_FAILURE() << "line 2 missing";
                w->close();
                return;
            }
            w->btnInicioClick();
            EXPECT_EQ(w->estado(), TF_ProducaoAutomatizada::Estado::Executando);
            if (!runs.empty() && PerifericosDe(*runs.back())) {
                const auto &p = *PerifericosDe(*runs.back());
                EXPECT_TRUE(p.ComPortLeitor && p.ComPortLeitor->conectado());
                EXPECT_TRUE(p.ComPortBalanca && p.ComPortBalanca->conectado());
            }
            w->close();
        };
        if (modal) {
            QTimer::singleShot(0, w, rodarEFechar);
            w->exec();
        } else {
            w->show();
            ASSERT_TRUE(teste::esperarExposta(w));
            rodarEFechar();
            EXPECT_TRUE(teste::esperarEvento([&] { return w.isNull(); }));
        }
        EXPECT_TRUE(w.isNull());
        ASSERT_EQ(runs.size(), 1u);
        ASSERT_TRUE(PerifericosDe(*runs[0]));
        EXPECT_TRUE(runs[0]->Finalizada());
        EXPECT_FALSE(PerifericosDe(*runs[0])->ComPortLeitor->conectado());
        EXPECT_FALSE(PerifericosDe(*runs[0])->ComPortBalanca->conectado());
        EXPECT_TRUE(AguardarFimDasThreads(0));
    }
}

} // namespace
