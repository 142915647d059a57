/*
 * Exercises the IN-clause table zelta.clausula_in on the test database: each value is stored under
 * an integer key in a column chosen by its type, clearing a key leaves other keys alone,
 * unsupported types raise an error and add no row, and ListaClausulaIn keeps a key's rows only
 * while it lives, also across threads sharing a session and when an exception unwinds.
 */
#include "core/Erro.h"
#include "db/Query.h"
#include "rotinas/ClausulaIn.h"
#include "support/BancoTeste.h"

#include <gtest/gtest.h>

#include <thread>

using namespace zelta;

TEST(ClausulaIn, EachTypeGoesToItsColumn) {
    LimpaClausulaIn(9);
    InsereClausulaIn(9, Variant(int32_t(42)));
    InsereClausulaIn(9, Variant(1.5));
    InsereClausulaIn(9, Variant(DateTime::fromDate({2026, 12, 15}, {8, 30})));
    InsereClausulaIn(9, Variant(QStringLiteral("ação")));
    InsereClausulaIn(8, Variant(int32_t(1))); // another key

    db::Query q;
    q.setSql(QStringLiteral("select numero, data, caracter from zelta.clausula_in where chave = :c order by numero, data, caracter"));
    q.paramByName("c").setInteger(9);
    q.open();
    // Ascending order in PostgreSQL puts nulls last, so the two numeric rows come first (1.5, then
    // 42), then the date row, then the text row.
    ASSERT_EQ(q.recordCount(), 4);
    EXPECT_DOUBLE_EQ(q.fieldByName("NUMERO").asFloat(), 1.5);
    q.next();
    EXPECT_DOUBLE_EQ(q.fieldByName("NUMERO").asFloat(), 42);
    // Each value fills only its own column; the other columns of its row stay null.
    EXPECT_TRUE(q.fieldByName("DATA").isNull());
    q.next();
    EXPECT_EQ(q.fieldByName("DATA").asDateTime().toIso(), QStringLiteral("2026-12-15 08:30:00.000000"));
    EXPECT_TRUE(q.fieldByName("NUMERO").isNull());
    q.next();
    EXPECT_EQ(q.fieldByName("CARACTER").asString(), QStringLiteral("ação"));

    LimpaClausulaIn(9);
    q.open();
    EXPECT_TRUE(q.isEmpty());
    q.paramByName("c").setInteger(8);
    q.open();
    EXPECT_EQ(q.recordCount(), 1); // other keys are left alone
}

TEST(ClausulaIn, UnsupportedTypesAreRefusedBeforeAnyStatement) {
    LimpaClausulaIn(7);
    // A null variant, a 64-bit integer, a boolean and a byte array are each expected to be refused
    // with the same message.
    for (const Variant &v : {Variant(), Variant(int64_t(5)), Variant(true), Variant(QByteArray("x"))}) {
        try {
            InsereClausulaIn(7, v);
            // Reached only when no error was thrown; the type name shows which value got through.
            ADD_FAILURE() << nomeTipo(v.type());
        } catch (const Erro &e) {
            EXPECT_EQ(e.mensagem(), QStringLiteral("Tipo de dado inválido!"));
        }
    }
    db::Query q;
    q.setSql(QStringLiteral("select count(*) n from zelta.clausula_in where chave = 7"));
    q.open();
    EXPECT_EQ(q.fieldByName("n").asInteger(), 0);
}

namespace {

QList<int> valoresDaChave(int32_t chave) {
    db::Query q;
    q.setSql(QStringLiteral("select numero from zelta.clausula_in where chave = :c order by numero"));
    q.paramByName("c").setInteger(chave);
    q.open();
    QList<int> v;
    for (; !q.eof(); q.next()) v << q.fieldByName("NUMERO").asInteger();
    return v;
}

} // namespace

TEST(ClausulaIn, TwoThreadsFillingTheSameKeySeeOnlyTheirOwnList) {
    // Both threads share one session; each fills key 9 with its own values
    // and reads them back, as the order look-up does.
    const auto trabalhar = [](int base, QString *falha) {
        for (int volta = 0; volta < 60 && falha->isEmpty(); ++volta) {
            QList<int> esperado;
            ListaClausulaIn lista(9);
            for (int i = 0; i < 4; ++i) {
                lista.insere(Variant(int32_t(base + i)));
                esperado << base + i;
            }
            // Reading back exactly this thread's four values shows the other thread's rows under
            // key 9 are not seen here; a mismatch ends the loop through falha.
            const QList<int> lido = valoresDaChave(9);
            if (lido != esperado) {
                *falha = QStringLiteral("volta %1: ").arg(volta);
                for (int n : lido) *falha += QString::number(n) + u' ';
            }
        }
    };
    QString falhaA, falhaB;
    std::thread a(trabalhar, 100, &falhaA);
    std::thread b(trabalhar, 200, &falhaB);
    a.join();
    b.join();
    EXPECT_TRUE(falhaA.isEmpty()) << falhaA.toStdString();
    EXPECT_TRUE(falhaB.isEmpty()) << falhaB.toStdString();
    EXPECT_TRUE(valoresDaChave(9).isEmpty()); // nothing of either list remains
}

TEST(ClausulaIn, ListKeepsTheCallersWorkAndUndoesAllOnAnException) {
    db::Query q;
    q.setSql(QStringLiteral("create table if not exists t_lista (n int)"));
    q.execSql();
    const auto gravar = [](int n) {
        db::Query i;
        i.setSql(QStringLiteral("insert into t_lista values (:n)"));
        i.paramByName("n").setInteger(n);
        i.execSql();
    };
    {
        ListaClausulaIn lista(5);
        lista.insere(Variant(int32_t(1)));
        // The list goes out of scope normally; its key 5 rows are removed, but the row 1 written
        // meanwhile stays.
        gravar(1);
    }
    try {
        ListaClausulaIn lista(5);
        lista.insere(Variant(int32_t(2)));
        gravar(2);
        throw Erro(QStringLiteral("falha"));
    } catch (const Erro &) {
    }
    q.setSql(QStringLiteral("select string_agg(n::text, ',') v from t_lista"));
    q.open();
    // Only 1 remains: the exception unwound the second list and took with it the row 2 written
    // while it lived.
    EXPECT_EQ(q.fieldByName("v").asString(), QStringLiteral("1"));
    EXPECT_TRUE(valoresDaChave(5).isEmpty());
}
