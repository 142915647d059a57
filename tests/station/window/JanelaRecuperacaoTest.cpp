// The window on the PLC line when its database goes away: a run that ended
// on the lost database, or a start that met it away, leaves the window
// stopped with the reason in its status line; once the server is back,
// "Iniciar" starts a working run. A private PostgreSQL cluster stopped under
// the window, the real run and steps, the PLC simulator.
#include "OpcTestSupport.h"
#include "core/FormatSettings.h"
#include "db/Query.h"
#include "labels/fio/GeraEtiquetaTesteira.h"
#include "station/ciclo/RegistroLog.h"
#include "station/etapas/EtapasEstacao.h"
#include "station/montagem/MontagemExecucao.h"
#include "station/window/FormProducaoAutomatizada.h"
#include "support/Espera.h"
#include "support/EtiquetaSemImpressao.h"
#include "support/PostgresPrivado.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QWindow>
#include <gtest/gtest.h>

#include <iostream>

using namespace zelta;
using namespace zelta::estacao;

namespace {

teste::PostgresPrivado *g_servidor = nullptr;

int contar(const char *sql, qint64 preEtiqueta) {
    db::Query q;
    q.setSql(QString::fromUtf8(sql));
    q.paramByName(QStringLiteral("p")).setInteger(preEtiqueta);
    q.open();
    return q.field(0).value().toInt32();
}

int sucessos(qint64 preEtiqueta) {
    db::Query q;
    q.setSql(QStringLiteral("SELECT count(*) FROM zelta_pcp.producao_automatica WHERE id_pre_etiqueta = :p "
                            "AND mensagem_erro = :m"));
    q.paramByName(QStringLiteral("p")).setInteger(preEtiqueta);
    q.paramByName(QStringLiteral("m")).setText(QString::fromUtf8(kMensagemSucesso));
    q.open();
    return q.field(0).value().toInt32();
}

// A box of the demo's first product on the PLC line.
std::string caixaPlc(qint64 preEtiqueta) { return "000040101" + std::to_string(preEtiqueta) + "01%05%21400g"; }

// The window's factory, with the library from the build tree and labels
// that are not printed.
FabricaExecucao fabricaSemImpressao() {
    return [](const ContextoExecucao &c) -> std::shared_ptr<ExecucaoAutomacao> {
        ContextoExecucao comBiblioteca = c;
        comBiblioteca.pastaBibliotecaOpc = QStringLiteral(ZELTA_PASTA_OPC);
        return MontarThreadLeitura(comBiblioteca, EtapasComEtiquetas(teste::EtiquetaSemImpressao()));
    };
}

class JanelaRecuperacao : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setDecimalSeparator(u',');
        qputenv("ClientName", "ESTACAO-DEMO");
    }

    void SetUp() override {
        db::Query q;
        q.setSql(QStringLiteral("UPDATE zelta_pcp.parametro_balanca SET plc_tag_server = :s WHERE estacao = 'ESTACAO-DEMO'"));
        q.paramByName(QStringLiteral("s")).setText(QString::fromStdString(sim.endpoint()));
        q.execSql();
        w = new TF_ProducaoAutomatizada(nullptr, fabricaSemImpressao());
        w->setWindowState(Qt::WindowNoState);
        w->show();
        ASSERT_TRUE(teste::esperarExposta(w));
        ASSERT_TRUE(w->selecionarLinha(1));
    }

    void TearDown() override {
        if (HasFailure()) std::cerr << "--- simulador do CLP ---\n" << sim.log();
        if (!g_servidor->noAr()) g_servidor->iniciar();
        if (w) {
            if (w->emExecucao()) w->btnInicioClick();
            w->close();
        }
        delete w.data();
        AguardarFimDasThreads(10'000);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    bool clpDisse(const std::string &texto, int ms = 20000) {
        // The simulator's output is read by a thread of its own: no event here.
        return teste::esperarAte([&] { return !sim.waitFor(texto, std::chrono::milliseconds(20)).empty(); },
                                 std::chrono::milliseconds(ms));
    }
    bool status(const std::function<bool(const QString &)> &condicao) {
        return teste::esperarEvento([&] { return condicao(w->edtprogresso->text()); }, std::chrono::seconds(20));
    }

    opctest::PlcSim sim{{"--data-type", "String"}};
    QPointer<TF_ProducaoAutomatizada> w;
};

TEST_F(JanelaRecuperacao, IniciarDepoisDeUmFimPeloBancoPerdido) {
    const QString parado = QStringLiteral("Parado");
    const QString inicioSemBanco = QStringLiteral("Parado: banco de dados fora do ar (");
    const QString fora = QStringLiteral("Banco de dados fora do ar; nova tentativa em ");
    const struct {
        const char *nome;
        bool comExecucao; // the run waits for the database and is stopped there; or the start meets it away
        qint64 abandonada, nova;
    } casos[] = {
        {"parada durante a espera pelo banco", true, 1000000031, 1000000034},
        {"início com o banco fora", false, 0, 1000000037},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        sim.skipOutput();
        if (c.comExecucao) {
            w->btnInicioClick();
            ASSERT_EQ(w->estado(), TF_ProducaoAutomatizada::Estado::Executando);
            ASSERT_TRUE(clpDisse("confirmação = \"1\""));
            g_servidor->parar();
            sim.send(caixaPlc(c.abandonada));
            ASSERT_TRUE(status([&](const QString &t) { return t.startsWith(fora); }));
            w->btnInicioClick();
        } else {
            g_servidor->parar();
            w->btnInicioClick();
            EXPECT_TRUE(w->edtprogresso->text().startsWith(inicioSemBanco)) << w->edtprogresso->text().toStdString();
        }
        ASSERT_EQ(w->estado(), TF_ProducaoAutomatizada::Estado::Parado);
        EXPECT_TRUE(w->edtprogresso->text().startsWith(parado));
        AguardarFimDasThreads(10'000);

        g_servidor->iniciar();
        w->btnInicioClick();
        ASSERT_EQ(w->estado(), TF_ProducaoAutomatizada::Estado::Executando) << w->edtprogresso->text().toStdString();
        sim.skipOutput();
        sim.send(caixaPlc(c.nova));
        // A box abandoned by the last run is confirmed by the new run's
        // first "ready": this box's own hand-over comes first.
        ASSERT_TRUE(clpDisse(caixaPlc(c.nova)));
        ASSERT_TRUE(clpDisse("estação confirmou"));
        EXPECT_EQ(sucessos(c.nova), 1);
        EXPECT_EQ(contar("SELECT count(*) FROM zelta_pcp.lote_entrada WHERE id_pre_etiqueta = :p", c.nova), 1);
        if (c.abandonada)
            EXPECT_EQ(contar("SELECT count(*) FROM zelta_pcp.lote_entrada WHERE id_pre_etiqueta = :p", c.abandonada), 0);
        w->btnInicioClick();
        ASSERT_EQ(w->estado(), TF_ProducaoAutomatizada::Estado::Parado);
        AguardarFimDasThreads(10'000);
    }
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    teste::PostgresPrivado servidor;
    g_servidor = &servidor;
    servidor.carregarPlantaDemo();
    int rc = 0;
    {
        db::Database banco(QStringLiteral("Data_Base"));
        banco.setParams({QStringLiteral("SERVER NAME=") + servidor.conninfo()});
        rc = RUN_ALL_TESTS();
    }
    g_servidor = nullptr;
    return rc;
}
