// The window's, the cycle's pre-label checks', the PLC's, the peripherals'
// and the layout choice's statements on the demo plant.
#include "Demo.h"

#include "station/core/ConsultasCiclo.h"
#include "station/core/ConsultasEtiqueta.h"
#include "station/core/ConsultasJanela.h"
#include "station/core/ConsultasPerifericos.h"
#include "station/core/ConsultasPlc.h"
#include "db/NamedParams.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <gtest/gtest.h>
#include <string_view>

using namespace zelta;
using namespace zelta::teste;
namespace sql = zelta::estacao::sql;


TEST(ConsultasJanela, LinesParametersAndProcessesOfTheDemo) {
    garantirDemo();
    db::Query empresa = consulta(sql::Q_Empresa);
    empresa.open();
    EXPECT_EQ(linhas(empresa, {"ID_LINHA_PRODUCAO", "DESCRICAO", "FORNECEDOR_ESTEIRA_AUTOMAT", "TIMEOUT_PESAGEM"}),
              QStringLiteral("1|Esteira 1 - Desossa (CLP)|Asuan|,2|Esteira 2 - Embalagem (leitor e balança)|Leitor serial|3000,"
                             "0|TODAS||7000"));

    db::Query parametros = consulta(sql::Q_Parametros);
    parametros.paramByName(QStringLiteral("codigo_empresa")).setInteger(1);
    parametros.open();
    ASSERT_EQ(parametros.recordCount(), 1);
    EXPECT_EQ(linhas(parametros, {"PRODUCAO", "HORA_INICIO_DIA", "TARA_CARRETILHA", "HABILITADO_UE", "IMPRIME_EMPRESA", "SIF"}),
              QStringLiteral("101|05:00|8.5|0|1|1234"));
    // Only the length of HORA_TRANSACAO is checked: five characters, the same form as
    // HORA_INICIO_DIA's 05:00.
    EXPECT_EQ(parametros.fieldByName(QStringLiteral("HORA_TRANSACAO")).asString().size(), 5);

    db::Query processo = consulta(sql::Q_Processo);
    processo.paramByName(QStringLiteral("ID_LINHA_PRODUCAO")).setInteger(1);
    processo.open();
    EXPECT_EQ(linhas(processo, {"ID_PROCESSO", "DESCRICAO_PROCESSO", "DESCRICAO_ENTRADA", "DESCRICAO_SAIDA",
                                "CODIGO_ALMOXARIFADO", "POSSUI_PROCESSO_IRMAO"}),
              QStringLiteral("2|Embalagem|Automática|Manual|11|2"));
    processo.paramByName(QStringLiteral("ID_LINHA_PRODUCAO")).setInteger(2);
    processo.open();
    EXPECT_TRUE(processo.isEmpty());
}

// Rows that a plan node and its children read from a table (returned or
// filtered away), from EXPLAIN (ANALYZE, FORMAT JSON).
double linhasLidas(const QJsonObject &no, const QString &tabela) {
    // Each node on the table counts its per-loop rows (returned + removed by filter + removed by
    // recheck) times its loop count. For example, 3 returned and 2 filtered over 4 loops gives 20.
    // Keys a node lacks read as 0, and children under Plans are summed recursively.
    double n = 0;
    if (no.value(QStringLiteral("Relation Name")).toString() == tabela)
        n += (no.value(QStringLiteral("Actual Rows")).toDouble() + no.value(QStringLiteral("Rows Removed by Filter")).toDouble() +
              no.value(QStringLiteral("Rows Removed by Index Recheck")).toDouble()) *
             no.value(QStringLiteral("Actual Loops")).toDouble();
    for (const auto &filho : no.value(QStringLiteral("Plans")).toArray()) n += linhasLidas(filho.toObject(), tabela);
    return n;
}

// The window refreshes its line's log after every box: with a plant's lines'
// day in the table (here 25 busy lines), that must not read the other
// lines' rows, also once the server keeps one generic plan for the
// statement (as it does after a few runs on a station's session).
TEST(ConsultasJanela, ALinesLogReadsOnlyItsOwnRowsOnTheCachedPlan) {
    garantirDemo();
    constexpr int kOutraLinha = 500;
    // Both inserted ranges have ids above 990000000, so the single DELETE in Desfazer removes all
    // of them.
    executarScript(QStringLiteral(
        "INSERT INTO zelta_pcp.producao_automatica (id_producao_automatica, id_linha_producao, mensagem_erro) "
        "SELECT 990000000 + g, 1000 + g % 25, 'ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)' "
        "FROM generate_series(1, %1) g; "
        // Earlier days: a plant's log holds months of them.
        "INSERT INTO zelta_pcp.producao_automatica (id_producao_automatica, id_linha_producao, data_criacao, "
        "  mensagem_erro) "
        "SELECT 991000000 + g, 1000 + g % 25, zelta.sysdate() - interval '1 day' - g * interval '2 minutes', "
        "       'Gerado Lote Entrada' FROM generate_series(1, 20000) g; "
        // What autovacuum would know of the table by then.
        "ANALYZE zelta_pcp.producao_automatica").arg(kOutraLinha));
    // Reading every pre-label would reach this count, so staying below it shows the lookups were
    // per row.
    const double preEtiquetas = valor(QStringLiteral("SELECT count(*) FROM zelta_pcp.pre_etiqueta")).toDouble();
    // Each named parameter becomes a PREPARE argument. DATA_CRIACAO is typed timestamp and bound
    // to zelta.sysdate(); every other parameter is numeric and bound to the %1 placeholder, so all
    // of them get the same line number.
    const db::ParsedSql p = db::parseNamedParams(sql::MainTable);
    QStringList tipos, valores;
    for (const std::string &nome : p.names) {
        const bool data = db::upperAscii(nome) == "DATA_CRIACAO";
        tipos << (data ? QStringLiteral("timestamp") : QStringLiteral("numeric"));
        valores << (data ? QStringLiteral("zelta.sysdate()") : QStringLiteral("%1"));
    }
    // force_generic_plan makes the server plan without the bound values, the way a statement's
    // cached generic plan is made.
    executarScript(QStringLiteral("SET plan_cache_mode = force_generic_plan; PREPARE janela_generica (%1) AS %2")
                       .arg(tipos.join(u','), QString::fromStdString(p.sql)));
    // The destructor runs on every exit from the test, including a failed ASSERT. It drops the
    // prepared statement, restores the plan mode and deletes the inserted rows, so later tests see
    // the demo log as it was.
    struct Desfazer {
        ~Desfazer() {
            executarScript(QStringLiteral("DEALLOCATE janela_generica; RESET plan_cache_mode; "
                                          "DELETE FROM zelta_pcp.producao_automatica WHERE id_producao_automatica > 990000000"));
        }
    } desfazer;
    struct Caso {
        int linha;
        bool leTodas;
    };
    for (const Caso c : {Caso{2, false}, Caso{0, true}}) {
        const QString argumentos = valores.join(u',').arg(c.linha);
        // EXPLAIN ANALYZE actually executes the statement. Its JSON output is an array whose first
        // object holds the root under Plan.
        const auto plano = QJsonDocument::fromJson(
            valorTexto(QStringLiteral("EXPLAIN (ANALYZE, FORMAT JSON) EXECUTE janela_generica (%1)").arg(argumentos)).toUtf8());
        ASSERT_TRUE(plano.isArray()) << "line " << c.linha;
        const QJsonObject raiz = plano.array().at(0).toObject().value(QStringLiteral("Plan")).toObject();
        const double lidas = linhasLidas(raiz, QStringLiteral("producao_automatica"));
        if (c.leTodas) {
            EXPECT_GE(lidas, kOutraLinha) << "every line's log must read every line";
            continue;
        }
        EXPECT_LT(lidas, kOutraLinha) << "line " << c.linha << " read another line's rows:\n" << plano.toJson().toStdString();
        // A line's few rows have their pre-labels looked up one by one,
        // never every pre-label read.
        EXPECT_LT(linhasLidas(raiz, QStringLiteral("pre_etiqueta")), preEtiquetas)
            << "line " << c.linha << ":\n" << plano.toJson().toStdString();
    }
}

// MainTableDesde without a moment is MainTable (the two texts stay one
// statement), and from a moment on reads that part of the line's day only.
TEST(ConsultasJanela, LogFromAMomentIsTheDayFromThere) {
    garantirDemo();
    executarScript(QStringLiteral(
        "INSERT INTO zelta_pcp.producao_automatica (id_producao_automatica, id_linha_producao, data_criacao, mensagem_erro) "
        "SELECT 992000000 + g, 2, zelta.sysdate() - interval '20 minutes', 'ERROR_0022: Operação não permitida!' "
        "FROM generate_series(1, 300) g; "
        "INSERT INTO zelta_pcp.producao_automatica (id_producao_automatica, id_linha_producao, data_criacao, mensagem_erro) "
        "VALUES (992000400, 2, zelta.sysdate(), 'ERROR_0001: agora'), (992000401, NULL, zelta.sysdate(), 'ERROR_9996: x'); "
        "ANALYZE zelta_pcp.producao_automatica"));
    struct Desfazer {
        ~Desfazer() {
            executarScript(QStringLiteral("DELETE FROM zelta_pcp.producao_automatica WHERE id_producao_automatica >= 992000000"));
        }
    } desfazer;
    // Today's midnight is bound as data_criacao in both statements, so both read the same day.
    const DateTime hoje = DateTime::fromDate(DateTime::now().date());
    auto ler = [&](const char *sql, int linha, const Variant &desde) {
        db::Query q = consulta(sql);
        q.paramByName(QStringLiteral("data_criacao")).setDateTime(hoje);
        q.paramByName(QStringLiteral("id_linha_producao")).setInteger(linha);
        // Only MainTableDesde has a desde parameter. The string_view comparison is by text, not by
        // pointer.
        if (std::string_view(sql) == sql::MainTableDesde) q.paramByName(QStringLiteral("desde")).setValue(desde);
        q.open();
        return linhas(q, {"ID_PRODUCAO_AUTOMATICA", "ID_LINHA_PRODUCAO", "MENSAGEM", "CODIGO_PRODUTO", "PESO"});
    };
    for (const int linha : {0, 1, 2})
        EXPECT_EQ(ler(sql::MainTableDesde, linha, Variant()), ler(sql::MainTable, linha, Variant())) << "line " << linha;
    // Other tests of this program log rows today too: only this fixture's
    // rows are looked at.
    auto destes = [](const QString &saida) {
        QStringList r;
        for (const QString &l : saida.split(u',', Qt::SkipEmptyParts))
            if (l.section(u'|', 0, 0).toLongLong() >= 992000000) r << l.section(u'|', 0, 0);
        return r.join(u' ');
    };
    // The moment comes from the server's clock, one minute back. The twenty-minute-old rows fall
    // before it and the rows stamped now fall after it.
    const Variant minutoAtras = valor(QStringLiteral("SELECT zelta.sysdate() - interval '1 minute'"));
    EXPECT_EQ(destes(ler(sql::MainTableDesde, 2, minutoAtras)), QStringLiteral("992000400"));
    EXPECT_EQ(destes(ler(sql::MainTableDesde, 0, minutoAtras)), QStringLiteral("992000401 992000400"));
    EXPECT_EQ(destes(ler(sql::MainTable, 2, Variant())).count(u' '), 300) << "the whole day: 301 rows";
}

TEST(ConsultasCiclo, PreLabelAndLineChecks) {
    garantirDemo();
    struct Caso {
        const char *consulta;
        const char *texto;
        const char *param;
        int64_t valor;
        std::initializer_list<const char *> colunas;
        const char *esperado;
    } casos[] = {
        {"pre-label with its line's company", sql::Q_PreEtiquetaLinha, "id_pre_etiqueta", 1000000001,
         {"ID_LINHA_PRODUCAO", "AMOSTRA", "CODIGO_EMPRESA"}, "1|N|1"},
        {"unknown pre-label (ERROR_0004)", sql::Q_PreEtiquetaLinha, "id_pre_etiqueta", 0, {"ID_LINHA_PRODUCAO"}, ""},
        {"reader pre-label: a sample never collected", sql::Q_PreEtiquetaLeitor, "id_pre_etiqueta", 1000000399,
         {"ID_LINHA_PRODUCAO", "AMOSTRA", "DATA_COLETA_AMOSTRA"}, "1|S|"},
        {"reader line", sql::Q_LinhaProducao, "id_linha_producao", 2,
         {"TIPO_PROCESSO", "CODIGO_FABRICA", "TIMEOUT_PESAGEM", "IMPRIME_ETIQUETA_ERRO", "ID_LAYOUT_PRE_ETQ_ERRO"},
         "D|7|3000|0|103"},
        {"unknown line (ERROR_0014)", sql::Q_LinhaProducao, "id_linha_producao", 99, {"ID_LINHA_PRODUCAO"}, ""},
        {"a pre-label not produced yet", sql::Q_PreEtiquetaProduzida, "id_pre_etiqueta", 1000000002,
         {"ID_LOTE_ENTRADA"}, ""},
    };
    for (const Caso &c : casos) {
        db::Query q = consulta(c.texto);
        q.paramByName(QString::fromLatin1(c.param)).setInteger(c.valor);
        q.open();
        EXPECT_EQ(linhas(q, c.colunas), QString::fromUtf8(c.esperado)) << c.consulta;
    }

    // A line taken out of service is no longer the station's.
    executar(QStringLiteral("UPDATE zelta_pcp.linha_producao SET ativa = 0 WHERE id_linha_producao = 2"));
    db::Query linha = consulta(sql::Q_LinhaProducao);
    linha.paramByName(QStringLiteral("id_linha_producao")).setInteger(2);
    linha.open();
    EXPECT_TRUE(linha.isEmpty());
    executar(QStringLiteral("UPDATE zelta_pcp.linha_producao SET ativa = 1 WHERE id_linha_producao = 2"));
}

TEST(ConsultasPerifericos, PlcNamesAndScalesOfTheDemoWorkstation) {
    garantirDemo();
    db::Query plc = consulta(sql::Q_ParametrosPLC);
    plc.paramByName(QStringLiteral("codigo_empresa")).setInteger(1);
    plc.paramByName(QStringLiteral("estacao")).setText(QStringLiteral("ESTACAO-DEMO"));
    plc.open();
    EXPECT_EQ(linhas(plc, {"PLC_TAG_SERVER", "PLC_TAG_IDENTIFICADOR", "PLC_TAG_READ_ITEM1", "PLC_TAG_WRITE_ITEM1"}),
              QStringLiteral("opc.tcp://127.0.0.1:4840|ns=1;s=Esteira.Identificador|ns=1;s=Esteira.Dados|"
                             "ns=1;s=Esteira.Confirmacao"));

    // The thread binds the company as a floating value here.
    db::Query balanca = consulta(sql::Q_Balanca);
    balanca.paramByName(QStringLiteral("CODIGO_EMPRESA")).setFloat(1);
    balanca.paramByName(QStringLiteral("NOME_ESTACAO")).setText(QStringLiteral("ESTACAO-DEMO"));
    balanca.open();
    EXPECT_EQ(linhas(balanca, {"ID_PARAMETRO_BALANCA_ITEM", "PORTA", "INDICE", "PADRAO", "NOME_MODELO_BALANCA"}),
              QStringLiteral("1|/tmp/zelta-balanca|0|1|Genérica STX/ETX,2|127.0.0.1:4001|1|0|Genérica STX/ETX"));

    // The same workstation's list gives index 0 with its port and index 1 with an empty port.
    db::Query lista = consulta(sql::Q_ListaBalanca);
    lista.paramByName(QStringLiteral("CODIGO_EMPRESA")).setInteger(1);
    lista.paramByName(QStringLiteral("NOME_ESTACAO")).setText(QStringLiteral("ESTACAO-DEMO"));
    lista.open();
    EXPECT_EQ(linhas(lista, {"INDICE", "PORTA", "ID_PARAMETRO_BALANCA_ITEM"}),
              QStringLiteral("0|/tmp/zelta-balanca|1,1||2"));

    // Another workstation has no scale.
    balanca.paramByName(QStringLiteral("NOME_ESTACAO")).setText(QStringLiteral("OUTRA"));
    balanca.open();
    EXPECT_TRUE(balanca.isEmpty());
}

TEST(ConsultasEtiqueta, LayoutOfTheOrderItemOrOfTheMaterial) {
    garantirDemo();
    // The layout is chosen by the reprocessing flag, the product and the order id, the last one
    // bound as a float.
    db::Query ordem = consulta(sql::Q_Layout_Ordem);
    ordem.paramByName(QStringLiteral("layout_reprocesso")).setText(QStringLiteral("N"));
    ordem.paramByName(QStringLiteral("codigo_produto")).setText(QStringLiteral("40101"));
    ordem.paramByName(QStringLiteral("id_tabela_pcp")).setFloat(1);
    ordem.open();
    EXPECT_EQ(linhas(ordem, {"ID_LAYOUT_EXP", "ID_IDIOMA", "ATIVO"}), QStringLiteral("101|14|1"));
    // The demo items have no reprocessing layout.
    ordem.paramByName(QStringLiteral("layout_reprocesso")).setText(QStringLiteral("S"));
    ordem.open();
    // "|" means a row came back with both fields empty. This differs from the empty result for a
    // product the order does not make.
    EXPECT_EQ(linhas(ordem, {"ID_LAYOUT_EXP", "ATIVO"}), QStringLiteral("|"));
    // A product the order does not make.
    ordem.paramByName(QStringLiteral("id_tabela_pcp")).setFloat(2);
    ordem.paramByName(QStringLiteral("codigo_produto")).setText(QStringLiteral("40103"));
    ordem.open();
    EXPECT_TRUE(ordem.isEmpty());

    // This lookup uses only the material's product code, with no order.
    db::Query material = consulta(sql::Q_Layout);
    material.paramByName(QStringLiteral("CODIGO_PRODUTO")).setText(QStringLiteral("40103"));
    material.open();
    EXPECT_EQ(linhas(material, {"ID_LAYOUT_EXP", "ATIVO"}), QStringLiteral("101|1"));
}
