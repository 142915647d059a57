// The run on a PLC line while its database goes away: a private PostgreSQL
// cluster stopped or restarted ("pg_ctl ... -m fast", as a plant's IT would)
// under the real run, the real steps and the real PLC simulator.
#include "OpcTestSupport.h"
#include "core/FormatSettings.h"
#include "db/Query.h"
#include "labels/fio/GeraEtiquetaTesteira.h"
#include "station/ciclo/RegistroLog.h"
#include "station/core/ConsultasJanela.h"
#include "station/etapas/EtapasEstacao.h"
#include "station/montagem/MontagemExecucao.h"
#include "support/Espera.h"
#include "support/PostgresPrivado.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <condition_variable>
#include <iostream>
#include <mutex>

using namespace zelta;
using namespace zelta::estacao;
using opctest::PlcSim;

namespace {

teste::PostgresPrivado *g_pg = nullptr;

teste::PostgresPrivado &pg() {
    if (!g_pg->noAr()) g_pg->iniciar(); // a failed test left it down
    return *g_pg;
}

double numeroDe(const QString &sql, qint64 preEtiqueta) {
    db::Query q;
    q.setSql(sql);
    q.paramByName(QStringLiteral("p")).setInteger(preEtiqueta);
    q.open();
    return q.field(0).value().toDouble();
}

int linhasDoLog(qint64 preEtiqueta) {
    return int(numeroDe(QStringLiteral("SELECT count(*) FROM zelta_pcp.producao_automatica WHERE id_pre_etiqueta = :p"),
                        preEtiqueta));
}
int sucessosDoLog(qint64 preEtiqueta) {
    db::Query q;
    q.setSql(QStringLiteral("SELECT count(*) FROM zelta_pcp.producao_automatica WHERE id_pre_etiqueta = :p "
                            "AND mensagem_erro = :m"));
    q.paramByName(QStringLiteral("p")).setInteger(preEtiqueta);
    q.paramByName(QStringLiteral("m")).setText(QString::fromUtf8(kMensagemSucesso));
    q.open();
    return q.field(0).value().toInt32();
}
int entradas(qint64 preEtiqueta) {
    return int(numeroDe(QStringLiteral("SELECT count(*) FROM zelta_pcp.lote_entrada WHERE id_pre_etiqueta = :p"),
                        preEtiqueta));
}

// The PLC string of a box of the demo's first product on the PLC line.
std::string caixa(qint64 preEtiqueta) { return "000040101" + std::to_string(preEtiqueta) + "01%05%21400g"; }

// The station's stages, holding the first box that reaches its order step
// until released; boxes run again pass.
class Retencao : public EtapasEstacao {
public:
    using EtapasEstacao::EtapasEstacao;
    Resultado<OrdemProduto> OrdemEProduto(const QString &codigo, const PreEtiquetaCaixa &preEtiqueta,
                                          const ProcessoCaixa &processo, ContextoCiclo &contexto) override {
        {
            std::unique_lock l(m_);
            if (!usada_) {
                usada_ = dentro_ = true;
                cv_.notify_all();
                cv_.wait(l, [this] { return liberar_; });
            }
        }
        return EtapasEstacao::OrdemEProduto(codigo, preEtiqueta, processo, contexto);
    }
    void soltar() {
        std::lock_guard l(m_);
        liberar_ = true;
        cv_.notify_all();
    }
    bool entrou() {
        std::lock_guard l(m_);
        return dentro_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool usada_ = false, dentro_ = false, liberar_ = false;
};

// Labels as the station makes them, but printed nowhere.
CriadorEtiqueta semImpressao() {
    return [](const etiquetas::TEtiqueta &etq) {
        etiquetas::TGeraEtiquetaTesteira::Ligacoes l;
        l.pausaConfirmacao = std::chrono::milliseconds(0);
        l.imprimir = [](etiquetas::TGeraEtiquetaTesteira &t, bool) { return t.etiquetaImpressa = true; };
        return etiquetas::TGeraEtiquetaTesteira::CriarEtq(etq, false, l);
    };
}

class RecuperacaoBanco : public ::testing::Test {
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

    std::shared_ptr<TThreadLeitura> novaExecucao(std::shared_ptr<Retencao> retencao = {}) {
        ContextoExecucao c;
        db::Query q;
        q.setSql(QStringLiteral("SELECT * FROM zelta_pcp.linha_producao WHERE id_linha_producao = 1"));
        q.open();
        c.linha = LerRegistros(q).front();
        // The company's parameters, as the window hands them over.
        db::Query par;
        par.setSql(QString::fromUtf8(sql::Q_Parametros));
        par.paramByName(QStringLiteral("codigo_empresa")).setValue(c.linha.valor(QStringLiteral("CODIGO_EMPRESA")));
        par.open();
        c.parametros = LerRegistros(par).front();
        c.nomeEstacao = QStringLiteral("ESTACAO-DEMO");
        c.pastaBibliotecaOpc = QStringLiteral(ZELTA_PASTA_OPC);
        c.campos = std::make_shared<CamposCompartilhados>();
        // Called on the run's thread (the window posts it on).
        c.progresso = [this](const QString &t) {
            std::lock_guard l(m);
            textos << t;
        };
        std::shared_ptr<EtapasCaixa> etapas = retencao;
        if (!etapas) etapas = EtapasComEtiquetas(semImpressao());
        auto t = MontarThreadLeitura(c, std::move(etapas));
        t->aoFinalizar = [this](ExecucaoAutomacao *) { ++finais; };
        execucoes.push_back(t);
        return t;
    }

    void TearDown() override {
        if (HasFailure()) {
            std::cerr << "--- simulador do CLP ---\n" << sim->log() << "--- barra de status ---\n";
            std::lock_guard l(m);
            for (const QString &t : textos) std::cerr << t.toStdString() << "\n";
        }
        pg();
        if (HasFailure()) {
            std::cerr << "--- log ---\n";
            db::Query q;
            q.setSql(QStringLiteral("SELECT id_pre_etiqueta, mensagem_erro FROM zelta_pcp.producao_automatica ORDER BY 1"));
            q.open();
            for (; !q.eof(); q.next())
                std::cerr << q.field(0).asString().toStdString() << " " << q.field(1).asString().toStdString() << "\n";
        }
        for (auto &t : execucoes) {
            t->aoFinalizar = nullptr;
            if (!t->Terminada()) {
                t->DesconectarThread();
                t->Terminar();
            }
        }
        execucoes.clear();
        AguardarFimDasThreads(10'000);
        QCoreApplication::processEvents();
    }

    bool esperar(const std::function<bool()> &condicao, int ms = 20000) {
        return teste::esperarAte(condicao, std::chrono::milliseconds(ms));
    }
    bool clpDisse(const std::string &texto, int ms = 20000) {
        return esperar([&] { return !sim->waitFor(texto, std::chrono::milliseconds(20)).empty(); }, ms);
    }
    bool statusTeve(const QString &inicio) {
        std::lock_guard l(m);
        for (const QString &t : textos)
            if (t.startsWith(inicio)) return true;
        return false;
    }
    void parar(const std::shared_ptr<TThreadLeitura> &t) {
        const int antes = finais;
        t->EscreverConfirmacao(QStringLiteral("0"));
        t->DesconectarThread();
        t->Terminar();
        ASSERT_TRUE(esperar([&] { return finais > antes; }));
    }

    static PlcSim *sim;
    std::mutex m;
    QStringList textos;
    int finais = 0;
    std::vector<std::shared_ptr<TThreadLeitura>> execucoes;
};
PlcSim *RecuperacaoBanco::sim = nullptr;

const QString kFora = QStringLiteral("Banco de dados fora do ar; nova tentativa em ");
const QString kDeVolta = QStringLiteral("Banco de dados restabelecido");

TEST_F(RecuperacaoBanco, CaixaDuranteAQuedaGravadaUmaVezQuandoOBancoVolta) {
    auto retencao = std::make_shared<Retencao>(semImpressao());
    auto t = novaExecucao(retencao);
    t->Iniciar();
    sim->skipOutput();
    const qint64 pre = 1000000001;
    sim->send(caixa(pre));
    ASSERT_TRUE(esperar([&] { return retencao->entrou(); }));
    ASSERT_TRUE(clpDisse("estação ocupada"));
    // The server goes down while the box is in hand: the run waits for it,
    // says so, and the line gets no "ready" meanwhile.
    g_pg->parar();
    retencao->soltar();
    ASSERT_TRUE(esperar([&] { return statusTeve(kFora + QStringLiteral("0,5 s (tentativa 1)")); }));
    ASSERT_TRUE(esperar([&] { return statusTeve(kFora + QStringLiteral("1 s (tentativa 2)")); }));
    EXPECT_TRUE(sim->waitFor("estação confirmou", std::chrono::milliseconds(0)).empty());
    EXPECT_FALSE(t->Terminada());
    g_pg->iniciar();
    ASSERT_TRUE(clpDisse("estação confirmou"));
    EXPECT_TRUE(statusTeve(kDeVolta));
    EXPECT_EQ(linhasDoLog(pre), 1);
    EXPECT_EQ(sucessosDoLog(pre), 1);
    EXPECT_EQ(entradas(pre), 1);
    EXPECT_FALSE(t->Terminada());
    parar(t);
}

TEST_F(RecuperacaoBanco, ReinicioRapidoComCaixasPassando) {
    auto t = novaExecucao();
    t->Iniciar();
    // Boxes of the first product, one after another; the server restarts
    // while the third is in hand. Each box handed back has its one row and
    // its one entry, and the line goes on by itself.
    const std::vector<qint64> caixas{1000000004, 1000000007, 1000000010, 1000000013, 1000000016};
    for (size_t i = 0; i < caixas.size(); ++i) {
        sim->skipOutput();
        sim->send(caixa(caixas[i]));
        if (i == 2) {
            ASSERT_TRUE(clpDisse("estação ocupada"));
            g_pg->reiniciar();
        }
        ASSERT_TRUE(clpDisse("estação confirmou")) << "caixa " << caixas[i];
    }
    for (qint64 pre : caixas) {
        EXPECT_EQ(linhasDoLog(pre), 1) << pre;
        EXPECT_EQ(sucessosDoLog(pre), 1) << pre;
        EXPECT_EQ(entradas(pre), 1) << pre;
    }
    EXPECT_FALSE(t->Terminada());
    parar(t);
}

TEST_F(RecuperacaoBanco, ParadaDuranteAEsperaEncerraENovaExecucaoFunciona) {
    auto retencao = std::make_shared<Retencao>(semImpressao());
    auto t = novaExecucao(retencao);
    t->Iniciar();
    sim->skipOutput();
    const qint64 pre = 1000000019;
    sim->send(caixa(pre));
    ASSERT_TRUE(esperar([&] { return retencao->entrou(); }));
    g_pg->parar();
    retencao->soltar();
    ASSERT_TRUE(esperar([&] { return statusTeve(kFora); }));
    // A stop ends the wait at once: the run does not sit out its back-off.
    parar(t);
    g_pg->iniciar();
    // The box was never handed back: it has nothing in the database.
    EXPECT_EQ(linhasDoLog(pre), 0);
    EXPECT_EQ(entradas(pre), 0);
    // A new start works on the database that came back.
    auto nova = novaExecucao();
    nova->Iniciar();
    sim->skipOutput();
    const qint64 outra = 1000000022;
    sim->send(caixa(outra));
    // The new run's first "ready" confirms the abandoned box to the PLC: wait
    // for this box's own hand-over and then its confirmation.
    ASSERT_TRUE(clpDisse(caixa(outra)));
    ASSERT_TRUE(clpDisse("estação confirmou"));
    EXPECT_EQ(sucessosDoLog(outra), 1);
    EXPECT_EQ(entradas(outra), 1);
    parar(nova);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    teste::PostgresPrivado servidor;
    g_pg = &servidor;
    // The demo plant, and the test's login given the operator's lines.
    const QDir pasta(QStringLiteral(ZELTA_SQL_DIR "/demo"));
    for (const QString &nome : pasta.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
        QFile arquivo(pasta.filePath(nome));
        if (!arquivo.open(QIODevice::ReadOnly)) return 2;
        servidor.executarAdmin(QString::fromUtf8(arquivo.readAll()));
    }
    servidor.executarAdmin(QStringLiteral(R"SQL(
INSERT INTO zelta.usuario_empresa (usuario, codigo_empresa)
SELECT upper(session_user), codigo_empresa FROM zelta.usuario_empresa WHERE usuario = 'OPERADOR'
ON CONFLICT DO NOTHING;
INSERT INTO zelta_pcp.usuario_linha_producao (usuario, id_linha_producao)
SELECT upper(session_user), id_linha_producao FROM zelta_pcp.usuario_linha_producao WHERE usuario = 'OPERADOR'
ON CONFLICT DO NOTHING;
)SQL"));
    int rc = 0;
    {
        db::Database banco(QStringLiteral("Data_Base"));
        banco.setParams({QStringLiteral("SERVER NAME=") + servidor.conninfo()});
        rc = RUN_ALL_TESTS();
    }
    g_pg = nullptr;
    return rc;
}
