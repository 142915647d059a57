#include "core/Erro.h"
#include "db/Query.h"
#include "rotinas/ClausulaIn.h"
#include "support/BancoTeste.h"

#include <gtest/gtest.h>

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
    ASSERT_EQ(q.recordCount(), 4);
    EXPECT_DOUBLE_EQ(q.fieldByName("NUMERO").asFloat(), 1.5);
    q.next();
    EXPECT_DOUBLE_EQ(q.fieldByName("NUMERO").asFloat(), 42);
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
    for (const Variant &v : {Variant(), Variant(int64_t(5)), Variant(true), Variant(QByteArray("x"))}) {
        try {
            InsereClausulaIn(7, v);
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
