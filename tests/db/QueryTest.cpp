#include "core/Erro.h"
#include "core/FormatSettings.h"
#include "db/DatabaseError.h"
#include "db/Query.h"
#include "support/BancoTeste.h"
#include "support/SqlTeste.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

using namespace zelta;
using db::Query;

TEST(Query, ResultTypesBecomeVariants) {
    Query q;
    q.setSql(QStringLiteral(
        "select 1::int2 a, 2::int4 b, 9000000000::int8 c, 1.5::float8 d, 2.25::numeric e, "
        "timestamp '2026-12-15 10:30:00' f, date '2026-12-15' g, 'ação'::text h, "
        "'\\x00ff41'::bytea i, true j, null::text k, 'x'::varchar(5) l"));
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.fieldByName("A").value(), Variant(int32_t(1)));
    EXPECT_EQ(q.fieldByName("B").value(), Variant(int32_t(2)));
    EXPECT_EQ(q.fieldByName("C").value(), Variant(int64_t(9000000000LL)));
    EXPECT_EQ(q.fieldByName("D").value(), Variant(1.5));
    EXPECT_EQ(q.fieldByName("E").value(), Variant(2.25));
    EXPECT_EQ(q.fieldByName("F").asDateTime().toIso(), QStringLiteral("2026-12-15 10:30:00.000000"));
    EXPECT_DOUBLE_EQ(q.fieldByName("G").asDateTime().dias, 46371.0);
    EXPECT_EQ(q.fieldByName("H").asString(), QStringLiteral("ação"));
    EXPECT_EQ(q.fieldByName("I").value(), Variant(QByteArray("\x00\xff\x41", 3)));
    EXPECT_EQ(q.fieldByName("J").value(), Variant(true));
    EXPECT_TRUE(q.fieldByName("K").isNull());
    EXPECT_EQ(q.field(11).value().type(), VariantType::Text);
}

TEST(Query, BoundValuesRoundTrip) {
    struct Caso {
        Variant valor;
        const char *tipo;
    };
    const QByteArray blob("\x00\x01\xfe\xff", 4);
    const Caso casos[] = {
        {Variant(int32_t(-7)), "int4"},
        {Variant(int64_t(1) << 40), "int8"},
        {Variant(0.1), "float8"},
        {Variant(-1234.5678), "numeric"},
        {Variant(DateTime::fromDate({2026, 12, 15}, {23, 59, 58, 500})), "timestamp"},
        {Variant(DateTime::fromDate({1850, 1, 2}, {6, 0})), "timestamp"},
        {Variant(QStringLiteral("Frigorífico São João – ç ü 😀")), "text"},
        {Variant(blob), "bytea"},
        {Variant(false), "bool"},
        {Variant(), "text"},
    };
    for (const auto &c : casos) {
        Query q;
        q.setSql(QStringLiteral("select :v::%1 v").arg(QLatin1String(c.tipo)));
        q.paramByName("v").setValue(c.valor);
        q.open();
        const Variant volta = q.fieldByName("v").value();
        if (c.valor.type() == VariantType::DateTime)
            EXPECT_EQ(volta.toDateTime().toIso(), c.valor.toDateTime().toIso());
        else if (c.valor.type() == VariantType::Double)
            EXPECT_DOUBLE_EQ(volta.toDouble(), c.valor.toDouble());
        else if (c.valor.type() == VariantType::Int32 || c.valor.type() == VariantType::Int64)
            EXPECT_EQ(volta.toInt64(), c.valor.toInt64());
        else
            EXPECT_EQ(volta, c.valor) << c.tipo;
    }
}

TEST(Query, TypedSettersAndDeclaredTypes) {
    Query q;
    q.setSql(QStringLiteral("select :t t, :i + 1 i, :f * 2 f, :d d, :n n, :z z"));
    q.paramByName("t").setText(QStringLiteral("abc"));
    q.paramByName("i").setInteger(41);
    q.paramByName("f").setFloat(1.25);
    q.paramByName("d").setDateTime(DateTime::fromDate({2026, 1, 2}));
    q.paramByName("n").setNull();
    // A declared type converts the value it is given.
    q.paramByName("z").setDataType(db::FieldType::Float);
    q.paramByName("z").setValue(Variant(int32_t(3)));
    q.open();
    EXPECT_EQ(q.fieldByName("t").asString(), QStringLiteral("abc"));
    EXPECT_EQ(q.fieldByName("i").asInteger(), 42);
    EXPECT_DOUBLE_EQ(q.fieldByName("f").asFloat(), 2.5);
    EXPECT_EQ(q.fieldByName("d").asDateTime().date(), QDate(2026, 1, 2));
    EXPECT_TRUE(q.fieldByName("n").isNull());
    EXPECT_EQ(q.fieldByName("z").value(), Variant(3.0));

    q.paramByName("z").setDataType(db::FieldType::DateTime);
    EXPECT_THROW(q.paramByName("z").setValue(Variant(QStringLiteral("não é data"))), Erro);
}

TEST(Query, TextParametersMeetNumericColumnsAndEmptyTextIsNull) {
    // Text is left for the server to read in the column's type.
    EXPECT_EQ(teste::valor(QStringLiteral("select 1 where 5::numeric = '5'")).toInt32(), 1);
    Query q;
    q.setSql(QStringLiteral("select count(*) c from (values (5::numeric)) t(n) where n = :k"));
    q.paramByName("k").setText(QStringLiteral("5"));
    q.open();
    EXPECT_EQ(q.fieldByName("c").asInteger(), 1);
    q.paramByName("k").setText(QString());
    q.open();
    EXPECT_EQ(q.fieldByName("c").asInteger(), 0);
    q.setSql(QStringLiteral("select coalesce(:k, 'vazio') e, :n::numeric is null n"));
    q.paramByName("k").setText(QString());
    q.paramByName("n").setFloat(1);
    q.paramByName("n").setNull();
    q.open();
    EXPECT_EQ(q.fieldByName("e").asString(), QStringLiteral("vazio"));
    EXPECT_EQ(q.fieldByName("n").value(), Variant(true));
    q.setSql(QStringLiteral("select :n is null n"));
    q.open(); // a null of a declared type needs no cast
    EXPECT_EQ(q.fieldByName("n").value(), Variant(true));
}

TEST(Query, ListsBindAsOneArrayForAny) {
    // Each list comes back element by element as the server read it, and
    // "= ANY" matches exactly its members, also once the statement is
    // prepared (the second run) and when a list replaces a single value.
    struct Caso {
        const char *nome;
        std::vector<double> numeros;
        QStringList textos;
        bool texto;
        const char *elementos;  // array_to_string(..., '|', 'NULL')
        const char *busca;      // a value that must be found ('' none)
    };
    const Caso casos[] = {
        {"números", {3, 1, 2}, {}, false, "3|1|2", "2"},
        {"decimais e negativos", {-1.5, 1000000, 0.1}, {}, false, "-1.5|1000000|0.1", "1000000"},
        {"chaves grandes", {123456789012.0}, {}, false, "123456789012", "123456789012"},
        {"lista vazia", {}, {}, false, "", ""},
        {"textos", {}, {QStringLiteral("a"), QStringLiteral("São João")}, true, "a|São João", "São João"},
        {"aspas, barras, vírgulas e chaves", {}, {QStringLiteral("a\"b"), QStringLiteral("c\\d"),
                                                 QStringLiteral("e,f"), QStringLiteral("{g}")},
         true, "a\"b|c\\d|e,f|{g}", "c\\d"},
        {"texto vazio e NULL em palavras", {}, {QString(), QStringLiteral("NULL")}, true, "|NULL", "NULL"},
        {"texto vazio sem lista", {}, {}, true, "", ""},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        for (int vez = 0; vez < 2; ++vez) {
            Query q;
            q.setSql(QStringLiteral("select array_to_string(:l, '|', 'NULL') e, cardinality(:l) n, "
                                    "(select count(*) from unnest(:l) u where u::text = :b) achados"));
            if (c.texto)
                q.paramByName("l").setTextos(c.textos);
            else
                q.paramByName("l").setNumeros(c.numeros);
            q.paramByName("b").setText(QString::fromUtf8(c.busca));
            q.open();
            EXPECT_EQ(q.fieldByName("e").asString(), QString::fromUtf8(c.elementos));
            EXPECT_EQ(q.fieldByName("n").asInteger(), c.texto ? c.textos.size() : qsizetype(c.numeros.size()));
            EXPECT_EQ(q.fieldByName("achados").asInteger(), *c.busca ? 1 : 0);
        }
    }

    Query q;
    q.setSql(QStringLiteral("select count(*) c from generate_series(1, 10) n where n::numeric = any(:ids)"));
    q.paramByName("ids").setNumeros({2, 4, 99});
    q.open();
    EXPECT_EQ(q.fieldByName("c").asInteger(), 2);
    q.paramByName("ids").setNumeros({});
    q.open();
    EXPECT_EQ(q.fieldByName("c").asInteger(), 0);
    // A single value set afterwards binds as itself again.
    q.setSql(QStringLiteral("select :ids::text v"));
    q.paramByName("ids").setFloat(7);
    q.open();
    EXPECT_EQ(q.fieldByName("v").asString(), QStringLiteral("7"));
}

TEST(Query, ColumnNamesAsTheErpReportsThem) {
    Query q;
    q.setSql(QStringLiteral("select 1 nome, 2 \"Data\", 3 \"USER\", 4 Misto, 5 \"minusculo\""));
    q.open();
    const QStringList esperado{"NOME", "Data", "USER", "MISTO", "MINUSCULO"};
    for (int i = 0; i < q.fieldCount(); ++i) EXPECT_EQ(q.field(i).fieldName(), esperado[i]);
    // Look-ups ignore case.
    EXPECT_EQ(q.fieldByName("data").asInteger(), 2);
    EXPECT_EQ(q.fieldByName("Nome").asInteger(), 1);
    EXPECT_EQ(q.findField("nada"), -1);
    EXPECT_THROW(q.fieldByName("nada"), Erro);
    EXPECT_THROW(q.field(9), Erro);
}

TEST(Query, RowsAreWalkedInOrder) {
    Query q;
    q.setSql(QStringLiteral("select g from generate_series(1, 3) g order by g"));
    q.open();
    int soma = 0, linhas = 0;
    for (; !q.eof(); q.next()) {
        soma += q.fieldByName("G").asInteger();
        ++linhas;
    }
    EXPECT_EQ(linhas, 3);
    EXPECT_EQ(soma, 6);
    q.first();
    EXPECT_EQ(q.fieldByName("G").asInteger(), 1);
    q.close();
    EXPECT_TRUE(q.eof());
    EXPECT_FALSE(q.active());
}

TEST(Query, ErrorsCarryTheServerMessageAndSqlstate) {
    struct Caso {
        const char *sql;
        const char *sqlstate;
        const char *trecho;
    };
    const Caso casos[] = {
        {"select * from tabela_que_nao_existe", "42P01", "tabela_que_nao_existe"},
        {"select 1/0", "22012", "division by zero"},
        {"selec 1", "42601", "syntax error"},
        {"select nextval('zelta_pcp.nao_existe')", "42P01", "nao_existe"},
    };
    for (const auto &c : casos) {
        Query q;
        q.setSql(QString::fromUtf8(c.sql));
        try {
            q.open();
            ADD_FAILURE() << c.sql;
        } catch (const db::DatabaseError &e) {
            EXPECT_EQ(e.sqlstate().toStdString(), c.sqlstate) << c.sql;
            EXPECT_TRUE(e.mensagem().contains(QString::fromUtf8(c.trecho))) << e.mensagem().toStdString();
        }
    }
}

TEST(Query, ParameterMistakesAreReported) {
    Query q;
    q.setSql(QStringLiteral("select :a a"));
    EXPECT_THROW(q.paramByName("b"), Erro);
    EXPECT_THROW(q.open(), Erro); // :a has no value
    // A parameter keeps its value when the text changes but keeps the name.
    q.paramByName("A").setInteger(7);
    q.setSql(QStringLiteral("select :a + 1 a"));
    q.open();
    EXPECT_EQ(q.fieldByName("a").asInteger(), 8);
}

TEST(Query, ExecSqlCommitsEachStatementAndCountsRows) {
    Query q;
    q.setSql(QStringLiteral("create table if not exists public.t_exec (n int)"));
    q.execSql();
    q.setSql(QStringLiteral("insert into public.t_exec select generate_series(1, :n)"));
    q.paramByName("n").setInteger(4);
    q.execSql();
    EXPECT_EQ(q.rowsAffected(), 4);
    // Another connection sees the rows at once: nothing waits for a commit.
    PGconn *c = teste::novaConexao();
    EXPECT_EQ(teste::valorEm(c, "select count(*) from public.t_exec"), "4");
    PQfinish(c);
}

TEST(Query, UnknownDatabaseNameIsAnError) {
    Query q(QStringLiteral("Outro_Banco"));
    q.setSql(QStringLiteral("select 1"));
    EXPECT_THROW(q.open(), Erro);
    Query minusculo(QStringLiteral("data_base"));
    minusculo.setSql(QStringLiteral("select 1 um"));
    minusculo.open();
    EXPECT_EQ(minusculo.fieldByName("um").asInteger(), 1);
}

TEST(Query, OneConnectionServesManyThreads) {
    Query prep;
    prep.setSql(QStringLiteral("create table if not exists public.t_threads (t int, n int, s text)"));
    prep.execSql();
    constexpr int kThreads = 6, kVoltas = 150;
    std::atomic<int> falhas{0};
    std::vector<std::thread> ts;
    for (int t = 0; t < kThreads; ++t) {
        ts.emplace_back([t, &falhas] {
            for (int i = 0; i < kVoltas; ++i) {
                try {
                    Query ins;
                    ins.setSql(QStringLiteral("insert into public.t_threads values (:t, :n, :s)"));
                    ins.paramByName("t").setInteger(t);
                    ins.paramByName("n").setInteger(i);
                    ins.paramByName("s").setText(QStringLiteral("linha %1 ç").arg(i));
                    ins.execSql();
                    Query sel;
                    sel.setSql(QStringLiteral("select :n * 2 d, :s s"));
                    sel.paramByName("n").setInteger(i);
                    sel.paramByName("s").setText(QString::number(t));
                    sel.open();
                    if (sel.fieldByName("d").asInteger() != i * 2 || sel.fieldByName("s").asString() != QString::number(t))
                        ++falhas;
                } catch (...) {
                    ++falhas;
                }
            }
        });
    }
    for (auto &th : ts) th.join();
    EXPECT_EQ(falhas.load(), 0);
    Query q;
    q.setSql(QStringLiteral("select count(*) c, count(distinct (t, n)) d from public.t_threads"));
    q.open();
    EXPECT_EQ(q.fieldByName("c").asInteger(), kThreads * kVoltas);
    EXPECT_EQ(q.fieldByName("d").asInteger(), kThreads * kVoltas);
}
