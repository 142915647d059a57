// The run across a database failover: a primary and its streaming standby
// (private clusters), the station on the multi-host string, boxes flowing
// on a PLC line (the PLC simulator) with the real steps. The primary stops
// while a box is in hand and the standby is promoted: the station reaches
// the new primary by itself and every box has its one outcome.
#include "ApoioExecucao.h"
#include "OpcTestSupport.h"
#include "core/FormatSettings.h"
#include "db/Query.h"
#include "labels/fio/GeraEtiquetaTesteira.h"
#include "station/ciclo/RegistroLog.h"
#include "station/core/ConsultasJanela.h"
#include "station/etapas/EtapasEstacao.h"
#include "station/montagem/MontagemExecucao.h"
#include "support/Espera.h"
#include "support/EtiquetaSemImpressao.h"
#include "support/PostgresPrivado.h"
#include "support/TextoGtest.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <condition_variable>
#include <iostream>
#include <mutex>

using namespace zelta;
using namespace zelta::estacao;
using opctest::PlcSim;

namespace {

teste::ParPrimarioEspera *g_par = nullptr;

using teste::caixaPlc;
using teste::entradasDa;
using teste::linhasNoLog;
using teste::Retencao;
using teste::sucessosNoLog;

const QString kForaDoAr = QStringLiteral("Banco de dados fora do ar; nova tentativa em ");
const QString kRestabelecido = QStringLiteral("Banco de dados restabelecido");

class TrocaPrimarioEstacao : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setDecimalSeparator(u',');
        sim = new PlcSim({"--data-type", "String"});
        teste::apontarClpDemo(sim->endpoint());
    }
    static void TearDownTestSuite() {
        delete sim;
        sim = nullptr;
    }

    void TearDown() override {
        if (HasFailure()) {
            std::cerr << "--- simulador do CLP ---\n" << sim->log() << "--- barra de status ---\n";
            std::lock_guard l(m);
            for (const QString &t : textos) std::cerr << t.toStdString() << "\n";
        }
        if (execucao && !execucao->Terminada()) {
            execucao->aoFinalizar = nullptr;
            execucao->DesconectarThread();
            execucao->Terminar();
        }
        AguardarFimDasThreads(10'000);
        QCoreApplication::processEvents();
    }

    void iniciar(std::shared_ptr<EtapasCaixa> etapas) {
        ContextoExecucao c = teste::contextoDaLinha(1);
        c.pastaBibliotecaOpc = QStringLiteral(ZELTA_PASTA_OPC);
        c.campos = std::make_shared<CamposCompartilhados>();
        c.progresso = [this](const QString &t) {
            std::lock_guard l(m);
            textos << t;
        };
        execucao = MontarThreadLeitura(c, std::move(etapas));
        execucao->aoFinalizar = [this](ExecucaoAutomacao *) { ++finais; };
        execucao->Iniciar();
    }

    bool clpDisse(const std::string &texto, int ms = 30000) {
        return teste::esperarAte([&] { return !sim->waitFor(texto, std::chrono::milliseconds(20)).empty(); },
                                 std::chrono::milliseconds(ms));
    }
    bool statusTeve(const QString &inicio) {
        std::lock_guard l(m);
        for (const QString &t : textos)
            if (t.startsWith(inicio)) return true;
        return false;
    }
    // Index of the first status text that begins so (-1: none).
    int indiceStatus(const QString &inicio) {
        std::lock_guard l(m);
        for (int i = 0; i < textos.size(); ++i)
            if (textos[i].startsWith(inicio)) return i;
        return -1;
    }

    static PlcSim *sim;
    std::mutex m;
    QStringList textos;
    std::atomic<int> finais{0};
    std::shared_ptr<TThreadLeitura> execucao;
};
PlcSim *TrocaPrimarioEstacao::sim = nullptr;

// Boxes one after another; the primary stops (fast, then immediate: the
// old primary is rebuilt as the standby between them) while the third box
// is held inside its steps, and the standby is promoted only once the
// station said the database is away. The held box is recorded once, after
// the switch, every box has one outcome row and one entry, and the line
// goes on with no operator's hand.
TEST_F(TrocaPrimarioEstacao, BoxesFlowAcrossAPromotedStandby) {
    const struct {
        const char *modo;
        qint64 primeira; // first pre-label of the round (product 1001: every third)
    } rodadas[] = {{"fast", 1000000031}, {"immediate", 1000000061}};
    for (const auto &r : rodadas) {
        SCOPED_TRACE(r.modo);
        {
            std::lock_guard l(m);
            textos.clear();
        }
        auto segura = std::make_shared<Retencao>(teste::EtiquetaSemImpressao());
        iniciar(segura);
        std::vector<qint64> caixas;
        for (int i = 0; i < 5; ++i) caixas.push_back(r.primeira + 3 * i);
        const QString pastaAntes = g_par->primario().pastaSocket();
        for (size_t i = 0; i < caixas.size(); ++i) {
            sim->skipOutput();
            if (i == 2) segura->armar();
            sim->send(caixaPlc(caixas[i]));
            if (i == 2) {
                ASSERT_TRUE(teste::esperarAte([&] { return segura->entrou(); }, std::chrono::seconds(20)));
                g_par->pararPrimario(QString::fromLatin1(r.modo));
                segura->soltar();
                // Only the read-only standby answers: the station waits and
                // says so, and the line gets no "ready" meanwhile.
                ASSERT_TRUE(teste::esperarAte([&] { return statusTeve(kForaDoAr + QStringLiteral("1 s (tentativa 2)")); },
                                              std::chrono::seconds(30)));
                EXPECT_TRUE(sim->waitFor("estação confirmou", std::chrono::milliseconds(0)).empty());
                EXPECT_FALSE(execucao->Terminada());
                g_par->promoverEspera();
            }
            ASSERT_TRUE(clpDisse("estação confirmou")) << "caixa " << caixas[i];
        }
        ASSERT_NE(g_par->primario().pastaSocket(), pastaAntes);
        const int fora = indiceStatus(kForaDoAr), volta = indiceStatus(kRestabelecido);
        EXPECT_GE(fora, 0);
        EXPECT_GT(volta, fora);
        for (qint64 pre : caixas) {
            EXPECT_EQ(linhasNoLog(pre), 1) << pre;
            EXPECT_EQ(sucessosNoLog(pre), 1) << pre;
            EXPECT_EQ(entradasDa(pre), 1) << pre;
        }
        EXPECT_FALSE(execucao->Terminada());
        // The run stops as the window stops it; the pair is made whole for
        // the next round.
        const int antes = finais;
        execucao->EscreverConfirmacao(QStringLiteral("0"));
        execucao->DesconectarThread();
        execucao->Terminar();
        ASSERT_TRUE(teste::esperarAte([&] { return finais > antes; }, std::chrono::seconds(20)));
        execucao.reset();
        g_par->refazerEspera();
    }
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    teste::ParPrimarioEspera par;
    g_par = &par;
    par.primario().carregarPlantaDemo();
    int rc = 0;
    {
        db::Database banco(QStringLiteral("Data_Base"));
        banco.setParams({QStringLiteral("SERVER NAME=") + par.conninfo()});
        rc = RUN_ALL_TESTS();
    }
    g_par = nullptr;
    return rc;
}
