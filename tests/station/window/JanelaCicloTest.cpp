// The window driving real runs on the PLC line: a set-up that fails stops
// the window with its warning; a running line shows each box's row.
#include "OpcTestSupport.h"
#include "core/FormatSettings.h"
#include "db/Query.h"
#include "station/montagem/MontagemExecucao.h"
#include "station/core/CodigosErro.h"
#include "station/window/FormProducaoAutomatizada.h"
#include "station/window/ModeloLogProducao.h"
#include "support/BancoTeste.h"
#include "support/Espera.h"
#include "support/Modais.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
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
    EXPECT_EQ(w->edtprogresso->text(), QStringLiteral("Parado"));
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

} // namespace
