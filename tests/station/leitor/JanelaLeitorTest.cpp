// The window running the demo's reader-and-scale line (line 2) with its
// reader and scale on pseudo-terminals, the real cycle and database: a run
// replaced (stop and start, the 25-minute restart) while it still finishes
// a box never touches the new run's weighing; refused readings show in the
// line's own log grid.
#include "Simuladores.h"
#include "core/FormatSettings.h"
#include "db/Query.h"
#include "station/ciclo/EntradaLeitor.h"
#include "station/ciclo/RelogioQueAvisa.h"
#include "station/montagem/MontagemExecucao.h"
#include "station/core/CodigosErro.h"
#include "station/etapas/EtapasEstacao.h"
#include "station/window/FormProducaoAutomatizada.h"
#include "station/window/ModeloLogProducao.h"
#include "support/BancoTeste.h"
#include "support/Espera.h"
#include "support/EtiquetaSemImpressao.h"
#include "support/SqlTeste.h"
#include "support/TextoGtest.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QWindow>
#include <QTimer>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace zelta;
using namespace zelta::estacao;
using zelta::simuladores::ParPty;

namespace {

void sqlLeitor(const QString &texto) { teste::banco().executeScript(texto.toStdString()); }

QByteArray quadroBalanca(double kg) {
    return "\x02S " + QByteArray::number(qRound64(kg * 1000)).rightJustified(6, '0') + "\x03";
}

QByteArray leituraDe(const char *texto) { return QByteArray("\x02") + texto + "\r\n"; }

// Messages of the log rows written for a pre-label.
QStringList mensagensDa(qint64 preEtiqueta) {
    db::Query q;
    q.setSql(QStringLiteral("SELECT mensagem_erro FROM zelta_pcp.producao_automatica WHERE id_pre_etiqueta = :p "
                            "ORDER BY id_producao_automatica"));
    q.paramByName(QStringLiteral("p")).setInteger(preEtiqueta);
    q.open();
    QStringList r;
    for (; !q.eof(); q.next()) r << q.field(0).asString();
    return r;
}

int linhasComErro2Desde(double id) {
    db::Query q;
    q.setSql(QStringLiteral("SELECT count(*) FROM zelta_pcp.producao_automatica "
                            "WHERE id_producao_automatica > :id AND mensagem_erro LIKE 'ERROR_0002%'"));
    q.paramByName(QStringLiteral("id")).setFloat(id);
    q.open();
    return q.field(0).value().toInt32();
}

double ultimoIdLog() {
    return teste::valor(QStringLiteral("SELECT coalesce(max(id_producao_automatica), 0) FROM "
                                       "zelta_pcp.producao_automatica")).toDouble();
}

// Holds the box until released.
class EtapaPresa {
public:
    void segurar() {
        std::unique_lock l(m_);
        dentro_ = true;
        cv_.notify_all();
        cv_.wait(l, [this] { return solta_; });
    }
    void soltar() {
        std::lock_guard l(m_);
        solta_ = true;
        cv_.notify_all();
    }
    bool entrou() {
        std::lock_guard l(m_);
        return dentro_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool dentro_ = false, solta_ = false;
};

// The station's stages, the box held by `presa` before its order is looked
// up.
class EtapasComPresa : public EtapasEstacao {
public:
    EtapasComPresa(CriadorEtiqueta criar, std::shared_ptr<EtapaPresa> presa)
        : EtapasEstacao(std::move(criar)), presa_(std::move(presa)) {}
    Resultado<OrdemProduto> OrdemEProduto(const QString &codigo, const PreEtiquetaCaixa &preEtiqueta,
                                          const ProcessoCaixa &processo, ContextoCiclo &contexto) override {
        presa_->segurar();
        return EtapasEstacao::OrdemEProduto(codigo, preEtiqueta, processo, contexto);
    }

private:
    std::shared_ptr<EtapaPresa> presa_;
};

class JanelaLeitor : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setDecimalSeparator(u',');
        qputenv("ClientName", "ESTACAO-DEMO");
        static QTemporaryDir pastaUsuario; // closed ports keep their settings in the user's folder
        qputenv("XDG_RUNTIME_DIR", pastaUsuario.path().toLocal8Bit());
        teste::carregarDemo();
        teste::concederLinhasDoOperador();
    }

    void SetUp() override {
        ASSERT_TRUE(pasta.isValid());
        ASSERT_TRUE(leitor.criarLink(pasta.filePath(QStringLiteral("leitor"))));
        ASSERT_TRUE(balanca.criarLink(pasta.filePath(QStringLiteral("balanca"))));
        sqlLeitor(QStringLiteral(
                "UPDATE zelta_pcp.parametro_balanca SET porta_leitor = '%1', posicoes_estab = 1, posicoes_peso = 3, "
                "tamanho_string = 6, numero_decimais = 3, terminal_sem_porta_serial = 0 "
                "WHERE estacao = 'ESTACAO-DEMO';"
                "UPDATE zelta_pcp.parametro_balanca_item SET porta = '%2', padrao = 1, tamanho_buffer = 8 "
                "WHERE id_parametro_balanca_item = 1;"
                "UPDATE zelta_pcp.parametro_balanca_item SET padrao = 0 WHERE id_parametro_balanca_item <> 1;"
                "UPDATE zelta_pcp.linha_producao SET timeout_pesagem = 1500 WHERE id_linha_producao = 2;")
                .arg(pasta.filePath(QStringLiteral("leitor")), pasta.filePath(QStringLiteral("balanca"))));
        // The scale sends all along, as a loaded conveyor's does.
        QObject::connect(&escala, &QTimer::timeout, [this] { balanca.escrever(quadroBalanca(12.345)); });
        escala.start(50);
    }

    void TearDown() override {
        escala.stop();
        if (presa) presa->soltar();
        if (w) w->close();
        delete w.data();
        AguardarFimDasThreads(10'000);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The window's factory: the real run and steps, labels not printed; the
    // first run's box is held by `presa` when given; each run's reader input
    // says when it first waits for a reading.
    FabricaExecucao fabrica() {
        return [this](const ContextoExecucao &c) -> std::shared_ptr<ExecucaoAutomacao> {
            const CriadorEtiqueta semImpressao = teste::EtiquetaSemImpressao();
            std::shared_ptr<EtapasCaixa> etapas = presa && execucoes == 0
                                                      ? std::make_shared<EtapasComPresa>(semImpressao, presa)
                                                      : EtapasComEtiquetas(semImpressao);
            ++execucoes;
            auto t = MontarThreadLeitura(c, std::move(etapas));
            relogio = std::make_shared<teste::RelogioQueAvisa>();
            dynamic_cast<EntradaLeitor &>(t->entrada()).definirRelogio(relogio);
            return t;
        };
    }

    void abrir() {
        w = new TF_ProducaoAutomatizada(nullptr, fabrica());
        w->setWindowState(Qt::WindowNoState);
        w->show();
        ASSERT_TRUE(teste::esperarExposta(w));
        ASSERT_TRUE(w->selecionarLinha(2));
    }

    // The current run waits for its first reading: from now on the reader's
    // text is that run's box.
    bool execucaoAguardaLeitura() {
        auto r = relogio;
        return teste::esperarComEventos([&] { return r->esperarPrimeiraEspera(std::chrono::seconds(10)); });
    }

    QTemporaryDir pasta;
    ParPty leitor, balanca;
    QTimer escala;
    QPointer<TF_ProducaoAutomatizada> w;
    std::shared_ptr<EtapaPresa> presa;
    std::shared_ptr<teste::RelogioQueAvisa> relogio;
    int execucoes = 0;
};

// The run a restart replaced ends while the new run weighs its first box:
// the new box is weighed and recorded all the same.
TEST_F(JanelaLeitor, ReinicioNoMeioDeUmaCaixaNaoEstragaAPesagemDaNova) {
    struct Caso {
        const char *nome;
        const char *velha, *nova; // the two boxes' readings (pre-labels of line 2)
        qint64 preEtiquetaNova;
        std::function<void(TF_ProducaoAutomatizada &)> reiniciar;
    } casos[] = {
        {"parar e iniciar", "000040101200000012101%05%", "000040101200000012201%05%", 2000000122,
         [](TF_ProducaoAutomatizada &j) {
             j.btnInicioClick();
             j.btnInicioClick();
         }},
        {"reinício de 25 minutos", "000040101200000012301%05%", "000040101200000012401%05%", 2000000124,
         [](TF_ProducaoAutomatizada &j) { j.TimerThreadTimer(); }},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        presa = std::make_shared<EtapaPresa>();
        execucoes = 0;
        abrir();
        const double antes = ultimoIdLog();
        w->btnInicioClick();
        ASSERT_EQ(w->estado(), TF_ProducaoAutomatizada::Estado::Executando);
        ASSERT_TRUE(execucaoAguardaLeitura());
        leitor.escrever(leituraDe(c.velha));
        ASSERT_TRUE(teste::esperarAte([&] { return presa->entrou(); }, std::chrono::seconds(15)));

        c.reiniciar(*w);
        ASSERT_EQ(execucoes, 2);
        ASSERT_EQ(w->estado(), TF_ProducaoAutomatizada::Estado::Executando);
        ASSERT_TRUE(execucaoAguardaLeitura());
        leitor.escrever(leituraDe(c.nova));
        // The new run weighs; the old one finishes its box and ends now.
        const auto campos = w->campos();
        ASSERT_TRUE(teste::esperarAte([&] { return campos->pesagemAtiva.load(); }, std::chrono::seconds(10)));
        presa->soltar();

        ASSERT_TRUE(teste::esperarAte([&] { return !mensagensDa(c.preEtiquetaNova).isEmpty(); },
                                      std::chrono::seconds(20)));
        EXPECT_EQ(mensagensDa(c.preEtiquetaNova), QStringList{QStringLiteral("Gerado Lote Entrada")});
        EXPECT_EQ(linhasComErro2Desde(antes), 0);
        EXPECT_EQ(w->estado(), TF_ProducaoAutomatizada::Estado::Executando);
        w->btnInicioClick();
        w->close();
        delete w.data();
        AguardarFimDasThreads(10'000);
        presa.reset();
    }
}

// A reading whose pre-label is all zeros (ERROR_0001) has no pre-label of
// its own: its row is the line's, in that line's grid.
TEST_F(JanelaLeitor, LeituraSemPreEtiquetaNaGradeDaLinha) {
    abrir();
    w->btnInicioClick();
    ASSERT_TRUE(execucaoAguardaLeitura());
    leitor.escrever(leituraDe("000040101000000000001%05%"));
    // The run has the grid reloaded after the box: the row is the newest.
    ASSERT_TRUE(teste::esperarEvento(
        [&] { return w->log().rowCount() > 0 && w->log().textoCelula(0, ModeloLogProducao::Mensagem) == MensagemErro(1); },
        std::chrono::seconds(15)));
    EXPECT_TRUE(w->log().linha(0).valor(QStringLiteral("ID_PRE_ETIQUETA")).isNull());
    EXPECT_EQ(w->log().linha(0).valor(QStringLiteral("ID_LINHA_PRODUCAO")).toInt32(), 2);
    w->btnInicioClick();
}

} // namespace
