// Connect and statement timeouts from the deployment settings.
#include "db/DatabaseError.h"
#include "db/Query.h"
#include "db/Transacao.h"
#include "support/BancoTeste.h"
#include "support/SqlTeste.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace zelta;
using db::Database;
using db::Query;
using db::TemposBanco;

namespace {

using ResultPtrHost = db::ResultPtr;

// The first value as text on a named database.
QString valor(const QString &banco, const QString &sql) { return teste::valorTexto(sql, {}, banco); }

} // namespace

TEST(TemposBanco, ReadFromTheSettingsFileWithDefaults) {
    QTemporaryDir pasta;
    struct Caso { const char *conteudo; int conexao; int comando; };
    const Caso casos[] = {
        {"[banco]\ntempo_conexao=3\ntempo_comando=250\n", 3, 250},
        {"[banco]\ntempo_comando=0\n", 10, 0},
        {"[banco]\ntempo_conexao=abc\ntempo_comando=-5\n", 10, 30000},
        {"[outra]\ntempo_conexao=3\n", 10, 30000},
    };
    for (const auto &c : casos) {
        const QString arquivo = pasta.filePath(QStringLiteral("modulo.ini"));
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.conteudo);
        f.close();
        const TemposBanco t = TemposBanco::daConfiguracao(arquivo);
        EXPECT_EQ(t.conexaoSegundos, c.conexao) << c.conteudo;
        EXPECT_EQ(t.comandoMs, c.comando) << c.conteudo;
    }
    const TemposBanco semArquivo = TemposBanco::daConfiguracao(pasta.filePath(QStringLiteral("nao_existe.ini")));
    EXPECT_EQ(semArquivo.conexaoSegundos, 10);
    EXPECT_EQ(semArquivo.comandoMs, 30000);
}

TEST(TemposBanco, OwnConnectionCancelsAStatementThatRunsTooLong) {
    Database db(QStringLiteral("t_tempo"));
    db.setTempos({10, 200});
    db.setParams({QStringLiteral("SERVER NAME=") + teste::conninfo()});
    EXPECT_EQ(valor(QStringLiteral("t_tempo"), QStringLiteral("show statement_timeout")), QStringLiteral("200ms"));
    try {
        valor(QStringLiteral("t_tempo"), QStringLiteral("select pg_sleep(5)::text"));
        ADD_FAILURE() << "o comando não foi cancelado";
    } catch (const db::DatabaseError &e) {
        EXPECT_EQ(e.sqlstate(), QStringLiteral("57014"));
    }
    // The session goes on.
    EXPECT_EQ(valor(QStringLiteral("t_tempo"), QStringLiteral("select 1")), QStringLiteral("1"));
}

TEST(TemposBanco, HostSessionGetsTheTimeoutOnlyInsideAScope) {
    PGconn *host = teste::novaConexao();
    ASSERT_EQ(PQstatus(host), CONNECTION_OK);
    {
        Database db(QStringLiteral("t_tempo_host"));
        db.setTempos({10, 200});
        db.setHandle(host);
        const QString sql = QStringLiteral("show statement_timeout");
        EXPECT_EQ(valor(QStringLiteral("t_tempo_host"), sql), QStringLiteral("0"));
        {
            db::Transacao t(db);
            EXPECT_EQ(valor(QStringLiteral("t_tempo_host"), sql), QStringLiteral("200ms"));
            try {
                valor(QStringLiteral("t_tempo_host"), QStringLiteral("select pg_sleep(5)::text"));
                ADD_FAILURE() << "o comando não foi cancelado";
            } catch (const db::DatabaseError &e) {
                EXPECT_EQ(e.sqlstate(), QStringLiteral("57014"));
            }
        }
        EXPECT_EQ(valor(QStringLiteral("t_tempo_host"), sql), QStringLiteral("0"));
    }
    PQfinish(host);
}

// Outside a scope the host's session keeps its own statement_timeout, and
// each of our statements is held to ours all the same (cancelled past it):
// a slow one fails with 57014, prepared or not, the lock is free at once
// and the host's own statements stay unlimited.
TEST(TemposBanco, HostSessionStatementOutsideAScopeIsCancelledAtTheLimit) {
    PGconn *host = teste::novaConexao();
    ASSERT_EQ(PQstatus(host), CONNECTION_OK);
    {
        const QString nome = QStringLiteral("t_tempo_host_avulso");
        Database db(nome);
        db.setTempos({10, 200});
        db.setHandle(host);
        for (int vez = 1; vez <= 3; ++vez) { // the second run on is prepared
            try {
                valor(nome, QStringLiteral("select pg_sleep(5)::text"));
                ADD_FAILURE() << "o comando não foi cancelado, vez " << vez;
            } catch (const db::DatabaseError &e) {
                EXPECT_EQ(e.sqlstate(), QStringLiteral("57014")) << vez;
                EXPECT_FALSE(e.conexaoPerdida()) << vez;
            }
        }
        EXPECT_EQ(db.preparadas(), 1u);

        // Another thread's statement gets the connection's lock at once.
        auto outro = std::async(std::launch::async, [&] { return valor(nome, QStringLiteral("select 'livre'")); });
        ASSERT_EQ(outro.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        EXPECT_EQ(outro.get(), QStringLiteral("livre"));

        // Nothing of ours stays on the host's session.
        EXPECT_EQ(valor(nome, QStringLiteral("show statement_timeout")), QStringLiteral("0"));
        ResultPtrHost r(PQexec(host, "select pg_sleep(0.4)"));
        EXPECT_EQ(PQresultStatus(r.get()), PGRES_TUPLES_OK) << PQresultErrorMessage(r.get());
    }
    PQfinish(host);
}

TEST(TemposBanco, ConnectToASilentPortGivesUp) {
    // A loopback port that takes the TCP connection and never answers.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(s, 4), 0);
    socklen_t n = sizeof a;
    ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr *>(&a), &n), 0);

    Database db(QStringLiteral("t_mudo"));
    db.setTempos({1, 0});
    db.setParams({QStringLiteral("SERVER NAME=host=127.0.0.1 port=%1 dbname=x").arg(ntohs(a.sin_port))});
    try {
        db.open();
        ADD_FAILURE() << "conectou a uma porta muda";
    } catch (const db::DatabaseError &e) {
        EXPECT_TRUE(e.conexaoPerdida()) << e.sqlstate().toStdString();
    }
    EXPECT_FALSE(db.connected());
    ::close(s);
}
