// The station window on the demo plant: what an operator sees on the
// demo's workstation, and the picture of it for the docs
// (ZELTA_CAPTURAS=<folder> saves estacao-demo.png there).
#include "station/window/FormProducaoAutomatizada.h"

#include "core/FormatSettings.h"
#include "station/window/ModeloLogProducao.h"
#include "support/BancoTeste.h"
#include "support/Espera.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

using namespace zelta;
using namespace zelta::estacao;

namespace {

// A run that only stays running until told to stop: the window's side of a
// start, without a cycle.
struct ExecucaoSemCiclo : ExecucaoAutomacao {
    bool iniciada = false, terminada = false;
    void LimparVariaveisCiclo() override {}
    void Iniciar() override { iniciada = true; }
    bool Iniciada() const override { return iniciada; }
    void EscreverConfirmacao(const QString &) override {}
    void DesconectarThread() override {}
    void Terminar() override { terminada = true; }
    bool Terminada() const override { return terminada; }
};

void sql(const char *texto) { teste::banco().executeScript(texto); }

TEST(JanelaDemo, LinhaDoClpRodandoComOLogDoDia) {
    setDecimalSeparator(u',');
    setThousandSeparator(u'.');
    qputenv("ClientName", "ESTACAO-DEMO");
    teste::carregarDemo();
    teste::concederLinhasDoOperador();
    // The day's log gets a few boxes: one recorded, one read twice, two errors.
    sql(R"SQL(
INSERT INTO zelta_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto, peso, quantidade,
       tara_total, id_pre_etiqueta, id_linha_producao, id_tabela_pcp, data_producao)
SELECT 900001, '0000001017', sequencial_produto, 20.15, 5, 1.25, id_pre_etiqueta, id_linha_producao,
       id_tabela_pcp, zelta.sysdate()
  FROM zelta_pcp.pre_etiqueta WHERE id_pre_etiqueta = 1000000001;
INSERT INTO zelta_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_pre_etiqueta,
       id_lote_entrada, id_tabela_pcp, string_plc, mensagem_erro) VALUES
  (900001, 1, 1000000001, 900001, NULL, '000040101100000000101%05%21400g', 'Gerado Lote Entrada'),
  (900002, 1, 1000000001, NULL, NULL, '000040101100000000101%05%21400g',
   'ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)'),
  (900003, 1, 1000000002, NULL, NULL, '000040101100000000201%05%02100g', 'ERROR_0008: Peso abaixo do permitido'),
  (900004, 1, NULL, NULL, NULL, '000000000000000000000%00%99030g',
   'ERROR_0001: Não leitura de pré-etiqueta na balança');
)SQL");

    QPointer<TF_ProducaoAutomatizada> w = new TF_ProducaoAutomatizada(
        nullptr, [](const ContextoExecucao &) { return std::make_shared<ExecucaoSemCiclo>(); });
    w->setWindowState(Qt::WindowNoState);
    w->resize(1280, 720);
    w->show();
    ASSERT_TRUE(teste::esperarExposta(w));
    EXPECT_EQ(w->edtestacao->text(), QStringLiteral("ESTACAO-DEMO"));
    ASSERT_TRUE(w->selecionarLinha(1));
    EXPECT_EQ(w->DBLookupComboBox1->currentText(), QStringLiteral("Esteira 1 - Desossa (CLP)"));
    // What the run will read: parameters, this workstation's devices, the
    // line's manual processes.
    EXPECT_EQ(w->parametros().texto(QStringLiteral("HORA_INICIO_DIA")), QStringLiteral("05:00"));
    EXPECT_TRUE(w->parametrosProducao().Parametrizado);
    ASSERT_EQ(w->processos().size(), 1u);
    EXPECT_EQ(w->processos().front().valor(QStringLiteral("ID_PROCESSO")).toInt32(), 2);

    w->btnInicioClick();
    w->btnatualizarClick();
    EXPECT_EQ(w->estado(), TF_ProducaoAutomatizada::Estado::Executando);
    const ModeloLogProducao &log = w->log();
    ASSERT_EQ(log.rowCount(), 4);
    EXPECT_EQ(log.corDaLinha(0), CorLinha::ErroGeral);      // 0001, no pre-label
    EXPECT_EQ(log.corDaLinha(1), CorLinha::ErroGeral);      // 0008
    EXPECT_EQ(log.corDaLinha(2), CorLinha::CaixaUtilizada); // 0005
    EXPECT_EQ(log.corDaLinha(3), CorLinha::Padrao);
    EXPECT_EQ(log.textoCelula(0, ModeloLogProducao::Serial), QString());
    EXPECT_EQ(log.textoCelula(3, ModeloLogProducao::Serial), QStringLiteral("1000000001"));
    EXPECT_EQ(log.textoCelula(3, ModeloLogProducao::PesoLiquido), QStringLiteral("20,150"));

    const QString pasta = qEnvironmentVariable("ZELTA_CAPTURAS");
    if (!pasta.isEmpty()) {
        // Layout and paint requests still queued go first: the picture shows
        // the window as it settled, whatever the machine's speed.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_TRUE(w->grab().save(QDir(pasta).filePath(QStringLiteral("estacao-demo.png"))));
    }
    w->close();
}

} // namespace
