#include "core/Erro.h"
#include "db/DatabaseError.h"
#include "db/Query.h"
#include "support/BancoTeste.h"

#include <gtest/gtest.h>

using namespace zelta;
using db::Database;
using db::Query;

namespace {

int pidDoServidor(const QString &banco) {
    Query q(banco);
    q.setSql(QStringLiteral("select pg_backend_pid() pid"));
    q.open();
    return q.fieldByName("pid").asInteger();
}

} // namespace

TEST(Database, NamesAreFoundWithoutRegardToCase) {
    EXPECT_EQ(&Database::byName(QStringLiteral("DATA_BASE")), &teste::banco());
    EXPECT_EQ(Database::findByName(QStringLiteral("nenhum")), nullptr);
    EXPECT_THROW(Database outro(QStringLiteral("data_base")), Erro);
}

TEST(Database, ParameterListLookupsTakeTheFirstLine) {
    Database db(QStringLiteral("t_params"));
    db.setParams({QStringLiteral("USER NAME=a"), QStringLiteral("user name=b"), QStringLiteral("LANGUAGE=3")});
    EXPECT_EQ(db.paramValue(QStringLiteral("User Name")), QStringLiteral("a"));
    EXPECT_EQ(db.paramValue(QStringLiteral("LANGUAGE")), QStringLiteral("3"));
    EXPECT_EQ(db.paramValue(QStringLiteral("nada")), QString());
}

TEST(Database, AdoptedHandleIsUsedButNeverClosed) {
    PGconn *host = teste::novaConexao();
    ASSERT_EQ(PQstatus(host), CONNECTION_OK);
    {
        Database db(QStringLiteral("t_host"));
        int hooks = 0;
        db.setAfterConnect([&](Database &) { ++hooks; });
        db.setHandle(host);
        EXPECT_TRUE(db.connected());
        EXPECT_FALSE(db.ownsConnection());
        EXPECT_EQ(pidDoServidor(QStringLiteral("t_host")), PQbackendPID(host));
        EXPECT_EQ(hooks, 0); // adopting a handle is not connecting
        // The parameter list can change only while no handle is installed.
        EXPECT_THROW(db.setParams({QStringLiteral("A=1")}), Erro);
        db.setHandle(nullptr);
        db.setParams({QStringLiteral("A=1")});
        db.setHandle(host);
    }
    // The component is gone; the host's connection still works.
    EXPECT_EQ(PQstatus(host), CONNECTION_OK);
    PGresult *r = PQexec(host, "select 1");
    EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK);
    PQclear(r);
    PQfinish(host);
}

TEST(Database, OwnConnectionRunsTheHookAndRecoversFromALostSession) {
    Database db(QStringLiteral("t_own"));
    db.setParams({QStringLiteral("SERVER NAME=") + teste::conninfo()});
    int hooks = 0;
    db.setAfterConnect([&](Database &d) {
        ++hooks;
        Query q(d.databaseName());
        q.setSql(QStringLiteral("CALL zelta.pkg_zelta__set_empresa(:e)"));
        q.paramByName("e").setFloat(7);
        q.execSql();
    });
    const int pid1 = pidDoServidor(QStringLiteral("t_own"));
    EXPECT_EQ(hooks, 1);
    EXPECT_TRUE(db.ownsConnection());

    teste::executarAdmin(QStringLiteral("select pg_terminate_backend(%1)").arg(pid1));
    // The statement that meets the dead session fails; the next one reconnects.
    int pid2 = 0;
    for (int tentativa = 0; tentativa < 2 && pid2 == 0; ++tentativa) {
        try {
            pid2 = pidDoServidor(QStringLiteral("t_own"));
        } catch (const db::DatabaseError &e) {
            EXPECT_TRUE(e.conexaoPerdida()) << e.textoTecnico().toStdString();
        }
    }
    EXPECT_NE(pid2, 0);
    EXPECT_NE(pid2, pid1);
    EXPECT_EQ(hooks, 2);
    Query q(QStringLiteral("t_own"));
    q.setSql(QStringLiteral("select zelta.pkg_zelta__get_empresa() e"));
    q.open();
    EXPECT_EQ(q.fieldByName("e").asInteger(), 7);
}

TEST(Database, FailingHookLeavesNoHalfPreparedConnection) {
    Database db(QStringLiteral("t_hook"));
    db.setParams({QStringLiteral("SERVER NAME=") + teste::conninfo()});
    db.setAfterConnect([](Database &d) {
        Query q(d.databaseName());
        q.setSql(QStringLiteral("CALL zelta.procedimento_inexistente()"));
        q.execSql();
    });
    Query q(QStringLiteral("t_hook"));
    q.setSql(QStringLiteral("select 1"));
    EXPECT_THROW(q.open(), db::DatabaseError);
    EXPECT_FALSE(db.connected());
}

TEST(Database, BadServerIsAConnectionError) {
    struct Caso { QStringList params; QString trecho; };
    const Caso casos[] = {
        {{QStringLiteral("SERVER NAME=dbname=banco_que_nao_existe")}, QStringLiteral("banco_que_nao_existe")},
        {{QStringLiteral("SERVER NAME=") + teste::conninfo(), QStringLiteral("USER NAME=ninguem"),
          QStringLiteral("PASSWORD=segredo-xyz")}, QStringLiteral("ninguem")},
    };
    for (const auto &c : casos) {
        Database db(QStringLiteral("t_ruim"));
        db.setParams(c.params);
        try {
            db.open();
            ADD_FAILURE();
        } catch (const db::DatabaseError &e) {
            EXPECT_EQ(e.sqlstate(), QStringLiteral("08001"));
            EXPECT_TRUE(e.mensagem().contains(c.trecho)) << e.mensagem().toStdString();
            EXPECT_FALSE(e.textoTecnico().contains(QStringLiteral("segredo-xyz")));
        }
        EXPECT_FALSE(db.connected());
    }
}
