// Order and product resolution, tare and the pieces check on the demo plant.
#include "Demo.h"

#include "station/core/ConsultasOrdem.h"
#include "station/core/ConsultasPeso.h"

#include <gtest/gtest.h>

using namespace zelta;
using namespace zelta::teste;
namespace sql = zelta::estacao::sql;

namespace {

QString ordemDefault(const QString &produto, int linha, int processo) {
    db::Query q = consulta(sql::Q_OrdemProducaoDefault);
    q.paramByName(QStringLiteral("codigo_empresa")).setInteger(1);
    q.paramByName(QStringLiteral("codigo_produto")).setText(produto);
    q.paramByName(QStringLiteral("id_linha_producao")).setInteger(linha);
    q.paramByName(QStringLiteral("id_processo")).setInteger(processo);
    q.paramByName(QStringLiteral("data")).setDateTime(diaProducao());
    q.open();
    return linhas(q, {"ID_TABELA_PCP", "ID_ITEM_TABELA_PCP", "GENERICA"});
}

} // namespace

TEST(ConsultasOrdem, CandidateOrdersOfTheDayAndOfTheCompanyDefault) {
    garantirDemo();
    EXPECT_EQ(ordemDefault(QStringLiteral("40101"), 1, 2), QStringLiteral("000000001|11|0"));
    EXPECT_EQ(ordemDefault(QStringLiteral("0"), 1, 2),
              QStringLiteral("000000001|11|0,000000001|12|0,000000001|13|0,000000001|14|0"));
    EXPECT_EQ(ordemDefault(QStringLiteral("40101"), 1, 1), QString()) << "items of another process";
    EXPECT_EQ(ordemDefault(QStringLiteral("40101"), 2, 0), QStringLiteral("000000002|21|0"));

    // The company's default order comes first, once, even when it is also
    // scheduled for the day.
    executar(QStringLiteral("INSERT INTO zelta_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, id_linha_producao, descricao) "
                            "VALUES (820, 1, 2, 'genérica') ON CONFLICT DO NOTHING"));
    executar(QStringLiteral("INSERT INTO zelta_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto) "
                            "VALUES (821, 820, 1001) ON CONFLICT DO NOTHING"));
    executar(QStringLiteral("UPDATE zelta_pcp.parametros SET id_tabela_pcp = 820 WHERE codigo_empresa = 1"));
    EXPECT_EQ(ordemDefault(QStringLiteral("40101"), 2, 0), QStringLiteral("000000820|821|1,000000002|21|0"));
    executar(QStringLiteral("UPDATE zelta_pcp.parametros SET id_tabela_pcp = 2 WHERE codigo_empresa = 1"));
    EXPECT_EQ(ordemDefault(QStringLiteral("40101"), 2, 0), QStringLiteral("000000002|21|0"));

    // Under production control an order is offered once its timing started.
    executar(QStringLiteral("UPDATE zelta_pcp.parametros SET id_tabela_pcp = NULL, utiliza_controle_producao = 1 "
                            "WHERE codigo_empresa = 1"));
    EXPECT_EQ(ordemDefault(QStringLiteral("40101"), 2, 0), QString());
    executar(QStringLiteral("INSERT INTO zelta_pcp.historico_horas_tabela_pcp (id_historico_horas_tabela_pcp, "
                            "id_tabela_pcp, data_hora_inicio) VALUES (20, 2, zelta.sysdate())"));
    EXPECT_EQ(ordemDefault(QStringLiteral("40101"), 2, 0), QStringLiteral("000000002|21|0"));
    executar(QStringLiteral("UPDATE zelta_pcp.parametros SET utiliza_controle_producao = 0 WHERE codigo_empresa = 1"));
    executar(QStringLiteral("DELETE FROM zelta_pcp.historico_horas_tabela_pcp WHERE id_historico_horas_tabela_pcp = 20"));
}

TEST(ConsultasOrdem, PriorityOrderAndTheChosenItem) {
    garantirDemo();
    db::Query prioridade = consulta(sql::Q_Prioridade_OP);
    prioridade.paramByName(QStringLiteral("codigo_produto")).setText(QStringLiteral("40102"));
    prioridade.paramByName(QStringLiteral("id_linha_producao")).setInteger(2);
    prioridade.paramByName(QStringLiteral("id_processo")).setInteger(0);
    prioridade.open();
    EXPECT_EQ(linhas(prioridade, {"ID_TABELA_PCP", "ID_ITEM_TABELA_PCP", "GENERICA", "DESCRICAO"}),
              QStringLiteral("000000002|22|0|Embalagem do dia - Esteira 2"));
    EXPECT_EQ(prioridade.fieldByName(QStringLiteral("DATA_ETIQUETA_ORDEM")).asDateTime().date(), diaProducao().date());

    // Both demo orders are candidates; the lines do not let the user
    // choose, so only the first item by priority is kept.
    db::Query ordem = consulta(sql::Q_OrdemProducao);
    ordem.paramByName(QStringLiteral("ordens")).setNumeros({2, 1});
    ordem.paramByName(QStringLiteral("codigo_produto")).setText(QStringLiteral("40101"));
    ordem.open();
    const std::initializer_list<const char *> colunas = {"ID_TABELA_PCP", "ID_ITEM_TABELA_PCP", "CODIGO_ALMOXARIFADO",
                                                         "UNIDADE_PRODUZIDA_PALLET", "ENDERECAR_AUTOMATICAMENTE"};
    EXPECT_EQ(linhas(ordem, colunas), QStringLiteral("1|11|11|Kg|0"));
    EXPECT_EQ(ordem.fieldByName(QStringLiteral("DESCRICAO")).asString(), QStringLiteral("1 - Desossa do dia - Esteira 1"));
    executar(QStringLiteral("UPDATE zelta_pcp.linha_producao SET permite_selecionar_op = 1"));
    ordem.open();
    EXPECT_EQ(linhas(ordem, {"ID_TABELA_PCP", "ID_ITEM_TABELA_PCP"}), QStringLiteral("1|11,2|21"));
    executar(QStringLiteral("UPDATE zelta_pcp.linha_producao SET permite_selecionar_op = 0"));
    // An order without an open item for the product still answers, without item.
    ordem.paramByName(QStringLiteral("codigo_produto")).setText(QStringLiteral("40104"));
    ordem.open();
    EXPECT_EQ(linhas(ordem, {"ID_TABELA_PCP", "ID_ITEM_TABELA_PCP"}), QStringLiteral("1|14"));
    // No item of the product in any candidate order: the row still reads a
    // pallet unit of "Kg" and no automatic addressing, as an item would.
    ordem.paramByName(QStringLiteral("codigo_produto")).setText(QStringLiteral("49999"));
    ordem.open();
    EXPECT_EQ(linhas(ordem, {"ID_ITEM_TABELA_PCP", "UNIDADE_PRODUZIDA_PALLET", "ENDERECAR_AUTOMATICAMENTE"}),
              QStringLiteral("|Kg|0"));

    db::Query situacao = consulta(sql::Q_SituacaoItem);
    situacao.paramByName(QStringLiteral("id_item_tabela_pcp")).setInteger(11);
    situacao.open();
    EXPECT_EQ(linhas(situacao, {"SITUACAO", "ID_PROCESSO"}), QStringLiteral("A|2"));

    for (const char *texto : {sql::Q_ControlePecaOrdemVenda, sql::Q_ControlePecaMercadoInterno}) {
        db::Query q = consulta(texto);
        if (q.findParam(QStringLiteral("ID_ORDEM_VENDA"))) q.paramByName(QStringLiteral("ID_ORDEM_VENDA")).setFloat(1);
        q.open();
        EXPECT_EQ(linhas(q, {"UTILIZA_CONTROLE_PECA"}), QStringLiteral("0"));
    }
}

TEST(ConsultasOrdem, ProductDetailsWithAndWithoutTheOrderItem) {
    garantirDemo();
    db::Query q = consulta(sql::Q_DetalhesProduto);
    auto abrir = [&](int ordem, int item, const char *produto, const char *origem) {
        q.paramByName(QStringLiteral("ordem_producao")).setInteger(ordem);
        q.paramByName(QStringLiteral("id_item_tabela_pcp")).setInteger(item);
        q.paramByName(QStringLiteral("codigo_produto")).setText(QString::fromLatin1(produto));
        q.paramByName(QStringLiteral("origem")).setText(QString::fromLatin1(origem));
        q.open();
    };
    abrir(1, 11, "40101", "P");
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(linhas(q, {"SEQUENCIAL_PRODUTO", "ORIGEM", "ID_TABELA_PCP", "ID_ITEM_TABELA_PCP", "OPERACAO",
                         "QTD_MINIMA_PECAS", "QTD_MAXIMA_PECAS", "QUANTIDADE_PRODUZIR", "DIAS_VALIDADE",
                         "TIPO_UNIDADE_MEDIDA", "LIMITE_MINIMO_PESO", "LIMITE_MAXIMO_PESO", "ID_PARAMETRO_LOTE",
                         "ID_IDIOMA", "ID_LAYOUT_EXP", "PESO_BRUTO", "EXIGE_ETIQUETA_INTERNA"}),
              QStringLiteral("1001|P|1|11|P|1|12|420|30|U|10|30|1|14|101|21.5|0"));
    EXPECT_EQ(q.fieldByName(QStringLiteral("DATA_VALIDADE")).asDateTime().date(), diaProducao().date().addDays(30));
    EXPECT_EQ(q.fieldByName(QStringLiteral("NUMERO_LOTE")).asString(), diaProducao().date().toString(QStringLiteral("yyMMdd")));

    // The validity date is the label (or slaughter) date plus the days, with
    // its time of day, as a date plus a number of days keeps it.
    executar(QStringLiteral("UPDATE zelta_pcp.item_tabela_pcp SET data_etiqueta = date_trunc('day', data_etiqueta) "
                            "+ interval '14 hours 30 minutes' WHERE id_item_tabela_pcp = 11"));
    abrir(1, 11, "40101", "P");
    EXPECT_EQ(q.fieldByName(QStringLiteral("DATA_VALIDADE")).asDateTime().toIso(),
              diaProducao().date().addDays(30).toString(QStringLiteral("yyyy-MM-dd")) +
                  QStringLiteral(" 14:30:00.000000"));
    executar(QStringLiteral("UPDATE zelta_pcp.item_tabela_pcp SET data_etiqueta = date_trunc('day', data_etiqueta) "
                            "WHERE id_item_tabela_pcp = 11"));

    // Standard-weight and carcass rules come with the product.
    abrir(1, 12, "40102", "P");
    EXPECT_EQ(linhas(q, {"PERMITE_PESO_PADRAO", "TIPO_PESO_PADRAO", "PESO_LIQUIDO", "VARIACAO_PESO_PADRAO_MINIMO",
                         "VARIACAO_PESO_PADRAO_MAXIMO"}),
              QStringLiteral("1|V|12|0.2|0.3"));
    abrir(1, 13, "40103", "P");
    EXPECT_EQ(linhas(q, {"TIPO_CLASSIFICACAO", "UTILIZA_GANCHEIRA", "TARA_GANCHEIRA", "TARA_CARRETILHA"}),
              QStringLiteral("CCO|1||"));

    // An item of another order: the product alone, limits 0, the product's
    // validity days.
    abrir(2, 11, "40101", "P");
    EXPECT_EQ(linhas(q, {"SEQUENCIAL_PRODUTO", "ID_ITEM_TABELA_PCP", "QTD_MAXIMA_PECAS", "DIAS_VALIDADE",
                         "TIPO_UNIDADE_MEDIDA", "DATA_VALIDADE"}),
              QStringLiteral("1001||0|30|U|"));
    // An origin that matches neither the order nor the product line.
    abrir(1, 11, "40101", "T");
    EXPECT_TRUE(q.isEmpty());
}

TEST(ConsultasPeso, TareOfTheBox) {
    garantirDemo();
    executar(QStringLiteral("UPDATE zelta_pcp.item_tabela_pcp SET tara_ordem_producao = 1.0, tara_embalagem = 0.3 "
                            "WHERE id_item_tabela_pcp = 13"));
    struct Caso {
        int pecas;
        int item;
        const char *produto;
        const char *esperado;
    } casos[] = {
        // box 1.2 kg, wrapping 0.02 kg a piece
        {10, 11, "40101", "0|0|1.2|0|0.2|1.4"},
        // plastic bag 0.05 kg in a 0.8 kg box, wrapping 0.01 kg a piece
        {5, 12, "40102", "1|0.05|0.8|0|0.1|0.9"},
        // the item's own tares win
        {1, 13, "40103", "0|0|1|1.3|0.3|0"},
    };
    for (const Caso &c : casos) {
        db::Query q = consulta(sql::Q_Tara);
        q.paramByName(QStringLiteral("p_qtd_pc")).setInteger(c.pecas);
        q.paramByName(QStringLiteral("id_item_tabela_pcp")).setFloat(c.item);
        q.paramByName(QStringLiteral("codigo_produto")).setText(QString::fromLatin1(c.produto));
        q.open();
        EXPECT_EQ(linhas(q, {"UTILIZA_EMBALAGEM_PLASTICA", "PESO_EMBALAGEM_PLASTICA", "PESO_EMBALAGEM",
                             "TARA_EMBALAGEM_PRG", "TARA_EMBALAGEM", "TARA_TOTAL"}),
                  QString::fromLatin1(c.esperado))
            << c.produto;
    }
    executar(QStringLiteral("UPDATE zelta_pcp.item_tabela_pcp SET tara_ordem_producao = NULL, tara_embalagem = NULL "
                            "WHERE id_item_tabela_pcp = 13"));
}

TEST(ConsultasPeso, PiecesLeftFromTheRawMaterial) {
    garantirDemo();
    // An order of its own: 1001 yields 3 pieces a head and shares a raw
    // material group with 1002; 1004 composes 1001.
    executar(QStringLiteral(
        "INSERT INTO zelta_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, id_linha_producao, descricao, data_programacao) "
        "VALUES (830, 1, 1, 'rastreabilidade', zelta.sysdate()::date)"));
    executar(QStringLiteral(
        "INSERT INTO zelta_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, "
        "fator_rastreabilidade_desossa) VALUES (831, 830, 1001, 3), (832, 830, 1002, NULL), (833, 830, 1004, 1)"));
    executar(QStringLiteral("INSERT INTO zelta_pcp.grupo_materia_prima VALUES (1, 1001), (1, 1002), (2, 1004)"));
    executar(QStringLiteral("INSERT INTO zelta_pcp.ordem_producao (id_ordem_producao, id_tabela_pcp, id_linha_producao) "
                            "VALUES (1, 830, 1)"));
    // Five heads count: three of the group, two of no group; 1004's group
    // is another raw material.
    executar(QStringLiteral(
        "INSERT INTO zelta_pec.pesagem_desossa (id_pesagem_desossa, id_ordem_producao, sequencial_produto, peso) "
        "SELECT n, 1, CASE WHEN n <= 3 THEN 1002 WHEN n <= 5 THEN 1003 ELSE 1004 END, 100 FROM generate_series(1, 6) n"));
    auto restante = [] {
        db::Query q = consulta(sql::Q_ValidarEtiqueta);
        q.paramByName(QStringLiteral("ID_ITEM_TABELA_PCP")).setFloat(831);
        q.paramByName(QStringLiteral("CODIGO_PRODUTO")).setText(QStringLiteral("40101 ").trimmed());
        q.open();
        return linhas(q, {"QUANTIDADE_PC_RESTANTE"});
    };
    EXPECT_EQ(restante(), QStringLiteral("15"));

    Entrada e;
    e.idTabelaPcp = 830;
    e.idProcesso = 0;
    e.idItemTabelaPcp = 831;
    e.sequencialProduto = 1001;
    e.quantidade = 4;
    gravarEntrada(e);  // the product itself
    e.idItemTabelaPcp = 832;
    e.sequencialProduto = 1002;
    e.quantidade = 3;
    gravarEntrada(e);  // a product of its group: 3 pieces / factor 1 * 3
    EXPECT_EQ(restante(), QStringLiteral("2"));

    e.idItemTabelaPcp = 833;
    e.sequencialProduto = 1004;
    e.quantidade = 1;
    gravarEntrada(e);
    e.sequencialProduto = 1003;
    gravarEntrada(e);
    // Composition, step by step: each family row and what is left after it.
    const struct {
        const char *caso;
        const char *familia;  // (id, product, component)
        const char *esperado;
    } composicao[] = {
        {"componente da própria família", "(1, 1001, 1004)", "1"},
        {"a mesma linha de família outra vez", "(2, 1001, 1004)", "1"},
        {"componente de outro produto do grupo", "(3, 1002, 1003)", "0"},
        {"esse componente listado outra vez", "(4, 1002, 1003)", "0"},
    };
    for (const auto &c : composicao) {
        executar(QStringLiteral("INSERT INTO zelta_pcp.familia_composicao_produto VALUES %1")
                     .arg(QString::fromLatin1(c.familia)));
        EXPECT_EQ(restante(), QString::fromLatin1(c.esperado)) << c.caso;
    }
}

TEST(ConsultasPeso, PiecesLeftFromClassifiedCarcasses) {
    garantirDemo();
    // A slaughter line's order: carcasses of its slaughter day count by the
    // classification the destination's traceability model accepts.
    executar(QStringLiteral(
        "INSERT INTO zelta_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, tipo_processo) "
        "VALUES (840, 1, 'abate', 'M')"));
    executar(QStringLiteral(
        "INSERT INTO zelta_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, id_linha_producao, descricao, data_programacao) "
        "VALUES (840, 1, 840, 'abate do dia', '2026-03-05')"));
    executar(QStringLiteral(
        "INSERT INTO zelta_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, id_ordem_venda, "
        "fator_rastreabilidade_desossa) VALUES (841, 840, 1003, 1, 2), (842, 840, 1001, NULL, 1)"));
    executar(QStringLiteral(
        "INSERT INTO zelta_pec.ordem_compra_gado VALUES (1, 1, '2026-03-05 06:00'), (2, 1, '2026-03-04 06:00')"));
    executar(QStringLiteral("INSERT INTO zelta_pec.registro_abate VALUES (1, 1, 10), (2, 2, 11)"));
    executar(QStringLiteral(
        "INSERT INTO zelta_pec.carcaca_pesagem (id_carcaca_pesagem, id_registro_abate, id_item_tabela_pcp, "
        "resultado_classificacao, peso) VALUES (1, 1, 841, 'EX', 120), (2, 1, 841, 'EX', 118), (3, 1, 841, 'NR', 121), "
        "(4, 2, 841, 'EX', 119), (5, 1, 842, 'NR', 117), (6, 1, 842, 'XX', 116)"));
    auto restante = [](int item, const char *produto) {
        db::Query q = consulta(sql::Q_ValidarEtiqueta);
        q.paramByName(QStringLiteral("ID_ITEM_TABELA_PCP")).setFloat(item);
        q.paramByName(QStringLiteral("CODIGO_PRODUTO")).setText(QString::fromLatin1(produto));
        q.open();
        return linhas(q, {"QUANTIDADE_PC_RESTANTE"});
    };
    // Destination EXP, model 'S': only 'EX' of the order's slaughter day.
    EXPECT_EQ(restante(841, "40103"), QStringLiteral("4"));
    // Model 'N' also takes 'NR'.
    executar(QStringLiteral("UPDATE zelta_pec.destino_abate SET modelo_rastreabilidade = 'N' WHERE id_destino_abate = 2"));
    EXPECT_EQ(restante(841, "40103"), QStringLiteral("6"));
    executar(QStringLiteral("UPDATE zelta_pec.destino_abate SET modelo_rastreabilidade = 'S' WHERE id_destino_abate = 2"));
    // No sales order: the domestic market's default destination decides, by
    // the same classification rule.
    executar(QStringLiteral(
        "INSERT INTO zelta_pec.carcaca_pesagem (id_carcaca_pesagem, id_registro_abate, id_item_tabela_pcp, "
        "resultado_classificacao, peso) VALUES (7, 1, 842, 'EX', 115)"));
    const struct {
        const char *caso;
        const char *destinoPadrao;  // SET of the default destination (1)
        const char *esperado;
    } semVenda[] = {
        {"modelo N: EX e NR", "modelo_rastreabilidade = 'N'", "2"},
        {"modelo S: só EX", "modelo_rastreabilidade = 'S'", "1"},
        {"modelo B: só EX", "modelo_rastreabilidade = 'B'", "1"},
        {"sem modelo", "modelo_rastreabilidade = NULL", "0"},
        {"sem destino padrão", "modelo_rastreabilidade = 'N', tipo_destino = NULL", "0"},
    };
    for (const auto &c : semVenda) {
        executar(QStringLiteral("UPDATE zelta_pec.destino_abate SET %1 WHERE id_destino_abate = 1")
                     .arg(QString::fromLatin1(c.destinoPadrao)));
        EXPECT_EQ(restante(842, "40101"), QString::fromLatin1(c.esperado)) << c.caso;
    }
    executar(QStringLiteral(
        "UPDATE zelta_pec.destino_abate SET modelo_rastreabilidade = 'N', tipo_destino = 'D' WHERE id_destino_abate = 1"));
    // The product must be the item's.
    EXPECT_EQ(restante(841, "40101"), QString());
}
