// The transaction scope on the shared connection, with real threads.
#include "db/DatabaseError.h"
#include "db/Query.h"
#include "db/Transacao.h"
#include "support/BancoTeste.h"
#include "support/SqlTeste.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace zelta;
using db::Query;
using db::Transacao;

namespace {

using teste::executar;

// Writes one row through a Query given no database name, so it runs on the shared test connection
// and lands inside whatever Transacao is open on it; any failure leaves as an exception.
void inserir(const QString &valor) {
    Query q;
    q.setSql(QStringLiteral("insert into t_escopo (valor) values (:v)"));
    q.paramByName("v").setText(valor);
    q.execSql();
}

// What another session sees: only committed rows.
QString linhasGravadas() {
    // A connection of its own sees only what the shared session has committed, and string_agg with
    // its ordering makes the answer predictable, for example rows "3" and "1" come back as "1,3".
    PGconn *c = teste::novaConexao();
    const QString v =
        QString::fromStdString(teste::valorEm(c, "select string_agg(valor, ',' order by valor) from t_escopo"));
    PQfinish(c);
    return v;
}

// Every test starts from an empty t_escopo: the first run creates the table, and the truncate
// drops rows left by earlier tests.
class Escopo : public ::testing::Test {
protected:
    void SetUp() override {
        executar(QStringLiteral("create table if not exists t_escopo (valor text)"));
        executar(QStringLiteral("truncate t_escopo"));
    }
};

} // namespace

TEST_F(Escopo, CommitKeepsRowsAndEveryOtherEndLeavesNothing) {
    {
        Transacao t;
        inserir(QStringLiteral("a"));
        // The insert is still uncommitted, so the other session reads nothing.
        EXPECT_EQ(linhasGravadas(), QString()); // not yet visible elsewhere
        t.commit();
    }
    EXPECT_EQ(linhasGravadas(), QStringLiteral("a"));

    { // ends without commit
        Transacao t;
        inserir(QStringLiteral("b"));
    }
    // Leaving the scope through an exception must undo its work just as a plain exit does, so
    // after both blocks only "a" remains and the connection is out of any transaction.
    try { // unwinds
        Transacao t;
        inserir(QStringLiteral("c"));
        throw std::runtime_error("falha no meio");
    } catch (const std::runtime_error &) {
    }
    EXPECT_EQ(linhasGravadas(), QStringLiteral("a"));
    EXPECT_FALSE(teste::banco().emTransacao());

    // A failure inside that the caller swallowed: COMMIT would roll back, so
    // it raises instead of pretending.
    Transacao t;
    inserir(QStringLiteral("d"));
    // The division by zero aborts the server transaction, and the test swallows the error; the
    // later commit must then surface SQLSTATE 25P02 (current transaction aborted) instead of
    // letting the rollback pass for a commit.
    EXPECT_THROW(executar(QStringLiteral("select 1/0")), db::DatabaseError);
    try {
        t.commit();
        ADD_FAILURE() << "commit depois de uma falha";
    } catch (const db::DatabaseError &e) {
        EXPECT_EQ(e.sqlstate(), QStringLiteral("25P02"));
    }
    EXPECT_EQ(linhasGravadas(), QStringLiteral("a"));
    // The failed commit ends the scope, so a second commit is refused with Erro.
    EXPECT_THROW(t.commit(), Erro); // already over
}

TEST_F(Escopo, NestedScopeIsASavepoint) {
    {
        Transacao externa;
        inserir(QStringLiteral("1"));
        {
            // A scope opened while another is active is nested; its failure rolls back only to its
            // savepoint, so "2" is lost while "1" and the outer transaction survive.
            Transacao desfeita;
            EXPECT_TRUE(desfeita.aninhada());
            inserir(QStringLiteral("2"));
            EXPECT_THROW(executar(QStringLiteral("select 1/0")), db::DatabaseError);
        } // back to the savepoint, the outer transaction goes on
        {
            Transacao mantida;
            inserir(QStringLiteral("3"));
            mantida.commit();
        }
        // Committing the inner scope publishes nothing; other sessions see "1,3" only after the
        // outer commit.
        EXPECT_EQ(linhasGravadas(), QString());
        externa.commit();
    }
    EXPECT_EQ(linhasGravadas(), QStringLiteral("1,3"));
}

TEST_F(Escopo, AnotherThreadsStatementWaitsForTheScopeToEnd) {
    std::mutex m;
    std::condition_variable cv;
    bool comecou = false;
    bool terminou = false;
    QString erroOutra;
    std::thread outra;
    {
        Transacao t;
        inserir(QStringLiteral("desta"));
        // The other thread tries to use the same connection while this scope holds it, and it
        // flags comecou first so the main thread knows it has started.
        outra = std::thread([&] {
            {
                std::lock_guard g(m);
                comecou = true;
            }
            cv.notify_all();
            try {
                inserir(QStringLiteral("da outra"));
            } catch (const std::exception &e) {
                erroOutra = QString::fromUtf8(e.what());
            }
            std::lock_guard g(m);
            terminou = true;
        });
        std::unique_lock g(m);
        cv.wait(g, [&] { return comecou; });
        // Room for the other thread to barge in, were the scope not holding
        // the connection.
        cv.wait_for(g, std::chrono::milliseconds(150), [&] { return terminou; });
        EXPECT_FALSE(terminou);
    } // rolled back: had the other insert landed inside, it would be gone too
    outra.join();
    EXPECT_EQ(erroOutra, QString());
    EXPECT_EQ(linhasGravadas(), QStringLiteral("da outra"));
}

TEST_F(Escopo, LostConnectionInsideAScopeRaisesUntilItEnds) {
    // A Database with its own name gives this test its own connection, so killing its backend
    // leaves the shared test connection alone.
    db::Database db(QStringLiteral("t_perdida"));
    db.setParams({QStringLiteral("SERVER NAME=") + teste::conninfo()});
    const auto pid = [] {
        Query q(QStringLiteral("t_perdida"));
        q.setSql(QStringLiteral("select pg_backend_pid() pid"));
        q.open();
        return q.fieldByName("pid").asInteger();
    };
    const int antes = pid();
    {
        Transacao t(db);
        executar(QStringLiteral("create temp table t_some (n int)"), {}, QStringLiteral("t_perdida"));
        // An admin connection ends this session's backend in the middle of the transaction.
        teste::executarAdmin(QStringLiteral("select pg_terminate_backend(%1)").arg(antes));
        // Both attempts must fail as a lost connection; a silent reconnect would put later
        // statements in a new session, outside the transaction the scope opened.
        for (int i = 0; i < 2; ++i) {
            try {
                pid();
                ADD_FAILURE() << "reconectou no meio da transação";
            } catch (const db::DatabaseError &e) {
                EXPECT_TRUE(e.conexaoPerdida()) << e.textoTecnico().toStdString();
            }
        }
        // The commit fails too, and once the scope is over the next statement reconnects, with a
        // different backend pid.
        EXPECT_THROW(t.commit(), db::DatabaseError);
    }
    // Outside the scope the own connection comes back.
    EXPECT_NE(pid(), antes);
    EXPECT_FALSE(db.emTransacao());
}
