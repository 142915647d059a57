// Order and product of a box on lines of a company of its own (7101): the
// company's default order, the priority search, the production day, the
// item's details and the closing of an item.
#include "core/FormatSettings.h"
#include "db/Query.h"
#include "station/ciclo/DadosLinha.h"
#include "station/core/CodigosErro.h"
#include "rotinas/RotinasBanco.h"
#include "station/core/ConsultasJanela.h"
#include "station/core/ConsultasPeso.h"
#include "station/etapas/EtapaOrdemProduto.h"
#include "station/etapas/EtapaPesos.h"
#include "support/BancoTeste.h"
#include "support/SqlTeste.h"
#include "support/TextoGtest.h"

#include <gtest/gtest.h>

using namespace zelta;
using namespace zelta::estacao;

namespace {

Registro linhaDe(const char *sql, const char *nome, double valor) {
    db::Query q;
    q.setSql(QString::fromUtf8(sql));
    q.paramByName(QString::fromLatin1(nome)).setFloat(valor);
    q.open();
    const auto linhas = LerRegistros(q);
    return linhas.empty() ? Registro{} : linhas.front();
}

Registro linhaProducao(int id) {
    return linhaDe("SELECT * FROM zelta_pcp.linha_producao WHERE id_linha_producao = :id", "id", id);
}

using teste::executar;

QString situacaoItem(double item) {
    return linhaDe("SELECT situacao FROM zelta_pcp.item_tabela_pcp WHERE id_item_tabela_pcp = :i", "i", item)
        .texto(QStringLiteral("SITUACAO"));
}

DateTime momento(const char *iso) { return *DateTime::fromIso(iso); }

QString diaTexto(const Variant &v) {
    return v.isNull() ? QStringLiteral("-") : v.toDateTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

// What the step left in the box, in one line.
QString resumo(const Resultado<OrdemProduto> &r) {
    if (!r.ok()) return QStringLiteral("ERROR_%1").arg(r.erro.codigo, 4, 10, QChar(u'0'));
    const OrdemProduto &e = r.valor;
    const Registro &o = e.ordemProducao;
    return QStringLiteral("%1/%2 dia=%3 imp=%4 abate=%5 val=%6 peso=%7-%8 pc=%9-%10 lote=%11:%12 ctrl=%13 alm=%14 "
                          "proc=%15 idioma=%16")
        .arg(e.numero_op, o.texto(QStringLiteral("ID_ITEM_TABELA_PCP")), diaTexto(e.data_producao), diaTexto(e.data_impressa),
             e.data_abate.isNull() ? QStringLiteral("-")
                                   : e.data_abate.toDateTime().toQDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm")),
             diaTexto(e.data_Validade), QString::number(e.peso_minimo), QString::number(e.peso_maximo),
             QString::number(e.peca_minima))
        .arg(QString::number(e.peca_maxima), e.parametro_lote.isNull() ? QStringLiteral("-") : e.parametro_lote.toString(),
             e.numero_lote, QString::number(int(e.utilizaControlePC)), QString::number(e.codigo_almoxarifado),
             QString::number(e.vIdProcesso), QString::number(e.idioma_padrao));
}

class EtapaOrdemProdutoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setDecimalSeparator(u',');
        teste::carregarDemo();
        teste::banco().executeScript(R"SQL(
INSERT INTO zelta_fis.empresa (codigo_empresa, razao_social) VALUES (7101, 'Ordens de teste')
ON CONFLICT DO NOTHING;
INSERT INTO zelta_pcp.parametro_numero_etiqueta (codigo_empresa) VALUES (7101) ON CONFLICT DO NOTHING;
INSERT INTO zelta_pcp.parametros (codigo_empresa, producao, hora_inicio_dia) VALUES (7101, 101, '05:00')
ON CONFLICT DO NOTHING;
INSERT INTO zelta_ven.produto (sequencial_produto, codigo_produto, descricao, codigo_linha, codigo_material,
                               id_embalagem, peso_liquido, peso_bruto, dias_validade)
VALUES (7101, 7101, 'Produto de 10 kg sem limites', 1, 501, 1, 9.000, 10.000, 15) ON CONFLICT DO NOTHING;
INSERT INTO zelta_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, ativa, tipo_processo,
                                      codigo_fabrica, utiliza_esteira_automatizada, fornecedor_esteira_automat,
                                      permite_selecionar_op) VALUES
  (7101, 7101, 'Ordens', 1, 'D', '7', 1, 'Leitor serial', 0),
  (7104, 7101, 'Itens que se concluem', 1, 'D', '7', 1, 'Leitor serial', 0)
ON CONFLICT DO NOTHING;
INSERT INTO zelta_pec.destino_abate (id_destino_abate, sigla, descricao, utiliza_controle_peca)
VALUES (7101, 'PC', 'Controle de peças', 1) ON CONFLICT DO NOTHING;
INSERT INTO zelta_ven.ordem_venda (id_ordem_venda, codigo_empresa, id_destino_abate) VALUES (7101, 7101, 7101)
ON CONFLICT DO NOTHING;
INSERT INTO zelta_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, id_linha_producao, descricao, data_programacao,
                                  prioridade, origem) VALUES
  (7110, 7101, 7101, 'Padrão da empresa', NULL, 5, NULL),
  (7120, 7101, 7101, 'Genérica prioritária', NULL, 1, 'I'),
  (7130, 7101, 7101, 'Do dia, prioridade 2', '2026-03-10', 2, NULL),
  (7140, 7101, 7101, 'Do dia, prioridade 1', '2026-03-10', 1, NULL),
  (7150, 7101, 7101, 'Da véspera', '2026-03-09', 1, NULL),
  (7160, 7101, 7101, 'Genérica urgente', NULL, 0, NULL),
  (7170, 7101, 7104, 'Itens que se concluem', '2026-03-10', 1, NULL)
ON CONFLICT DO NOTHING;
UPDATE zelta_pcp.parametros SET id_tabela_pcp = 7110 WHERE codigo_empresa = 7101;
INSERT INTO zelta_pcp.item_tabela_pcp
  (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, prioridade_producao, id_processo, id_ordem_venda,
   quantidade_produzir, tipo_unidade_medida, data_producao, data_etiqueta, data_abate, dias_validade,
   limite_minimo_peso, limite_maximo_peso, qtd_minima_pecas, qtd_maxima_pecas, numero_lote, id_parametro_lote,
   id_idioma, sexo) VALUES
  (7111, 7110, 7101, 1, 2, NULL, 10, 'U', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 'L7111', 1, 14, 'M'),
  (7121, 7120, 7101, 1, NULL, 7101, 100, 'P', '2026-03-01', '2026-03-02', '2026-02-28 07:30', 20, 8, 25, 1, 12,
   'L7121', NULL, 15, 'F'),
  (7131, 7130, 1002, 1, NULL, NULL, 10, 'U', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 14, NULL),
  (7141, 7140, 1002, 2, NULL, NULL, 10, 'U', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 14, NULL),
  (7142, 7140, 1002, 1, NULL, NULL, 10, 'U', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 14, NULL),
  (7151, 7150, 1004, 1, NULL, NULL, 10, 'U', NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL, NULL, NULL, 14, NULL),
  (7161, 7160, 1004, 1, NULL, NULL, 10, 'U', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 14, NULL),
  (7171, 7170, 7101, 1, NULL, NULL, 10, 'U', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 14, NULL),
  (7172, 7170, 1001, 1, NULL, NULL, 10, 'U', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 14, NULL),
  (7173, 7170, 1002, 1, NULL, NULL, 50, 'P', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 14, NULL)
ON CONFLICT DO NOTHING;
-- A second company whose day starts at 09:00 and whose carcasses hang on
-- other trolleys and hooks, with a line and an order for a carcass that
-- takes the company's tares.
INSERT INTO zelta_fis.empresa (codigo_empresa, razao_social, sif) VALUES (7102, 'Segunda empresa', 7102)
ON CONFLICT DO NOTHING;
INSERT INTO zelta_pcp.parametro_numero_etiqueta (codigo_empresa) VALUES (7102) ON CONFLICT DO NOTHING;
INSERT INTO zelta_pcp.parametros (codigo_empresa, producao, hora_inicio_dia, tara_carretilha, tara_gancheira)
VALUES (7102, 102, '09:00', 3.5, 0.4) ON CONFLICT DO NOTHING;
UPDATE zelta_pcp.parametros SET tara_carretilha = 7.25, tara_gancheira = 0.65 WHERE codigo_empresa = 7101;
INSERT INTO zelta_ven.produto (sequencial_produto, codigo_produto, descricao, codigo_linha, codigo_material,
                               id_embalagem, peso_liquido, peso_bruto, dias_validade, tipo_classificacao,
                               utiliza_gancheira)
VALUES (7102, 7102, 'Carcaça com as taras da empresa', 1, 501, 1, 90, 100, 5, 'CCO', 1) ON CONFLICT DO NOTHING;
INSERT INTO zelta_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, ativa, tipo_processo,
                                      codigo_fabrica, utiliza_esteira_automatizada, fornecedor_esteira_automat,
                                      permite_selecionar_op) VALUES
  (7102, 7102, 'Carcaças da segunda empresa', 1, 'D', '7', 1, 'Leitor serial', 0),
  (7105, 7101, 'Carcaças da primeira empresa', 1, 'D', '7', 1, 'Leitor serial', 0)
ON CONFLICT DO NOTHING;
INSERT INTO zelta_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, id_linha_producao, descricao, data_programacao,
                                  prioridade, origem) VALUES
  (7180, 7102, 7102, 'Carcaças', NULL, 1, NULL),
  (7190, 7101, 7105, 'Carcaças', NULL, 1, NULL)
ON CONFLICT DO NOTHING;
INSERT INTO zelta_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, prioridade_producao,
                                       quantidade_produzir, tipo_unidade_medida, id_idioma) VALUES
  (7181, 7180, 7102, 1, 100, 'U', 14),
  (7191, 7190, 7102, 1, 100, 'U', 14)
ON CONFLICT DO NOTHING;
)SQL");
    }

    void SetUp() override {
        execucao_.linha = linhaProducao(7101);
        execucao_.parametros =
            linhaDe(sql::Q_Parametros, "codigo_empresa", 7101);
    }

    // The box as the cycle has it after its line checks.
    struct Caixa {
        QString codigo;
        PreEtiquetaCaixa preEtiqueta;
        ProcessoCaixa processo;
    };
    Caixa caixa(int linha, const char *codigo) {
        Caixa e;
        e.codigo = QString::fromLatin1(codigo);
        e.preEtiqueta.vLinhaProducao = linha;
        e.preEtiqueta.linhaProducao = linhaProducao(linha);
        e.processo = DadosDaLinha(e.preEtiqueta.linhaProducao, execucao_.processos);
        return e;
    }
    Resultado<OrdemProduto> executarEtapa(const Caixa &e, ContextoCiclo &ctx) {
        return etapa_.Executar(e.codigo, e.preEtiqueta, e.processo, ctx);
    }

    ContextoCiclo contexto() { return ContextoCiclo{execucao_, false}; }

    ContextoExecucao execucao_;
    DateTime agora_;
    // One unit for every box, as a run has it.
    EtapaOrdemProduto etapa_{[this] { return agora_; }};
};

TEST_F(EtapaOrdemProdutoTest, OrderItemDatesAndLimitsOfEachBox) {
    struct Caso {
        const char *tipoProcesso;
        const char *codigo;
        const char *agora;
        const char *esperado;
        int desativarControlePc = 0; // the line's switch
    } casos[] = {
        // The company's default order; no item limits: 70 % and 170 % of
        // the 10 kg gross weight; the production day starts at 05:00.
        {"D", "7101", "2026-03-10 04:59:00",
         "7110/7111 dia=2026-03-09 imp=2026-03-09 abate=2026-03-10 04:59 val=2026-03-24 peso=7-17 pc=0-0 lote=1:L7111 "
         "ctrl=0 alm=11 proc=2 idioma=14"},
        {"D", "7101", "2026-03-10 05:00:00",
         "7110/7111 dia=2026-03-10 imp=2026-03-10 abate=2026-03-10 05:00 val=2026-03-25 peso=7-17 pc=0-0 lote=1:L7111 "
         "ctrl=0 alm=11 proc=2 idioma=14"},
        // An industrialised line ignores the default order: by priority.
        // The item's own dates, limits and a destination with piece control;
        // no lot parameter, so no lot.
        {"I", "7101", "2026-03-10 10:00:00",
         "7120/7121 dia=2026-03-01 imp=2026-03-02 abate=2026-02-28 07:30 val=2026-03-22 peso=8-25 pc=1-12 lote=-: "
         "ctrl=1 alm=11 proc=0 idioma=15"},
        // The line may switch the destination's piece control off.
        {"I", "7101", "2026-03-10 10:00:00",
         "7120/7121 dia=2026-03-01 imp=2026-03-02 abate=2026-02-28 07:30 val=2026-03-22 peso=8-25 pc=1-12 lote=-: "
         "ctrl=0 alm=11 proc=0 idioma=15",
         1},
        // Two orders of the day, the user may not choose: the first item by
        // order priority, then item priority.
        {"D", "40102", "2026-03-10 10:00:00",
         "7140/7142 dia=2026-03-10 imp=2026-03-10 abate=2026-03-10 10:00 val=2026-04-09 peso=9.1-22.1 pc=0-0 lote=-: "
         "ctrl=0 alm=11 proc=0 idioma=14"},
        // Before 05:00 the day's orders are the day before's; after it that
        // order is not of the day and the priority search finds another.
        // An item with 0 validity days takes the product's.
        {"D", "40104", "2026-03-10 04:59:59",
         "7150/7151 dia=2026-03-09 imp=2026-03-09 abate=2026-03-10 04:59 val=2026-05-08 peso=11.55-28.05 pc=0-0 lote=-: "
         "ctrl=0 alm=11 proc=0 idioma=14"},
        {"D", "40104", "2026-03-10 05:00:00",
         "7160/7161 dia=2026-03-10 imp=2026-03-10 abate=2026-03-10 05:00 val=2026-05-09 peso=11.55-28.05 pc=0-0 lote=-: "
         "ctrl=0 alm=11 proc=0 idioma=14"},
        // No order for the product on the line; re-entry lines search none.
        {"D", "40103", "2026-03-10 10:00:00", "ERROR_0006"},
        {"RE", "7101", "2026-03-10 10:00:00", "ERROR_0006"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(testing::Message() << c.tipoProcesso << " " << c.codigo << " " << c.agora);
        executar("UPDATE zelta_pcp.linha_producao SET tipo_processo = :tipo, desativar_controle_pc_produz = :desativar "
                 "WHERE id_linha_producao = 7101",
                 {{"tipo", Variant(c.tipoProcesso)}, {"desativar", Variant(c.desativarControlePc)}});
        agora_ = momento(c.agora);
        ContextoCiclo ctx = contexto();
        const auto r = executarEtapa(caixa(7101, c.codigo), ctx);
        const OrdemProduto &e = r.valor;
        EXPECT_EQ(resumo(r), QString::fromUtf8(c.esperado));
        if (r.ok()) {
            EXPECT_EQ(e.detalhesProduto.texto(QStringLiteral("CODIGO_PRODUTO")), QString::fromLatin1(c.codigo));
            EXPECT_EQ(e.FSequencialProduto, e.detalhesProduto.texto(QStringLiteral("SEQUENCIAL_PRODUTO")));
            EXPECT_EQ(e.tipo_movimento, 101);
        } else {
            EXPECT_TRUE(e.detalhesProduto.vazio());
        }
    }
    executar("UPDATE zelta_pcp.linha_producao SET tipo_processo = 'D', desativar_controle_pc_produz = 0 "
             "WHERE id_linha_producao = 7101",
             {});
}

// The window opened on the first company's line and kept its parameters;
// the run serves whatever line is selected when it starts, and each box
// reads the parameters of that line's company.
TEST_F(EtapaOrdemProdutoTest, EachBoxReadsTheParametersOfTheRunLinesCompany) {
    struct Caso {
        int linha;
        const char *agora;
        const char *dia;
        double movimento, carretilha, gancheira, sif;
    } casos[] = {
        {7105, "2026-03-10 08:30:00", "2026-03-10", 101, 7.25, 0.65, 0},
        {7102, "2026-03-10 08:30:00", "2026-03-09", 102, 3.5, 0.4, 7102},
        {7102, "2026-03-10 09:00:00", "2026-03-10", 102, 3.5, 0.4, 7102},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(testing::Message() << c.linha << " " << c.agora);
        ASSERT_EQ(execucao_.parametros.texto(QStringLiteral("HORA_INICIO_DIA")), QStringLiteral("05:00"));
        execucao_.linha = linhaProducao(c.linha);
        agora_ = momento(c.agora);
        ContextoCiclo ctx = contexto();
        const auto r = executarEtapa(caixa(c.linha, "7102"), ctx);
        ASSERT_TRUE(r.ok()) << r.erro.texto.toStdString();
        EXPECT_EQ(diaTexto(r.valor.data_producao), QString::fromLatin1(c.dia));
        EXPECT_EQ(r.valor.tipo_movimento, c.movimento);
        EXPECT_EQ(r.valor.parametros.valor(QStringLiteral("SIF")).toDouble(), c.sif);
        db::Query tara = Consulta(execucao_.nomeBanco, sql::Q_Tara);
        const TaraCaixa t = CalcularTara(QStringLiteral("01"), r.valor, tara);
        EXPECT_EQ(t.p_pesoCarretilha, c.carretilha);
        EXPECT_EQ(t.p_pesoGancheira, c.gancheira);
    }
}

// Without a test clock the box's day comes from the plant clock read with
// the parameters.
TEST_F(EtapaOrdemProdutoTest, TheClockComesWithTheParameters) {
    execucao_.linha = linhaProducao(7102);
    EtapaOrdemProduto semRelogio;
    ContextoCiclo ctx = contexto();
    const Caixa e = caixa(7102, "7102");
    const auto r = semRelogio.Executar(e.codigo, e.preEtiqueta, e.processo, ctx);
    ASSERT_TRUE(r.ok()) << r.erro.texto.toStdString();
    // The item has no slaughter date: the box's is the clock's reading.
    const DateTime lido = r.valor.data_abate.toDateTime();
    EXPECT_NEAR(lido.dias, DataServidor().dias, 5.0 / 86400);
    EXPECT_EQ(r.valor.data_producao.toDateTime().date(), DiaProducao(lido, QStringLiteral("09:00")));
}

// The label prints the validity with the label date's time of day.
TEST_F(EtapaOrdemProdutoTest, ValidityKeepsTheLabelDatesTimeOfDay) {
    executar("UPDATE zelta_pcp.linha_producao SET tipo_processo = 'I' WHERE id_linha_producao = 7101", {});
    executar("UPDATE zelta_pcp.item_tabela_pcp SET data_etiqueta = '2026-03-02 06:45' WHERE id_item_tabela_pcp = 7121",
             {});
    agora_ = momento("2026-03-10 10:00:00");
    ContextoCiclo ctx = contexto();
    const auto r = executarEtapa(caixa(7101, "7101"), ctx);
    executar("UPDATE zelta_pcp.item_tabela_pcp SET data_etiqueta = '2026-03-02' WHERE id_item_tabela_pcp = 7121", {});
    executar("UPDATE zelta_pcp.linha_producao SET tipo_processo = 'D' WHERE id_linha_producao = 7101", {});
    ASSERT_TRUE(r.ok()) << r.erro.texto.toStdString();
    EXPECT_EQ(r.valor.data_Validade.toDateTime().toIso(), QStringLiteral("2026-03-22 06:45:00.000000"));
}

TEST_F(EtapaOrdemProdutoTest, ItemClosedAfterTheOrdersWereListed) {
    executar("UPDATE zelta_pcp.item_tabela_pcp SET situacao = 'A' WHERE id_item_tabela_pcp = 7171", {});
    agora_ = momento("2026-03-10 10:00:00");
    const Caixa e = caixa(7104, "7101");
    ContextoCiclo ctx = contexto();
    auto encontrada = etapa_.BuscarOrdemProducao({}, e.codigo, e.preEtiqueta, e.processo, ctx, agora_);
    ASSERT_TRUE(encontrada.ok());
    EXPECT_EQ(encontrada.valor.ordemProducao.valor(QStringLiteral("ID_ITEM_TABELA_PCP")).toDouble(), 7171);
    // Another station's last box closes it meanwhile.
    executar("UPDATE zelta_pcp.item_tabela_pcp SET situacao = 'C' WHERE id_item_tabela_pcp = 7171", {});
    const auto item = etapa_.CarregarItem(encontrada, e.codigo, e.preEtiqueta, e.processo, ctx, agora_);
    EXPECT_EQ(item.erro.texto, MensagemErro(16));
    // Its log row still names the order.
    EXPECT_EQ(item.valor.numero_op, QStringLiteral("7170"));
    // The next box finds no open item of the product any more.
    EXPECT_EQ(executarEtapa(caixa(7104, "7101"), ctx).erro.texto, MensagemErro(6));
    executar("UPDATE zelta_pcp.item_tabela_pcp SET situacao = 'A' WHERE id_item_tabela_pcp = 7171", {});
}

TEST_F(EtapaOrdemProdutoTest, ItemClosedByTheEntryThatCompletesIt) {
    struct Caso {
        const char *codigo;
        double item;
        std::vector<double> antes; // entries already recorded
        double ultima;             // the entry that completes the item
    } casos[] = {
        {"40101", 7172, std::vector<double>(9, 20.0), 20.0}, // 10 boxes planned
        {"40102", 7173, {20.0, 20.0}, 12.0},                  // 50 kg planned
    };
    agora_ = momento("2026-03-10 10:00:00");
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.codigo);
        executar("UPDATE zelta_pcp.item_tabela_pcp SET situacao = 'A' WHERE id_item_tabela_pcp = :item",
                 {{"item", Variant(c.item)}});
        executar("DELETE FROM zelta_pcp.lote_entrada WHERE id_item_tabela_pcp = :item", {{"item", Variant(c.item)}});
        const Caixa caixaItem = caixa(7104, c.codigo);
        ContextoCiclo ctx = contexto();
        const auto r = executarEtapa(caixaItem, ctx);
        const OrdemProduto &e = r.valor;
        ASSERT_EQ(e.ordemProducao.valor(QStringLiteral("ID_ITEM_TABELA_PCP")).toDouble(), c.item)
            << r.erro.texto.toStdString();
        auto registrar = [&](double peso) {
            executar("INSERT INTO zelta_pcp.lote_entrada (id_lote_entrada, sequencial_produto, peso, producao, "
                     "id_item_tabela_pcp) VALUES (nextval('zelta_pcp.sq_lote_entrada'), :seq, :peso, 1, :item)",
                     {{"seq", e.detalhesProduto.valor(QStringLiteral("SEQUENCIAL_PRODUTO"))},
                      {"peso", Variant(peso)},
                      {"item", Variant(c.item)}});
        };
        for (double peso : c.antes) registrar(peso);
        VerificaQuantidadeProduzida(caixaItem.codigo, e, ctx);
        EXPECT_EQ(situacaoItem(c.item), QStringLiteral("A"));
        registrar(c.ultima);
        VerificaQuantidadeProduzida(caixaItem.codigo, e, ctx);
        EXPECT_EQ(situacaoItem(c.item), QStringLiteral("C"));
    }
}

TEST(DiaProducao, StartOfTheProductionDay) {
    struct Caso {
        const char *agora;
        const char *inicio;
        const char *dia;
    } casos[] = {
        {"2026-03-01 04:59:59", "05:00", "2026-02-28"},
        {"2026-03-01 05:00:00", "05:00", "2026-03-01"},
        {"2026-03-01 00:00:00", "", "2026-03-01"},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(DiaProducao(*DateTime::fromIso(c.agora), QString::fromLatin1(c.inicio)).toString(Qt::ISODate),
                  QString::fromLatin1(c.dia))
            << c.agora;
}

} // namespace
