// Recording a box (entry, log rows, the window's log, closing the item)
// and the sample-lot statements on the demo plant.
#include "Demo.h"

#include "station/core/ConsultasCiclo.h"
#include "station/core/ConsultasJanela.h"
#include "station/core/ConsultasLote.h"
#include "station/core/ConsultasOrdem.h"
#include "station/core/ConsultasRegistro.h"

#include <gtest/gtest.h>

using namespace zelta;
using namespace zelta::teste;
namespace sql = zelta::estacao::sql;

namespace {

// Writes the log row and returns the id it drew.
int64_t gravarLog(db::Query &log) {
    log.open();
    return log.fieldByName(QStringLiteral("ID_PRODUCAO_AUTOMATICA")).asLargeInt();
}

} // namespace

TEST(ConsultasRegistro, RecordedBoxAndErrorRowsReachTheWindowsLog) {
    garantirDemo();
    // Line 2 so that the rows of other tests (line 1) stay apart.
    Entrada e;
    e.idPreEtiqueta = 2000000001;
    e.idTabelaPcp = 2;
    e.idItemTabelaPcp = 21;
    e.idLinhaProducao = 2;
    e.idProcesso = 0;
    e.peso = 18.25;
    e.taraTotal = 1.4;
    e.quantidade = 8;
    const int64_t idEntrada = gravarEntrada(e);

    db::Query log = consulta(sql::Q_InsereProducao_Automatica);
    log.paramByName(QStringLiteral("id_linha_producao")).setInteger(2);
    log.paramByName(QStringLiteral("id_pre_etiqueta")).setInteger(e.idPreEtiqueta);
    log.paramByName(QStringLiteral("id_lote_entrada")).setInteger(idEntrada);
    log.paramByName(QStringLiteral("data_producao")).setDateTime(diaProducao());
    log.paramByName(QStringLiteral("string_plc")).setText(QStringLiteral("000040101200000000100%08%19650g"));
    log.paramByName(QStringLiteral("mensagem_erro")).setText(QStringLiteral("Gerado Lote Entrada"));
    log.paramByName(QStringLiteral("id_tabela_pcp")).setText(QStringLiteral("2"));
    const int64_t idSucesso = gravarLog(log);

    // An error row of a cycle passes the pre-label and the date as text, read
    // with the session's formats (day first).
    executar(QStringLiteral("CALL zelta.set_nls_parameters()"));
    log.paramByName(QStringLiteral("id_pre_etiqueta")).setText(QStringLiteral("2000000001"));
    log.paramByName(QStringLiteral("id_lote_entrada")).setNull();
    log.paramByName(QStringLiteral("data_producao")).setText(diaProducao().date().toString(QStringLiteral("dd/MM/yyyy")));
    log.paramByName(QStringLiteral("mensagem_erro"))
        .setText(QStringLiteral("ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)"));
    const int64_t idErro = gravarLog(log);
    // A set-up failure names no pre-label.
    log.paramByName(QStringLiteral("id_pre_etiqueta")).setNull();
    log.paramByName(QStringLiteral("data_producao")).setNull();
    log.paramByName(QStringLiteral("string_plc")).setNull();
    log.paramByName(QStringLiteral("id_tabela_pcp")).setNull();
    log.paramByName(QStringLiteral("mensagem_erro"))
        .setText(QStringLiteral("ERROR_9996: Tag referente ao identificador de leitura divergente ou não parametrizada"));
    const int64_t idSetup = gravarLog(log);

    db::Query produzida = consulta(sql::Q_PreEtiquetaProduzida);
    produzida.paramByName(QStringLiteral("id_pre_etiqueta")).setInteger(e.idPreEtiqueta);
    produzida.open();
    EXPECT_EQ(linhas(produzida, {"ID_LOTE_ENTRADA"}), QString::number(idEntrada));

    db::Query janela = consulta(sql::MainTable);
    janela.paramByName(QStringLiteral("data_criacao")).setDateTime(DateTime::fromDate(DateTime::now().date()));
    janela.paramByName(QStringLiteral("id_linha_producao")).setInteger(2);
    janela.open();
    EXPECT_EQ(linhas(janela, {"ID_PRODUCAO_AUTOMATICA", "ID_PRE_ETIQUETA", "OP", "NUMERO_CAIXA", "PESO", "TARA",
                              "PESO_LIQUIDO", "CODIGO_PRODUTO", "QTD_PECAS"}),
              QStringLiteral("%1||||||||,%2|2000000001|2|||||40101|,%3|2000000001|2|0000000001007|19.65|1.4|18.25|40101|8")
                  .arg(idSetup)
                  .arg(idErro)
                  .arg(idSucesso));
    // Every line ("TODAS") shows them too; another day shows none of them.
    janela.paramByName(QStringLiteral("id_linha_producao")).setInteger(0);
    janela.open();
    EXPECT_GE(janela.recordCount(), 3);
    janela.paramByName(QStringLiteral("data_criacao")).setDateTime(DateTime::fromDate(DateTime::now().date().addDays(1)));
    janela.open();
    EXPECT_TRUE(janela.isEmpty());
}

TEST(ConsultasRegistro, ItemIsClosedOnceItsQuantityIsProduced) {
    garantirDemo();
    executar(QStringLiteral("UPDATE zelta_pcp.item_tabela_pcp SET quantidade_produzir = 2 WHERE id_item_tabela_pcp = 22"));
    db::Query quantidade = consulta(sql::Q_QuantidadeProduzida);
    auto medir = [&](const char *unidade) {
        quantidade.paramByName(QStringLiteral("tipo_unidade_medida")).setText(QString::fromLatin1(unidade));
        quantidade.paramByName(QStringLiteral("id_item_tabela_pcp")).setFloat(22);
        quantidade.paramByName(QStringLiteral("codigo_produto")).setText(QStringLiteral("40102"));
        quantidade.open();
        return linhas(quantidade, {"QUANTIDADE_PRODUZIDA", "QUANTIDADE_PRODUZIR"});
    };
    EXPECT_EQ(medir("U"), QStringLiteral("0|2"));
    Entrada e;
    e.idTabelaPcp = 2;
    e.idItemTabelaPcp = 22;
    e.sequencialProduto = 1002;
    e.idLinhaProducao = 2;
    e.idProcesso = 0;
    e.peso = 12.0;
    e.pesoPadraoReal = 11.85;
    for (int64_t pre : {2000000002, 2000000004}) {
        e.idPreEtiqueta = pre;
        gravarEntrada(e);
    }
    EXPECT_EQ(medir("U"), QStringLiteral("2|2"));
    EXPECT_EQ(medir("P"), QStringLiteral("24|2"));
    // Standard weight kept apart; a process of 0 is none.
    EXPECT_EQ(valorTexto(QStringLiteral("SELECT string_agg(peso || '/' || peso_padrao_real || '/' || coalesce(id_processo::text, '-'), ',') "
                                   "FROM zelta_pcp.lote_entrada WHERE id_item_tabela_pcp = 22")),
              QStringLiteral("12.000/11.850/-,12.000/11.850/-"));

    db::Query conclui = consulta(sql::Q_ConcluiItem);
    conclui.paramByName(QStringLiteral("id_item_tabela_pcp")).setFloat(22);
    conclui.paramByName(QStringLiteral("sequencial_produto")).setText(QStringLiteral("1002"));
    conclui.execSql();
    EXPECT_EQ(conclui.rowsAffected(), 1);
    db::Query situacao = consulta(sql::Q_SituacaoItem);
    situacao.paramByName(QStringLiteral("id_item_tabela_pcp")).setInteger(22);
    situacao.open();
    EXPECT_EQ(linhas(situacao, {"SITUACAO"}), QStringLiteral("C"));
}

TEST(ConsultasLote, DestinationLotsAndSamplesOfTheDay) {
    garantirDemo();
    const DateTime dia = diaProducao();
    db::Query destino = consulta(sql::Q_DestinoOP);
    destino.paramByName(QStringLiteral("id_tabela_pcp")).setFloat(1);
    destino.paramByName(QStringLiteral("sequencial_produto")).setText(QStringLiteral("1004"));
    destino.open();
    EXPECT_EQ(linhas(destino, {"ID_DESTINO_ABATE", "SIGLA", "UTILIZA_SEPARACAO_LOTE", "QTDE_MAXIMA_KG_LOTE",
                               "COLETA_PRIMEIRA_CAIXA_LOTE", "COLETA_ULTIMA_CAIXA_LOTE", "QTDE_CAIXA_COLETA_LOTE",
                               "QUANTIDADE_PRODUZIR", "CONTROLE_LOTE_POR_OP"}),
              QStringLiteral("2|EXP|1|100|1|1|2|2000|0"));
    destino.paramByName(QStringLiteral("sequencial_produto")).setText(QStringLiteral("1001"));
    destino.open();
    EXPECT_TRUE(destino.isEmpty()) << "an item without sales order has no destination";

    db::Query lote = consulta(sql::Q_LoteSeparacao);
    lote.paramByName(QStringLiteral("data_producao")).setDateTime(dia);
    lote.paramByName(QStringLiteral("sequencial_produto")).setInteger(1004);
    lote.paramByName(QStringLiteral("id_lote_separacao")).setInteger(0);
    lote.open();
    EXPECT_EQ(linhas(lote, {"ID_LOTE_SEPARACAO", "SEQUENCIA_LOTE", "PESO_LIMITE_LOTE", "PESO_PRODUZIDO", "TOTAL_AMOSTRAS",
                            "SITUACAO"}),
              QStringLiteral("1|1|100|30|4|A"));

    db::Query amostras = consulta(sql::Q_PreEtiquetaQtdAmostra);
    amostras.paramByName(QStringLiteral("id_lote_separacao")).setInteger(1);
    amostras.open();
    EXPECT_EQ(linhas(amostras, {"QTD_AMOSTRAS"}), QStringLiteral("1"));

    db::Query pre = consulta(sql::Q_PreEtiqueta);
    pre.paramByName(QStringLiteral("SEQUENCIAL_PRODUTO")).setInteger(1004);
    pre.paramByName(QStringLiteral("ID_PRE_ETIQUETA")).setInteger(0);
    pre.paramByName(QStringLiteral("ID_TABELA_PCP")).setInteger(1);
    pre.paramByName(QStringLiteral("DATA_PRODUCAO")).setDateTime(dia);
    pre.open();
    const QString codigoLote = dia.date().toString(QStringLiteral("yyMMdd")) + QStringLiteral("-40104-001");
    EXPECT_EQ(linhas(pre, {"ID_PRE_ETIQUETA", "SEQUENCIA_ETIQUETA", "TOTAL_PESO_LIQUIDO", "ULTIMA_SEQUENCIA",
                           "TOTAL_AMOSTRA_AUTOMATICA", "MEDIA_PESO_LIQUIDO", "DESCRICAO_AMOSTRA", "ETIQUETA_LOTE",
                           "ETIQUETA"}),
              QStringLiteral("1000000398|2|30|2|1|15||%1|0000401041000000398,"
                             "1000000397|1|30|2|1|15|Pesagem Selecionada para Amostra|%1|0000401041000000397")
                  .arg(codigoLote));

    db::Query ativas = consulta(sql::Q_BuscaOPAtiva);
    ativas.paramByName(QStringLiteral("sequencial_produto")).setInteger(1004);
    ativas.paramByName(QStringLiteral("id_linha_producao")).setInteger(1);
    ativas.paramByName(QStringLiteral("id_destino_abate")).setFloat(2);
    ativas.paramByName(QStringLiteral("data_producao")).setDateTime(dia);
    ativas.open();
    EXPECT_EQ(linhas(ativas, {"ID_TABELA_PCP", "OP", "PESO_LIQUIDO", "RESTANTE", "PROGRAMADO_OP"}),
              QStringLiteral("1|000000001|30|70|2000"));

    // A new lot: the day's next sequence, then a box added to it.
    db::Query sequencia = consulta(sql::Q_SequenciaLoteDia);
    sequencia.paramByName(QStringLiteral("data_lote")).setDateTime(dia);
    sequencia.open();
    const int64_t proxima = sequencia.field(0).asLargeInt() + 1;
    executar(QStringLiteral("SELECT pg_advisory_unlock_all()"));
    db::Query trava = consulta(sql::Q_TravaLoteProdutoDia);
    trava.paramByName(QStringLiteral("sequencial_produto")).setInteger(1004);
    trava.paramByName(QStringLiteral("data_lote")).setDateTime(dia);
    trava.open();

    db::Query fecha = consulta(sql::Q_FechaLoteSeparacao);
    fecha.paramByName(QStringLiteral("ID_LOTE_SEPARACAO")).setInteger(1);
    fecha.execSql();
    db::Query novo = consulta(sql::Q_InsereLoteSeparacao);
    const QString idNovo = valorTexto(QStringLiteral("SELECT nextval('zelta_pcp.sq_lote_separacao')"));
    novo.paramByName(QStringLiteral("ID_LOTE_SEPARACAO")).setText(idNovo);
    novo.paramByName(QStringLiteral("CODIGO_EMPRESA")).setInteger(1);
    novo.paramByName(QStringLiteral("DATA_LOTE")).setDateTime(dia);
    novo.paramByName(QStringLiteral("SEQUENCIAL_PRODUTO")).setInteger(1004);
    novo.paramByName(QStringLiteral("SEQUENCIA_LOTE")).setInteger(proxima);
    novo.paramByName(QStringLiteral("PESO_LIMITE_LOTE")).setFloat(100);
    novo.paramByName(QStringLiteral("PESO_PRODUZIDO")).setFloat(14.5);
    novo.paramByName(QStringLiteral("TOTAL_AMOSTRAS")).setInteger(4);
    novo.paramByName(QStringLiteral("SITUACAO")).setText(QStringLiteral("A"));
    novo.execSql();
    // Two stations add their boxes; neither weight is lost.
    for (double peso : {15.0, 16.25}) {
        db::Query soma = consulta(sql::Q_AtualizaLoteSeparacao);
        soma.paramByName(QStringLiteral("PESO_CAIXA")).setFloat(peso);
        soma.paramByName(QStringLiteral("SITUACAO")).setText(QStringLiteral("A"));
        soma.paramByName(QStringLiteral("ID_LOTE_SEPARACAO")).setText(idNovo);
        soma.execSql();
    }
    lote.paramByName(QStringLiteral("id_lote_separacao")).setInteger(0);
    lote.open();
    EXPECT_EQ(linhas(lote, {"ID_LOTE_SEPARACAO", "SEQUENCIA_LOTE", "PESO_PRODUZIDO", "SITUACAO"}),
              QStringLiteral("%1|%2|45.75|A").arg(idNovo).arg(proxima));
    lote.paramByName(QStringLiteral("id_lote_separacao")).setInteger(1);
    lote.open();
    EXPECT_EQ(linhas(lote, {"SITUACAO"}), QStringLiteral("F"));

    // The box's pre-label enters the new lot as a sample.
    db::Query altera = consulta(sql::Q_AlteraPreEtiqueta);
    altera.paramByName(QStringLiteral("peso_liquido")).setFloat(14.5);
    altera.paramByName(QStringLiteral("tara")).setFloat(1.44);
    altera.paramByName(QStringLiteral("pecas")).setInteger(11);
    altera.paramByName(QStringLiteral("id_lote_separacao")).setText(idNovo);
    altera.paramByName(QStringLiteral("data_criacao")).setDateTime(DateTime::now());
    altera.paramByName(QStringLiteral("sequencia_etiqueta")).setInteger(1);
    altera.paramByName(QStringLiteral("amostra")).setText(QStringLiteral("S"));
    altera.paramByName(QStringLiteral("amostra_automatica")).setInteger(1);
    altera.paramByName(QStringLiteral("user_separacao_amostra")).setText(QStringLiteral("OPERADOR"));
    altera.paramByName(QStringLiteral("data_separacao_amostra")).setDateTime(DateTime::now());
    altera.paramByName(QStringLiteral("ultima_etiqueta_lote")).setInteger(0);
    altera.paramByName(QStringLiteral("id_tabela_pcp")).setFloat(1);
    altera.paramByName(QStringLiteral("id_pre_etiqueta")).setInteger(1000000301);
    altera.execSql();
    EXPECT_EQ(altera.rowsAffected(), 1);
    amostras.paramByName(QStringLiteral("id_lote_separacao")).setText(idNovo);
    amostras.open();
    EXPECT_EQ(linhas(amostras, {"QTD_AMOSTRAS"}), QStringLiteral("1"));
}

// The lot step's look-up gives what the first row of Q_PreEtiqueta gives
// (the newest box of the order in the newest lot that has one, with that
// lot's totals of the order), whichever lot the order's boxes are in.
TEST(ConsultasLote, TheLotStepsLookUpIsTheFirstRowOfThePreLabels) {
    garantirDemo();
    const char *const dia = "2026-05-20";
    // Product 1003 on the day: lots 1 and 3 (sequences 1, 3), lot 2 of
    // another product in between, lot 4 of 1003 on the next day. Order 1
    // has boxes in lots 1 and 3, order 2 only in lot 1.
    executarScript(QStringLiteral(R"SQL(
INSERT INTO zelta_pcp.lote_separacao (id_lote_separacao, codigo_empresa, data_lote, sequencial_produto,
       sequencia_lote, peso_limite_lote, peso_produzido, total_amostras, situacao) VALUES
  (8801, 1, '2026-05-20', 1003, 1, 100, 30, 0, 'F'),
  (8802, 1, '2026-05-20', 1004, 2, 100, 10, 0, 'A'),
  (8803, 1, '2026-05-20', 1003, 3, 100, 25, 0, 'A'),
  (8804, 1, '2026-05-21', 1003, 1, 100, 10, 0, 'A');
INSERT INTO zelta_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, sequencial_produto, id_tabela_pcp,
       data_criacao, peso_liquido, tara, pecas, id_lote_separacao, sequencia_etiqueta, amostra_automatica) VALUES
  (8800001, 1, 1003, 1, '2026-05-20 06:00', 10, 1, 1, 8801, 1, 1),
  (8800002, 1, 1003, 2, '2026-05-20 06:10', 12, 1, 1, 8801, 2, 0),
  (8800003, 1, 1003, 1, '2026-05-20 06:20', 8, 1, 1, 8801, 3, 0),
  (8800004, 1, 1004, 1, '2026-05-20 07:00', 10, 1, 1, 8802, 1, 0),
  (8800005, 1, 1003, 1, '2026-05-20 08:00', 11.5, 1, 1, 8803, 1, 0),
  (8800006, 1, 1003, 1, '2026-05-20 08:05', 13.5, 1, 1, 8803, 2, 1),
  (8800007, 1, 1003, 1, '2026-05-21 06:00', 10, 1, 1, 8804, 1, 0);
)SQL"));
    const char *const colunas[] = {"ID_LOTE_SEPARACAO", "DATA_CRIACAO", "TOTAL_PESO_LIQUIDO", "ULTIMA_SEQUENCIA",
                                   "TOTAL_AMOSTRA_AUTOMATICA", "MEDIA_PESO_LIQUIDO"};
    auto abrir = [&](const char *sql, int produto, int preEtiqueta, int ordem) {
        db::Query q = consulta(sql);
        q.paramByName(QStringLiteral("SEQUENCIAL_PRODUTO")).setFloat(produto);
        q.paramByName(QStringLiteral("ID_PRE_ETIQUETA")).setFloat(preEtiqueta);
        q.paramByName(QStringLiteral("ID_TABELA_PCP")).setFloat(ordem);
        q.paramByName(QStringLiteral("DATA_PRODUCAO")).setDateTime(*DateTime::fromIso(std::string(dia) + " 00:00:00"));
        q.open();
        QStringList v;
        if (!q.isEmpty())
            for (const char *c : colunas) v << texto(q.fieldByName(QString::fromLatin1(c)));
        return v.join(u'|');
    };
    const struct {
        const char *caso;
        int produto, preEtiqueta, ordem;
        const char *esperado;
    } casos[] = {
        {"a ordem no lote mais novo", 1003, 0, 1, "8803|20/05/2026 08:05:00|25|2|1|12.5"},
        {"a ordem só num lote mais velho", 1003, 0, 2, "8801|20/05/2026 06:10:00|12|2|0|12"},
        {"qualquer ordem", 1003, 0, 0, "8803|20/05/2026 08:05:00|25|2|1|12.5"},
        {"uma pré-etiqueta do lote velho", 1003, 8800003, 0, "8801|20/05/2026 06:20:00|8|3|0|8"},
        {"ordem sem caixa do produto no dia", 1003, 0, 9, ""},
        {"o outro produto", 1004, 0, 1, "8802|20/05/2026 07:00:00|10|1|0|10"},
    };
    for (const auto &c : casos) {
        // Run twice each: the second run is the prepared one.
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(abrir(sql::Q_PreEtiquetaUltimaDoLote, c.produto, c.preEtiqueta, c.ordem),
                      QString::fromUtf8(c.esperado))
                << c.caso;
            EXPECT_EQ(abrir(sql::Q_PreEtiqueta, c.produto, c.preEtiqueta, c.ordem), QString::fromUtf8(c.esperado))
                << c.caso << " (Q_PreEtiqueta)";
        }
    }
    executarScript(QStringLiteral("DELETE FROM zelta_pcp.pre_etiqueta WHERE id_pre_etiqueta BETWEEN 8800001 AND 8800007;"
                                  "DELETE FROM zelta_pcp.lote_separacao WHERE id_lote_separacao BETWEEN 8801 AND 8804"));
}
