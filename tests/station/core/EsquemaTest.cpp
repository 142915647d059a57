// The station's schema on a fresh database, the demo plant on it, and the
// integrity rules the cycle relies on.
#include "Demo.h"

#include "db/DatabaseError.h"
#include "station/core/ConsultasRegistro.h"
#include "support/BancoTeste.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace zelta;
using namespace zelta::teste;

namespace {

// The SQLSTATE a statement fails with ("" when it runs).
QString falha(const QString &sql) {
    // Only db::DatabaseError is caught. Any other exception reaches the test.
    try {
        executar(sql);
    } catch (const db::DatabaseError &e) {
        return e.sqlstate();
    }
    // An empty QString compares equal to QString::fromLatin1(""), so cases expecting "" pass when
    // the statement runs.
    return {};
}

} // namespace

TEST(Esquema, DemoPlantLoadsTwiceAndFollowsTheProductionDay) {
    // The test program's database was built from the migrations; loading the
    // demo a second time must change nothing and fail nowhere.
    carregarDemo();
    // A second load right after the first must neither throw nor duplicate rows. The counts below
    // would show a duplicate.
    carregarDemo();
    garantirDemo();
    EXPECT_EQ(valorTexto(QStringLiteral("SELECT count(*) FROM zelta_pcp.linha_producao")), QStringLiteral("2"));
    EXPECT_EQ(valorTexto(QStringLiteral("SELECT string_agg(fornecedor_esteira_automat || '/' || coalesce(timeout_pesagem::text, '-'), ',' "
                                   "ORDER BY id_linha_producao) FROM zelta_pcp.linha_producao")),
              QStringLiteral("Asuan/-,Leitor serial/3000"));
    // Counts the pre-labels not yet tied to a lot and not marked as samples.
    EXPECT_EQ(valorTexto(QStringLiteral("SELECT count(*) FROM zelta_pcp.pre_etiqueta WHERE id_lote_separacao IS NULL "
                                   "AND amostra = 'N'")),
              QStringLiteral("600"));
    const QString dia = diaProducao().date().toString(Qt::ISODate);
    // string_agg over DISTINCT dates yields dia only when every order has that one date. A second
    // date would add ",<date>".
    EXPECT_EQ(valorTexto(QStringLiteral("SELECT string_agg(DISTINCT data_programacao::date::text, ',') FROM zelta_pcp.tabela_pcp")), dia);
    EXPECT_EQ(valorTexto(QStringLiteral("SELECT string_agg(DISTINCT data_lote::date::text, ',') FROM zelta_pcp.lote_separacao")), dia);
    // The grants given in garantirDemo go to the session user. These rows are the demo's own
    // grants to OPERADOR.
    EXPECT_EQ(valorTexto(QStringLiteral("SELECT count(*) FROM zelta_pcp.usuario_linha_producao WHERE usuario = 'OPERADOR'")),
              QStringLiteral("2"));
}

TEST(Esquema, DemoLayoutsFillEveryPlaceholderFromTheirDataStatement) {
    garantirDemo();
    // RETURNING gives the new log id. Layout 103 receives it as its box number, and its MENSAGEM
    // column must return this row's message.
    const QString numeroLog = valorTexto(QStringLiteral(
        "INSERT INTO zelta_pcp.producao_automatica (id_producao_automatica, id_linha_producao, string_plc, mensagem_erro) "
        "VALUES (nextval('zelta_pcp.sq_producao_automatica'), 1, '000040101100000000100%05%20000g', "
        "'ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)') RETURNING id_producao_automatica"));
    struct Caso {
        int layout;
        QString numeroCaixa;
        QString coluna;
        QString esperado;
    } casos[] = {
        {101, QStringLiteral("0000004711007"), QStringLiteral("CODIGO_BARRAS"), QStringLiteral("0000401010000004711007")},
        {103, numeroLog, QStringLiteral("MENSAGEM"), QStringLiteral("ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)")},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.layout);
        db::Query l;
        l.setSql(QStringLiteral("SELECT sql, layout_etiqueta, layout_etiqueta_300dpi FROM zelta_ven.layout_exp "
                                "WHERE id_layout_exp = :id AND novo_layout = 1"));
        // The id is bound as a float, as are the numeric parameters below.
        l.paramByName(QStringLiteral("id")).setFloat(c.layout);
        l.open();
        // ASSERT stops this case's run. Reading fields of an empty layout query would not mean
        // anything.
        ASSERT_FALSE(l.isEmpty());

        // Bound the way the label code binds its standard parameters.
        db::Query dados;
        dados.setSql(l.fieldByName(QStringLiteral("SQL")).asString());
        // Names are compared upper-cased. PESO_BRUTO gets 21.4 and any other PESO* name gets 20.0;
        // any DATA* name gets the production day. A name outside these fails the test but stays
        // unbound.
        for (int i = 0; i < dados.paramCount(); ++i) {
            db::Param &p = dados.param(i);
            const QString n = p.name().toUpper();
            if (n == u"NUMERO_CAIXA") p.setText(c.numeroCaixa);
            else if (n == u"CODIGO_PRODUTO") p.setText(QStringLiteral("40101"));
            else if (n == u"CODIGO_EMPRESA") p.setFloat(1);
            else if (n.startsWith(u"PESO")) p.setFloat(n == u"PESO_BRUTO" ? 21.4 : 20.0);
            else if (n.startsWith(u"DATA")) p.setDateTime(diaProducao());
            else ADD_FAILURE() << "parameter outside the label's list: " << n.toStdString();
        }
        dados.open();
        // The data statement must yield exactly one row, or the column check below would read
        // nothing meaningful.
        ASSERT_EQ(dados.recordCount(), 1);
        EXPECT_EQ(dados.fieldByName(c.coluna).asString(), c.esperado);

        // Both resolutions must be complete ZPL labels, framed by ^XA and ^XZ and carrying a ^BC
        // bar code.
        for (const char *coluna : {"LAYOUT_ETIQUETA", "LAYOUT_ETIQUETA_300DPI"}) {
            const QString zpl = l.fieldByName(QString::fromLatin1(coluna)).asString();
            EXPECT_TRUE(zpl.startsWith(u"^XA") && zpl.trimmed().endsWith(u"^XZ")) << coluna;
            EXPECT_TRUE(zpl.contains(u"^BC")) << coluna << ": Code 128 bar code";
            const QRegularExpression marca(QStringLiteral("<<([A-Z_0-9]+)>>"));
            // Every <<NAME>> placeholder must match a column of the data statement; findField must
            // give an index of 0 or more.
            for (auto m = marca.globalMatch(zpl); m.hasNext();) {
                const QString nome = m.next().captured(1);
                EXPECT_GE(dados.findField(nome), 0) << coluna << ": <<" << nome.toStdString() << ">> has no column";
            }
        }
    }
}

TEST(Esquema, IntegrityRulesHoldInTheDatabase) {
    garantirDemo();
    Entrada e;
    // A non-zero pre-label id is bound as a value, so the uniqueness on it applies from the second
    // entry on.
    e.idPreEtiqueta = 1000000010;
    gravarEntrada(e);
    // A second entry for the same pre-label is refused, however it comes.
    try {
        gravarEntrada(e);
        ADD_FAILURE() << "second entry for one pre-label was accepted";
    } catch (const db::DatabaseError &erro) {
        // 23505 is PostgreSQL's unique_violation.
        EXPECT_EQ(erro.sqlstate(), QStringLiteral("23505"));
    }
    // Entries made without a pre-label are not limited.
    Entrada manual;
    // idPreEtiqueta stays 0 and is bound as NULL, so both inserts must succeed.
    gravarEntrada(manual);
    gravarEntrada(manual);

    const QString dia = diaProducao().date().toString(Qt::ISODate);
    struct Caso {
        const char *regra;
        QString sql;
        const char *sqlstate;
    } casos[] = {
        {"one lot sequence per day, whatever the product",
         QStringLiteral("INSERT INTO zelta_pcp.lote_separacao (id_lote_separacao, codigo_empresa, data_lote, "
                        "sequencial_produto, sequencia_lote) VALUES (nextval('zelta_pcp.sq_lote_separacao'), 1, '%1', 1001, 1)")
             .arg(dia),
         "23505"},
        {"the same sequence on another day",
         QStringLiteral("INSERT INTO zelta_pcp.lote_separacao (id_lote_separacao, codigo_empresa, data_lote, "
                        "sequencial_produto, sequencia_lote) VALUES (nextval('zelta_pcp.sq_lote_separacao'), 1, "
                        "'%1'::date - 1, 1004, 1)")
             .arg(dia),
         ""},
        {"a lot is open or closed",
         QStringLiteral("UPDATE zelta_pcp.lote_separacao SET situacao = 'X' WHERE id_lote_separacao = 1"), "23514"},
        {"a pre-label belongs to a line",
         QStringLiteral("INSERT INTO zelta_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, sequencial_produto) "
                        "VALUES (5, 99, 1001)"), "23503"},
        {"a pre-label is printed for a product",
         QStringLiteral("INSERT INTO zelta_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao) VALUES (5, 1)"), "23502"},
        {"the log takes what the station knew: line 0, an unknown pre-label",
         QStringLiteral("INSERT INTO zelta_pcp.producao_automatica (id_producao_automatica, id_linha_producao, "
                        "id_pre_etiqueta, mensagem_erro) VALUES (nextval('zelta_pcp.sq_producao_automatica'), 0, 0, "
                        "'ERROR_0001: Não leitura de pré-etiqueta na balança')"),
         ""},
    };
    // 23505, 23514, 23503 and 23502 are PostgreSQL's unique, check, foreign key and not-null
    // violations. "" means the statement must run.
    for (const Caso &c : casos) EXPECT_EQ(falha(c.sql), QString::fromLatin1(c.sqlstate)) << c.regra;
    // The insert in the last case names no origem_automatica, so the value read here is one the
    // database filled in.
    EXPECT_EQ(valorTexto(QStringLiteral("SELECT origem_automatica FROM zelta_pcp.producao_automatica "
                                   "ORDER BY id_producao_automatica DESC LIMIT 1")),
              QStringLiteral("1"));
}
