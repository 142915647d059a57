// The reader path of the automation thread: the reading's checks against
// the demo plant's database and the weighing window, fed through the same
// handlers the devices call. The window runs in virtual time, so a test of a
// 600 ms window takes no 600 ms. The devices themselves are exercised over
// pseudo-terminals and loopback TCP in tests/station/leitor.
#include "core/FormatSettings.h"
#include "db/Query.h"
#include "station/ciclo/EntradaLeitor.h"
#include "station/ciclo/RelogioQueAvisa.h"
#include "station/core/CodigosErro.h"
#include "station/leitor/ManipuladoresPerifericos.h"
#include "support/BancoTeste.h"
#include "support/SqlTeste.h"
#include "support/TextoGtest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <stdexcept>
#include <thread>

using namespace zelta;
using namespace zelta::estacao;
using namespace std::chrono_literals;

namespace {


// A reading of the demo's reader line: product 40101, the pre-label, then
// temperature, line type and pieces.
QString leitura(const QString &preEtiqueta) { return QStringLiteral("000040101") + preEtiqueta + QStringLiteral("01%05%"); }

// The scale's frame body: stability character, blank, six digits (grams).
QString quadro(double kg, bool estavel = true) {
    return QString(estavel ? u'S' : u'M') + u' ' + QString::number(qRound64(kg * 1000)).rightJustified(6, u'0');
}

perifericos::TBalanca balancaDoTeste() {
    perifericos::TBalanca b;
    b.PosicaoCaracterEstabilizacao = 1;
    b.CaracterPesoEstavel = QStringLiteral("S");
    b.PosicaoInicioPeso = 3;
    b.TamanhoPeso = 6;
    b.CasasDecimaisPeso = 3;
    b.UtilizaEstabilizacaoBalanca = 1;
    b.TamanhoBuffer = 8;
    b.CaracterInicioString = 2;
    return b;
}

// Virtual time for the reader's thread, which then never blocks: where it
// would, the clock jumps to the next device event due by the deadline and
// runs it there (on the reader's thread, as a device handler would run on
// its own), or else to the deadline itself.
class RelogioVirtual : public EntradaLeitor::Relogio {
public:
    explicit RelogioVirtual(Instante inicio = Instante(1h)) : inicio_(inicio), agora_(inicio) {}

    // Runs `f` once `t` has passed since the start.
    void em(std::chrono::milliseconds t, std::function<void()> f) { eventos_.emplace(inicio_ + t, std::move(f)); }

    Instante agora() override { return agora_; }
    void aguardar(SinalCampos &sinal, uint64_t vista, Instante prazo) override {
        ++esperas;
        if (sinal.versao() != vista) return;
        if (!eventos_.empty() && eventos_.begin()->first <= prazo) {
            auto no = eventos_.extract(eventos_.begin());
            agora_ = std::max(agora_, no.key());
            no.mapped()();
            return;
        }
        // Nothing would ever wake a wait without a deadline.
        if (prazo == Instante::max()) throw std::logic_error("the reader would wait forever");
        agora_ = std::max(agora_, prazo);
    }

    std::chrono::milliseconds decorrido() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(agora_ - inicio_);
    }
    int esperas = 0;

private:
    Instante inicio_, agora_;
    std::multimap<Instante, std::function<void()>> eventos_;
};

class EntradaLeitorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setDecimalSeparator(u',');
        teste::carregarDemo();
        teste::concederLinhasDoOperador();
        // A line that is not active, with one pre-label on it.
        teste::executarScript(QStringLiteral(
            "INSERT INTO zelta_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, ativa, tipo_processo, "
            "codigo_fabrica, utiliza_esteira_automatizada, fornecedor_esteira_automat, timeout_pesagem, "
            "imprime_etiqueta_erro) VALUES (93, 1, 'Esteira parada', 0, 'D', '7', 1, 'Leitor serial', 100, 1);"
            "INSERT INTO zelta_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, sequencial_produto) "
            "VALUES (2999000001, 93, 1001);"));
    }

    void SetUp() override {
        janela(300);
    }

    static void janela(const QString &ms) {
        teste::executarScript(QStringLiteral("UPDATE zelta_pcp.linha_producao SET timeout_pesagem = %1, imprime_etiqueta_erro = 1 "
                           "WHERE id_linha_producao = 2").arg(ms));
    }
    static void janela(int ms) { janela(QString::number(ms)); }

    std::unique_ptr<EntradaLeitor> entrada(const QString &comunicacao = QStringLiteral("S")) {
        EntradaLeitor::Ligacoes l;
        l.campos = campos;
        l.postar = [this](std::function<void()> f) {
            ++postados;
            f();
        };
        l.progresso = [this](const QString &t) {
            if (t == u"Lendo Peso...") ++sincronizados;
        };
        perifericos::TParametrizacaoPeriferico p;
        p.balancaComunicacao = comunicacao;
        auto e = std::make_unique<EntradaLeitor>(std::move(l), p, balancaDoTeste());
        e->definirRelogio(relogio);
        return e;
    }

    // The serial scale hands a frame to its handler at `t` into the window.
    void quadroEm(std::chrono::milliseconds t, const QString &q) {
        relogio->em(t, [this, q] {
            DataPacketBalancaPacket(*campos, QStringLiteral("  ") + q + QStringLiteral("\r"));
        });
    }

    std::shared_ptr<RelogioVirtual> relogio = std::make_shared<RelogioVirtual>();
    std::shared_ptr<CamposCompartilhados> campos = std::make_shared<CamposCompartilhados>();
    EstadoCaixa estado;
    std::atomic<int> postados{0}, sincronizados{0};
};

TEST_F(EntradaLeitorTest, LeiturasRecusadasSemPesagem) {
    struct Caso {
        QString leitura;
        QString erro;
        QString retorno; // empty: the reading itself
    };
    const QString zeros = QString(29, u'0') + u'g';
    const QString curta = leitura(QStringLiteral("2000000001")).left(24);
    const QString longa = leitura(QStringLiteral("2000000001")) + u'9';
    const std::vector<Caso> casos = {
        {curta, MensagemErro(19) + QStringLiteral(": ") + curta, zeros},
        {longa, MensagemErro(19) + QStringLiteral(": ") + longa, zeros},
        {leitura(QStringLiteral("0000000000")), MensagemErro(1), {}},
        {leitura(QStringLiteral("ABCDEFGHIJ")), MensagemErro(1), {}},
        {leitura(QStringLiteral("2999999999")), MensagemErro(4), {}},
        {leitura(QStringLiteral("2999000001")), MensagemErro(14), {}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.leitura.toStdString());
        estado.Limpar();
        auto e = entrada();
        DataPacketLeitorPacket(*campos, QStringLiteral("\x02") + c.leitura + QStringLiteral("\r\n"));
        EXPECT_EQ(e->LerDadosEsteira(estado), c.retorno.isEmpty() ? c.leitura : c.retorno);
        EXPECT_EQ(estado.vERRO, c.erro);
        EXPECT_EQ(sincronizados.load(), 0) << "no weighing";
        EXPECT_FALSE(campos->pesagemAtiva);
        if (c.erro == MensagemErro(4)) {
            EXPECT_EQ(estado.vLinhaProducao, 0);
        }
    }
}

TEST_F(EntradaLeitorTest, UltimoPesoAntesDoPrazo) {
    // The weight settles while the window is open: the last frame before the
    // deadline counts, stable or not, the window is not cut short, and a
    // frame after it is not taken.
    janela(600);
    auto e = entrada();
    DataPacketLeitorPacket(*campos, leitura(QStringLiteral("2000000002")));
    quadroEm(60ms, quadro(3.1, false));
    quadroEm(120ms, quadro(12.2, false));
    quadroEm(180ms, quadro(12.345));
    quadroEm(240ms, quadro(12.345));
    quadroEm(601ms, quadro(99.0));
    const QString plc = e->LerDadosEsteira(estado);
    EXPECT_EQ(plc, leitura(QStringLiteral("2000000002")) + QStringLiteral("12345g"));
    EXPECT_TRUE(estado.vERRO.isEmpty()) << estado.vERRO.toStdString();
    EXPECT_EQ(estado.vLinhaProducao, 2);
    EXPECT_EQ(estado.vImprimiEtiquetaErroLinha, 1);
    EXPECT_EQ(relogio->decorrido(), 600ms);
    EXPECT_EQ(sincronizados.load(), 1);
    EXPECT_FALSE(campos->pesagemAtiva);
    EXPECT_DOUBLE_EQ(e->Peso_Gravar(), 12.345);
}

TEST_F(EntradaLeitorTest, SemPesoNaJanela) {
    janela(250);
    auto e = entrada();
    DataPacketLeitorPacket(*campos, leitura(QStringLiteral("2000000003")));
    EXPECT_EQ(e->LerDadosEsteira(estado), leitura(QStringLiteral("2000000003")));
    EXPECT_EQ(relogio->decorrido(), 250ms);
    EXPECT_EQ(estado.vERRO, MensagemErro(2));
}

TEST_F(EntradaLeitorTest, JanelaNulaFazUmaTentativa) {
    janela(QStringLiteral("NULL"));
    {
        // A frame already there is the one attempt.
        auto e = entrada();
        DataPacketBalancaPacket(*campos, quadro(7.5));
        DataPacketLeitorPacket(*campos, leitura(QStringLiteral("2000000004")));
        EXPECT_EQ(e->LerDadosEsteira(estado), leitura(QStringLiteral("2000000004")) + QStringLiteral("7500g"));
        EXPECT_TRUE(estado.vERRO.isEmpty());
    }
    {
        // No frame: the attempt fails at once, without a wait.
        campos->vRetornoComPortBalanca.definir({});
        estado.Limpar();
        auto e = entrada();
        DataPacketLeitorPacket(*campos, leitura(QStringLiteral("2000000004")));
        quadroEm(1ms, quadro(8.0));
        e->LerDadosEsteira(estado);
        EXPECT_EQ(estado.vERRO, MensagemErro(2));
        EXPECT_EQ(relogio->esperas, 0);
        EXPECT_EQ(relogio->decorrido(), 0ms);
    }
}

TEST_F(EntradaLeitorTest, PesagemPertoDaMeiaNoiteTerminaNoPrazo) {
    // The window's clock says a tenth of a second before midnight: the
    // weighing still lasts its window, not a day and not nothing.
    janela(400);
    relogio = std::make_shared<RelogioVirtual>(std::chrono::steady_clock::time_point(24h - 100ms));
    auto e = entrada();
    DataPacketLeitorPacket(*campos, leitura(QStringLiteral("2000000005")));
    quadroEm(200ms, quadro(4.2));
    EXPECT_EQ(e->LerDadosEsteira(estado), leitura(QStringLiteral("2000000005")) + QStringLiteral("4200g"));
    EXPECT_EQ(relogio->decorrido(), 400ms);
}

TEST_F(EntradaLeitorTest, BalancaDeRedeBlocosTomadosUmaVez) {
    // Several frames in one block, then a frame split across two blocks:
    // every frame counts once, in order, and the split one is whole.
    janela(500);
    auto e = entrada(QStringLiteral("I"));
    DataPacketLeitorPacket(*campos, leitura(QStringLiteral("2000000006")));
    const QString stx = QStringLiteral("\x02"), etx = QStringLiteral("\x03");
    const QString bloco = stx + quadro(1.0, false) + etx + stx + quadro(2.0, false) + etx + stx + quadro(9.87) + etx;
    const QString ultimo = stx + quadro(9.876) + etx;
    relogio->em(50ms, [&] { ssClientBalancaRead(*campos, bloco); });
    relogio->em(100ms, [&] { ssClientBalancaRead(*campos, ultimo.left(4)); });
    relogio->em(150ms, [&] { ssClientBalancaRead(*campos, ultimo.mid(4)); });
    EXPECT_EQ(e->LerDadosEsteira(estado), leitura(QStringLiteral("2000000006")) + QStringLiteral("9876g"));
    EXPECT_EQ(relogio->decorrido(), 500ms);
    EXPECT_TRUE(campos->vRetornossClientBalanca.ler().isEmpty());
}

TEST_F(EntradaLeitorTest, PararDuranteAEsperaDoLeitor) {
    // On the steady clock and a thread of its own: Parar from another thread
    // wakes the reader's wait.
    auto e = entrada();
    auto avisa = std::make_shared<teste::RelogioQueAvisa>();
    e->definirRelogio(avisa);
    QString retorno = QStringLiteral("x");
    std::thread t([&] { retorno = e->LerDadosEsteira(estado); });
    EXPECT_TRUE(avisa->esperarPrimeiraEspera(30s));
    e->Parar();
    t.join();
    EXPECT_TRUE(retorno.isEmpty());
    EXPECT_TRUE(estado.vERRO.isEmpty());
}

TEST_F(EntradaLeitorTest, LeituraGenericaSoDuranteAPesagem) {
    auto e = entrada();
    campos->pesagemAtiva = true;
    EXPECT_EQ(e->LeituraGenerica(quadro(5.25)), QStringLiteral("5,25"));
    campos->pesagemAtiva = false;
    EXPECT_TRUE(e->LeituraGenerica(quadro(6.0)).isEmpty());
    EXPECT_DOUBLE_EQ(e->Peso_Gravar(), 5.25) << "untouched while not weighing";
}

} // namespace
