// The run across a database failover: a primary and its streaming standby
// (private clusters), the station on the multi-host string, boxes flowing
// on a PLC line (the PLC simulator) with the real steps. The primary stops
// while a box is in hand and the standby is promoted: the station reaches
// the new primary by itself and every box has its one outcome.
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

// `sql` counts rows of pre-label :p (and, if it says so, message :m, the
// success text).
int contar(const QString &sql, qint64 preEtiqueta) {
    db::Query q;
    q.setSql(sql);
    q.paramByName(QStringLiteral("p")).setInteger(preEtiqueta);
    if (sql.contains(QStringLiteral(":m"))) q.paramByName(QStringLiteral("m")).setText(QString::fromUtf8(kMensagemSucesso));
    q.open();
    return q.field(0).value().toInt32();
}
int linhasNoLog(qint64 p) {
    return contar(QStringLiteral("SELECT count(*)::int FROM zelta_pcp.producao_automatica WHERE id_pre_etiqueta = :p"), p);
}
int sucessosNoLog(qint64 p) {
    return contar(QStringLiteral("SELECT count(*)::int FROM zelta_pcp.producao_automatica WHERE id_pre_etiqueta = :p "
                                 "AND mensagem_erro = :m"),
                  p);
}
int entradasDa(qint64 p) {
    return contar(QStringLiteral("SELECT count(*)::int FROM zelta_pcp.lote_entrada WHERE id_pre_etiqueta = :p"), p);
}

// A PLC string of the demo's first product on the PLC line.
std::string caixaPlc(qint64 preEtiqueta) { return "000040101" + std::to_string(preEtiqueta) + "01%05%21400g"; }

// The real stages, holding the next box that reaches its order step once
// armed, until released.
class Segura : public EtapasEstacao {
public:
    using EtapasEstacao::EtapasEstacao;
    Resultado<OrdemProduto> OrdemEProduto(const QString &codigo, const PreEtiquetaCaixa &preEtiqueta,
                                          const ProcessoCaixa &processo, ContextoCiclo &contexto) override {
        {
            std::unique_lock l(m_);
            if (armada_) {
                armada_ = false;
                dentro_ = true;
                cv_.notify_all();
                cv_.wait(l, [this] { return solta_; });
            }
        }
        return EtapasEstacao::OrdemEProduto(codigo, preEtiqueta, processo, contexto);
    }
    void armar() {
        std::lock_guard l(m_);
        armada_ = true;
    }
    bool segurando() {
        std::lock_guard l(m_);
        return dentro_;
    }
    void soltar() {
        std::lock_guard l(m_);
        solta_ = true;
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool armada_ = false, dentro_ = false, solta_ = false;
};

ContextoExecucao contextoLinha(int idLinha) {
    ContextoExecucao c;
    db::Query q;
    q.setSql(QStringLiteral("SELECT * FROM zelta_pcp.linha_producao WHERE id_linha_producao = :id"));
    q.paramByName(QStringLiteral("id")).setInteger(idLinha);
    q.open();
    c.linha = LerRegistros(q).front();
    db::Query par;
    par.setSql(QString::fromUtf8(sql::Q_Parametros));
    par.paramByName(QStringLiteral("codigo_empresa")).setValue(c.linha.valor(QStringLiteral("CODIGO_EMPRESA")));
    par.open();
    c.parametros = LerRegistros(par).front();
    c.nomeEstacao = QStringLiteral("ESTACAO-DEMO");
    return c;
}

const QString kForaDoAr = QStringLiteral("Banco de dados fora do ar; nova tentativa em ");
const QString kRestabelecido = QStringLiteral("Banco de dados restabelecido");

class TrocaPrimarioEstacao : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setDecimalSeparator(u',');
        sim = new PlcSim({"--data-type", "String"});
        db::Query q;
        q.setSql(QStringLiteral("UPDATE zelta_pcp.parametro_balanca SET plc_tag_server = :s WHERE estacao = 'ESTACAO-DEMO'"));
        q.paramByName(QStringLiteral("s")).setText(QString::fromStdString(sim->endpoint()));
        q.execSql();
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
        ContextoExecucao c = contextoLinha(1);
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
        auto segura = std::make_shared<Segura>(teste::EtiquetaSemImpressao());
        iniciar(segura);
        std::vector<qint64> caixas;
        for (int i = 0; i < 5; ++i) caixas.push_back(r.primeira + 3 * i);
        const QString pastaAntes = g_par->primario().pastaSocket();
        for (size_t i = 0; i < caixas.size(); ++i) {
            sim->skipOutput();
            if (i == 2) segura->armar();
            sim->send(caixaPlc(caixas[i]));
            if (i == 2) {
                ASSERT_TRUE(teste::esperarAte([&] { return segura->segurando(); }, std::chrono::seconds(20)));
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
