// Statements run again are prepared on their session: transparently, once
// per session, never DDL or session settings, and again after the session
// is replaced or the server forgot them.
#include "db/DatabaseError.h"
#include "db/Query.h"
#include "db/Transacao.h"
#include "support/BancoTeste.h"
#include "support/Espera.h"
#include "support/SqlTeste.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <signal.h>

using namespace zelta;
using db::Query;

namespace {

// A component of its own, so the counts are this test's alone.
struct Preparo : ::testing::Test {
    const QString nome = QStringLiteral("t_preparo");
    db::Database db{nome};
    void SetUp() override {
        db.setParams({QStringLiteral("SERVER NAME=") + teste::conninfo()});
        db.open();
    }

    // Runs `sql` with :v bound, returns the first column as text and how
    // many round trips it took.
    std::pair<QString, uint64_t> rodar(const QString &sql, const Variant &v = Variant(int64_t(1))) {
        const uint64_t antes = db.comandos();
        Query q(nome);
        q.setSql(sql);
        if (db::Param *p = q.findParam(QStringLiteral("v"))) p->setValue(v);
        q.open();
        return {q.isEmpty() ? QString() : teste::texto(q.field(0)), db.comandos() - antes};
    }
    // Prepared statements of the component's session whose text has `trecho`.
    QString preparadasCom(const char *trecho) {
        Query q(nome);
        q.setSql(QStringLiteral("select count(*) from pg_prepared_statements where statement like :t"));
        q.paramByName(QStringLiteral("t")).setText(QStringLiteral("%") + QString::fromLatin1(trecho) + u'%');
        q.open();
        return teste::texto(q.field(0));
    }
    int pid() { return rodar(QStringLiteral("select pg_backend_pid() /* pid */")).first.toInt(); }
};

} // namespace

TEST_F(Preparo, TheSecondRunPreparesAndLaterRunsOnlyExecute) {
    const QString sql = QStringLiteral("select :v::int8 * 2 /* dobro */");
    struct Passo {
        int64_t valor;
        const char *esperado;
        uint64_t idas;  // round trips
    } passos[] = {
        {1, "2", 1},   // one-shot
        {2, "4", 2},   // prepared, then executed
        {3, "6", 1},   // executed only
        {-5, "-10", 1},
    };
    for (const Passo &p : passos) {
        const auto [valor, idas] = rodar(sql, Variant(p.valor));
        EXPECT_EQ(valor, QString::fromLatin1(p.esperado));
        EXPECT_EQ(idas, p.idas) << p.valor;
    }
    EXPECT_EQ(preparadasCom("dobro"), QStringLiteral("1"));
    // Another parameter type is another statement.
    EXPECT_EQ(rodar(sql, Variant(QStringLiteral("7"))).first, QStringLiteral("14"));
    EXPECT_EQ(rodar(sql, Variant(QStringLiteral("8"))).first, QStringLiteral("16"));
    EXPECT_EQ(preparadasCom("dobro"), QStringLiteral("2"));
}

TEST_F(Preparo, SettingsDdlAndCallsAreNeverPrepared) {
    teste::executar(QStringLiteral("create or replace procedure public.t_preparo_nada() language sql as $$ select 1 $$"), {},
                    nome);
    const char *const sqls[] = {
        "set application_name = 'zelta-preparo'",
        "create temp table if not exists t_preparo_ddl (n int)",
        "call public.t_preparo_nada()",
        "-- a comment first\nshow application_name",
    };
    for (const char *sql : sqls)
        for (int i = 0; i < 3; ++i) teste::executar(QString::fromLatin1(sql), {}, nome);
    EXPECT_EQ(db.preparadas(), 0u);
    EXPECT_EQ(preparadasCom("t_preparo"), QStringLiteral("0"));
    EXPECT_EQ(preparadasCom("application_name"), QStringLiteral("0"));
}

TEST_F(Preparo, ANewSessionPreparesAgain) {
    const int antes = pid();
    pid();
    ASSERT_EQ(preparadasCom("/* pid */"), QStringLiteral("1"));
    // The server ends the session while it is idle: the next statement runs
    // on a new one, where nothing is prepared yet.
    teste::executarAdmin(QStringLiteral("select pg_terminate_backend(%1)").arg(antes));
    // Gone from the server's list is not gone yet: the socket closes when
    // the backend's process has ended (signal 0 only asks whether it exists).
    ASSERT_TRUE(teste::esperarAte([&] { return ::kill(antes, 0) == -1 && errno == ESRCH; }));
    const int depois = pid();
    EXPECT_NE(depois, antes);
    EXPECT_EQ(db.preparadas(), 0u);
    EXPECT_EQ(pid(), depois);
    EXPECT_EQ(preparadasCom("/* pid */"), QStringLiteral("1"));
    EXPECT_EQ(db.preparadas(), 1u);

    // An adopted handle is another session too.
    PGconn *host = teste::novaConexao();
    db.setHandle(host);
    EXPECT_EQ(db.preparadas(), 0u);
    pid();
    pid();
    EXPECT_EQ(teste::valorEm(host, "select count(*) from pg_prepared_statements where statement like '%/* pid */%'"), "1");
    db.setHandle(nullptr);
    PQfinish(host);
}

TEST_F(Preparo, AStatementTheSessionForgotOrWhoseTableChangedRunsAgain) {
    teste::executar(QStringLiteral("create table if not exists public.t_preparo_tabela (a int)"), {}, nome);
    teste::executar(QStringLiteral("insert into public.t_preparo_tabela values (1)"), {}, nome);
    const QString sql = QStringLiteral("select * from public.t_preparo_tabela where a = :v");
    rodar(sql);
    rodar(sql);
    ASSERT_EQ(db.preparadas(), 1u);
    // The host (on its handle) may deallocate everything on the session.
    db.executeScript("deallocate all");
    EXPECT_EQ(rodar(sql).first, QStringLiteral("1"));
    rodar(sql);
    // A column added changes what "*" returns: the old plan is refused.
    teste::executar(QStringLiteral("alter table public.t_preparo_tabela add column b int default 5"));
    Query q(nome);
    q.setSql(sql);
    q.paramByName(QStringLiteral("v")).setInteger(1);
    q.open();
    EXPECT_EQ(q.fieldCount(), 2);
    EXPECT_EQ(teste::texto(q.fieldByName(QStringLiteral("B"))), QStringLiteral("5"));
    teste::executar(QStringLiteral("drop table public.t_preparo_tabela"));
}

TEST_F(Preparo, TransactionControlCountsAsRoundTrips) {
    const QString sql = QStringLiteral("select 1 /* escopo */");
    struct Caso {
        const char *caso;
        bool confirma;
        bool aninhada;
        uint64_t idas;
    } casos[] = {
        {"commit", true, false, 3},                  // BEGIN, statement, COMMIT
        {"rollback", false, false, 3},               // BEGIN, statement, ROLLBACK
        {"savepoint confirmado", true, true, 5},     // + SAVEPOINT, RELEASE
        {"savepoint desfeito", false, true, 5},      // + SAVEPOINT, ROLLBACK TO and RELEASE in one trip
    };
    rodar(sql);
    rodar(sql);  // prepared: later runs are one trip
    for (const Caso &c : casos) {
        const uint64_t antes = db.comandos();
        {
            db::Transacao t(db);
            if (c.aninhada) {
                db::Transacao s(db);
                rodar(sql);
                if (c.confirma) s.commit();
            } else {
                rodar(sql);
            }
            if (c.confirma) t.commit();
        }
        EXPECT_EQ(db.comandos() - antes, c.idas) << c.caso;
    }
}

TEST_F(Preparo, SwitchedOffEveryRunIsOneShot) {
    db.setPrepararComandos(false);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rodar(QStringLiteral("select :v::int8 /* sem preparo */")).second, 1u);
    EXPECT_EQ(db.preparadas(), 0u);
    EXPECT_EQ(preparadasCom("sem preparo"), QStringLiteral("0"));
}

TEST_F(Preparo, TwoComponentsOnOneAdoptedHandleKeepTheirOwnNames) {
    PGconn *host = teste::novaConexao();
    db::Database outro(QStringLiteral("t_preparo_outro"));
    db.setHandle(host);
    outro.setHandle(host);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rodar(QStringLiteral("select :v::int8 + 1 /* um */")).first, QStringLiteral("2"));
        Query q(QStringLiteral("t_preparo_outro"));
        q.setSql(QStringLiteral("select 7 /* outro */"));
        q.open();
        EXPECT_EQ(teste::texto(q.field(0)), QStringLiteral("7"));
    }
    EXPECT_EQ(teste::valorEm(host, "select count(*) from pg_prepared_statements"), "2");
    outro.setHandle(nullptr);
    db.setHandle(nullptr);
    PQfinish(host);
}
