// The query layer while its server goes away and comes back: a private
// cluster restarted ("pg_ctl restart -m fast", as a plant's IT would) or
// stopped under connections of ours.
#include "PortaMuda.h"
#include "core/Erro.h"
#include "db/DatabaseError.h"
#include "db/Query.h"
#include "db/Transacao.h"
#include "support/Espera.h"
#include "support/PostgresPrivado.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <future>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace zelta;
using db::Database;
using db::DatabaseError;
using db::Query;
using db::Transacao;
using namespace std::chrono_literals;

namespace {

const QString kSenha = QStringLiteral("segredo-do-host-8731");

// One server for the whole program: initdb and the migrations take seconds.
teste::PostgresPrivado *g_servidor = nullptr;

teste::PostgresPrivado &servidor() {
    if (!g_servidor->noAr()) g_servidor->iniciar(); // a failed test left it down
    return *g_servidor;
}

QString textoDe(const QString &banco, const QString &sql) {
    Query q(banco);
    q.setSql(sql);
    q.open();
    return q.field(0).asString();
}

int pidDe(const QString &banco) { return textoDe(banco, QStringLiteral("select pg_backend_pid()::text")).toInt(); }

int linhasGravadas() {
    PGconn *c = PQconnectdb(servidor().conninfo().toUtf8().constData());
    PGresult *r = PQexec(c, "select count(*) from public.t_reinicio");
    const int n = PQresultStatus(r) == PGRES_TUPLES_OK ? std::atoi(PQgetvalue(r, 0, 0)) : -1;
    PQclear(r);
    PQfinish(c);
    return n;
}

void inserirEm(const QString &banco, const QString &valor) {
    Query q(banco);
    q.setSql(QStringLiteral("insert into public.t_reinicio (valor) values (:v)"));
    q.paramByName("v").setText(valor);
    q.execSql();
}

// The module's session set-up, as the data module does it: the ERP's role,
// the session formats and the company of "DEFAULT COMPANY".
struct Preparo {
    int vezes = 0;
    void operator()(Database &d) {
        ++vezes;
        Query q(d.databaseName());
        q.setSql(QStringLiteral("select set_config('role', :papel, false)"));
        q.paramByName("papel").setText(QStringLiteral("zelta_user"));
        q.open();
        q.setSql(QStringLiteral("CALL zelta.set_nls_parameters()"));
        q.execSql();
        q.setSql(QStringLiteral("CALL zelta.pkg_zelta__set_empresa(:e)"));
        q.paramByName("e").setFloat(d.paramValue(QStringLiteral("DEFAULT COMPANY")).toDouble());
        q.execSql();
    }
};

class Reinicio : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        g_servidor = new teste::PostgresPrivado({QStringLiteral("local all zt_com_senha scram-sha-256")});
        g_servidor->executarAdmin(QStringLiteral(
            "create table public.t_reinicio (valor text);"
            "grant select, insert, delete on public.t_reinicio to zelta_user;"
            "create role zt_com_senha login password '%1' in role zelta_user;")
                                      .arg(kSenha));
    }
    static void TearDownTestSuite() {
        delete g_servidor;
        g_servidor = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(g_servidor, nullptr) << "o servidor privado não subiu";
        servidor().executarAdmin(QStringLiteral("truncate public.t_reinicio"));
    }
};

// A component with its own connection to the private server, prepared as
// the module prepares it.
struct Proprio {
    explicit Proprio(const QString &nome) : db(nome) {
        db.setTempos({5, 12345});
        db.setParams({QStringLiteral("SERVER NAME=") + servidor().conninfo(), QStringLiteral("DEFAULT COMPANY=7")});
        db.setAfterConnect([this](Database &d) { preparo(d); });
    }
    Database db;
    Preparo preparo;
};

// A component that adopted a host's handle, its parameters as the host
// leaves them in the session: no password.
struct Adotado {
    explicit Adotado(const QString &nome) : db(nome) {
        host = PQconnectdb((servidor().conninfo(QStringLiteral("zt_com_senha")) + QStringLiteral(" password=") + kSenha)
                               .toUtf8()
                               .constData());
        PQsetNoticeProcessor(host, [](void *, const char *) {}, nullptr);
        db.setTempos({5, 12345});
        db.setParams({QStringLiteral("SERVER NAME=") + servidor().conninfo(QStringLiteral("zt_com_senha")),
                      QStringLiteral("USER NAME=zt_com_senha"), QStringLiteral("DEFAULT COMPANY=3")});
        db.setAfterConnect([this](Database &d) { preparo(d); });
        db.setHandle(host);
    }
    ~Adotado() {
        db.close();
        PQfinish(host); // the host's, never closed by the component
    }
    PGconn *host = nullptr;
    Database db;
    Preparo preparo;
};

} // namespace

TEST(PerdaDeConexao, SqlstatesThatMeanTheSessionIsGone) {
    struct Caso {
        const char *sqlstate;
        bool perdida;
    };
    const Caso casos[] = {
        {"08000", true},  {"08001", true},  {"08003", true},  {"08004", true},  {"08006", true},
        {"08007", true},  {"08P01", true},  {"57P01", true},  {"57P02", true},  {"57P03", true},
        {"57014", false}, {"57000", false}, {"57P04", false}, {"23505", false}, {"40001", false},
        {"40P01", false}, {"25P02", false}, {"53300", false}, {"XX000", false}, {"", false},
    };
    for (const Caso &c : casos) {
        const DatabaseError e(QStringLiteral("x"), QString::fromLatin1(c.sqlstate));
        EXPECT_EQ(e.conexaoPerdida(), c.perdida) << c.sqlstate;
        EXPECT_EQ(db::conexaoPerdida(static_cast<const std::exception &>(e)), c.perdida) << c.sqlstate;
        EXPECT_EQ(db::conexaoPerdida(std::make_exception_ptr(e)), c.perdida) << c.sqlstate;
    }
    EXPECT_FALSE(db::conexaoPerdida(Erro(QStringLiteral("08006"))));
    EXPECT_FALSE(db::conexaoPerdida(std::make_exception_ptr(std::runtime_error("08006"))));
    EXPECT_FALSE(db::conexaoPerdida(std::exception_ptr()));
}

TEST_F(Reinicio, FailuresOnARealServerAreTypedByWhatHappened) {
    Proprio p(QStringLiteral("t_tipos"));
    const QString nome = p.db.databaseName();
    struct Caso {
        const char *nome;
        std::function<void()> provocar;
        bool perdida;
    };
    const Caso casos[] = {
        // (as the administrator: the ERP's role may not end its session)
        {"backend ended under the statement", [&] {
             p.db.executeScript("reset role; select pg_terminate_backend(pg_backend_pid()), pg_sleep(5)");
         }, true},
        {"server down", [&] {
             servidor().parar();
             textoDe(nome, QStringLiteral("select 1"));
         }, true},
        {"division by zero", [&] { textoDe(nome, QStringLiteral("select (1/0)::text")); }, false},
        {"statement timeout", [&] {
             p.db.executeScript("set statement_timeout = 50");
             textoDe(nome, QStringLiteral("select pg_sleep(5)::text"));
         }, false},
        {"unique violation", [&] {
             p.db.executeScript("create temp table t_u (n int primary key); insert into t_u values (1)");
             p.db.executeScript("insert into t_u values (1)");
         }, false},
    };
    for (const Caso &c : casos) {
        servidor();
        const int antes = pidDe(nome);
        try {
            c.provocar();
            ADD_FAILURE() << c.nome << ": não falhou";
        } catch (const DatabaseError &e) {
            EXPECT_EQ(e.conexaoPerdida(), c.perdida) << c.nome << ": " << e.textoTecnico().toStdString();
        }
        // An ordinary error keeps the session; a lost one is replaced by the
        // next statement.
        servidor();
        const int depois = pidDe(nome);
        if (c.perdida) EXPECT_NE(depois, antes) << c.nome;
        else EXPECT_EQ(depois, antes) << c.nome;
        p.db.executeScript("set statement_timeout = 12345");
    }
}

TEST_F(Reinicio, OwnConnectionIsPreparedAgainAfterAFastRestart) {
    Proprio p(QStringLiteral("t_proprio"));
    const QString nome = p.db.databaseName();
    const int antes = pidDe(nome);
    EXPECT_EQ(p.preparo.vezes, 1);

    servidor().reiniciar();

    // The server closed the session while it was idle: the next statement
    // goes to a new one instead of failing.
    const int depois = pidDe(nome);
    EXPECT_NE(depois, antes);
    EXPECT_EQ(p.preparo.vezes, 2);
    EXPECT_EQ(textoDe(nome, QStringLiteral("select zelta.pkg_zelta__get_empresa()::text")), QStringLiteral("7"));
    EXPECT_EQ(textoDe(nome, QStringLiteral("select current_user::text")), QStringLiteral("zelta_user"));
    EXPECT_EQ(textoDe(nome, QStringLiteral("show statement_timeout")), QStringLiteral("12345ms"));
    EXPECT_EQ(textoDe(nome, QStringLiteral("show DateStyle")), QStringLiteral("ISO, DMY"));
}

TEST_F(Reinicio, AdoptedHandleIsReplacedByAnOwnConnectionFromTheSessionParameters) {
    Adotado a(QStringLiteral("t_adotado"));
    const QString nome = a.db.databaseName();
    ASSERT_EQ(PQstatus(a.host), CONNECTION_OK) << PQerrorMessage(a.host);
    EXPECT_EQ(pidDe(nome), PQbackendPID(a.host));
    EXPECT_EQ(a.preparo.vezes, 0);

    servidor().reiniciar();

    const int depois = pidDe(nome);
    EXPECT_TRUE(a.db.ownsConnection());
    EXPECT_NE(a.db.handle(), a.host);
    EXPECT_NE(depois, PQbackendPID(a.host));
    // Same account (its password taken from the host's handle), and the
    // module's set-up run on the new session.
    EXPECT_EQ(textoDe(nome, QStringLiteral("select session_user::text")), QStringLiteral("zt_com_senha"));
    EXPECT_EQ(a.preparo.vezes, 1);
    EXPECT_EQ(textoDe(nome, QStringLiteral("select current_user::text")), QStringLiteral("zelta_user"));
    EXPECT_EQ(textoDe(nome, QStringLiteral("select zelta.pkg_zelta__get_empresa()::text")), QStringLiteral("3"));
    // The host's session keeps the host's timeout; the own one has ours.
    EXPECT_EQ(textoDe(nome, QStringLiteral("show statement_timeout")), QStringLiteral("12345ms"));

    // Lost again (the server down): the replacement is re-made in turn, and
    // no message carries the password.
    servidor().parar();
    try {
        textoDe(nome, QStringLiteral("select 1"));
        ADD_FAILURE() << "respondeu com o servidor parado";
    } catch (const DatabaseError &e) {
        EXPECT_TRUE(e.conexaoPerdida()) << e.textoTecnico().toStdString();
        EXPECT_FALSE(e.textoTecnico().contains(kSenha));
    }
    g_servidor->iniciar();
    EXPECT_EQ(textoDe(nome, QStringLiteral("select session_user::text")), QStringLiteral("zt_com_senha"));
    EXPECT_EQ(a.preparo.vezes, 2);
}

TEST_F(Reinicio, ScopeOpenAcrossARestartRollsBackAndTheNextOneWorks) {
    for (const bool adotado : {false, true}) {
        SCOPED_TRACE(adotado ? "adotado" : "próprio");
        SetUp();
        std::unique_ptr<Proprio> p;
        std::unique_ptr<Adotado> a;
        if (adotado) a = std::make_unique<Adotado>(QStringLiteral("t_escopo_a"));
        else p = std::make_unique<Proprio>(QStringLiteral("t_escopo_p"));
        Database &db = adotado ? a->db : p->db;
        const QString nome = db.databaseName();

        {
            Transacao t(db);
            inserirEm(nome, QStringLiteral("antes"));
            servidor().reiniciar();
            // Never re-made inside the scope: its first half is gone.
            try {
                inserirEm(nome, QStringLiteral("depois"));
                ADD_FAILURE() << "gravou no meio de uma transação perdida";
            } catch (const DatabaseError &e) {
                EXPECT_TRUE(e.conexaoPerdida()) << e.textoTecnico().toStdString();
            }
            try {
                t.commit();
                ADD_FAILURE() << "confirmou uma transação perdida";
            } catch (const DatabaseError &e) {
                EXPECT_EQ(e.sqlstate(), QStringLiteral("08003")) << e.textoTecnico().toStdString();
            }
        }
        EXPECT_FALSE(db.emTransacao());
        EXPECT_EQ(linhasGravadas(), 0);

        // A scope that unwinds on the loss (the usual way) releases the lock:
        // another thread's statement runs.
        try {
            Transacao t(db);
            inserirEm(nome, QStringLiteral("perdida"));
            servidor().reiniciar();
            inserirEm(nome, QStringLiteral("perdida"));
            ADD_FAILURE() << "a sessão perdida respondeu";
        } catch (const DatabaseError &e) {
            EXPECT_TRUE(e.conexaoPerdida()) << e.textoTecnico().toStdString();
        }
        auto outra = std::async(std::launch::async, [&] { return pidDe(nome); });
        ASSERT_EQ(outra.wait_for(30s), std::future_status::ready);
        EXPECT_GT(outra.get(), 0);

        {
            Transacao t(db);
            inserirEm(nome, QStringLiteral("seguinte"));
            t.commit();
        }
        EXPECT_EQ(linhasGravadas(), 1);
    }
}

TEST_F(Reinicio, SessionLostDuringCommitSaysTheOutcomeIsUnknown) {
    Proprio p(QStringLiteral("t_commit"));
    const QString nome = p.db.databaseName();
    // A deferred check that ends its own session while COMMIT runs.
    servidor().executarAdmin(QStringLiteral(R"SQL(
create table public.t_fim_no_commit (n int);
create function public.t_fim_no_commit() returns trigger language plpgsql as
$$ begin perform pg_terminate_backend(pg_backend_pid()); perform pg_sleep(5); return null; end $$;
create constraint trigger t_fim_no_commit after insert on public.t_fim_no_commit
  deferrable initially deferred for each row execute function public.t_fim_no_commit();
)SQL"));
    const auto limpar = [] { servidor().executarAdmin(QStringLiteral("drop table public.t_fim_no_commit; drop function public.t_fim_no_commit()")); };
    p.db.executeScript("reset role"); // the administrator may end its own session
    try {
        Transacao t(p.db);
        p.db.executeScript("insert into public.t_fim_no_commit values (1)");
        t.commit();
        ADD_FAILURE() << "o COMMIT passou";
    } catch (const DatabaseError &e) {
        EXPECT_EQ(e.sqlstate(), QStringLiteral("08007")) << e.textoTecnico().toStdString();
        EXPECT_TRUE(e.conexaoPerdida());
    }
    EXPECT_FALSE(p.db.emTransacao());
    EXPECT_GT(pidDe(nome), 0); // the next statement has a session again
    limpar();
}

TEST_F(Reinicio, WaitForTheDatabaseEndsWhenTheServerIsBack) {
    Proprio p(QStringLiteral("t_espera"));
    pidDe(p.db.databaseName());
    servidor().parar();

    teste::Aviso aviso;
    std::vector<db::TentativaBanco> tentativas;
    std::stop_source parada;
    auto espera = std::async(std::launch::async, [&] {
        return p.db.aguardarDisponivel(
            parada.get_token(), [&](const db::TentativaBanco &t) { aviso.mudar([&] { tentativas.push_back(t); }); },
            {20ms, 80ms});
    });
    ASSERT_TRUE(aviso.esperar([&] { return tentativas.size() >= 4; }, 30s));
    g_servidor->iniciar();
    ASSERT_EQ(espera.wait_for(60s), std::future_status::ready);
    EXPECT_TRUE(espera.get());

    ASSERT_GE(tentativas.size(), 5u);
    for (size_t i = 0; i + 1 < tentativas.size(); ++i) {
        const auto &t = tentativas[i];
        EXPECT_EQ(t.numero, int(i) + 1);
        EXPECT_FALSE(t.respondeu);
        EXPECT_TRUE(db::sqlstatePerdaConexao(t.sqlstate)) << t.sqlstate.toStdString();
        EXPECT_FALSE(t.erro.isEmpty());
        // 20, 40, 80, then 80 on.
        EXPECT_EQ(t.proxima, std::min(20ms * (1 << std::min<size_t>(i, 4)), std::chrono::milliseconds(80ms)));
    }
    EXPECT_TRUE(tentativas.back().respondeu);
    EXPECT_EQ(tentativas.back().proxima, 0ms);
    EXPECT_EQ(p.preparo.vezes, 2); // set up again when it came back
    EXPECT_GT(pidDe(p.db.databaseName()), 0);
}

TEST_F(Reinicio, WaitForTheDatabaseStopsAtOnceWhenAsked) {
    Proprio p(QStringLiteral("t_espera_parar"));
    pidDe(p.db.databaseName());

    // Answering: one attempt, done.
    int relatos = 0;
    EXPECT_TRUE(p.db.aguardarDisponivel(std::stop_token(), [&](const db::TentativaBanco &t) {
        ++relatos;
        EXPECT_TRUE(t.respondeu);
    }));
    EXPECT_EQ(relatos, 1);

    // Asked to stop before: no attempt.
    std::stop_source jaParado;
    jaParado.request_stop();
    relatos = 0;
    EXPECT_FALSE(p.db.aguardarDisponivel(jaParado.get_token(), [&](const db::TentativaBanco &) { ++relatos; }));
    EXPECT_EQ(relatos, 0);

    // Down, and an hour to the next attempt: the stop ends the pause.
    servidor().parar();
    teste::Aviso aviso;
    int falhas = 0;
    std::stop_source parada;
    auto espera = std::async(std::launch::async, [&] {
        const bool r = p.db.aguardarDisponivel(
            parada.get_token(), [&](const db::TentativaBanco &) { aviso.mudar([&] { ++falhas; }); }, {1h, 1h});
        aviso.mudar();
        return r;
    });
    ASSERT_TRUE(aviso.esperar([&] { return falhas == 1; }, 30s));
    parada.request_stop();
    ASSERT_EQ(espera.wait_for(30s), std::future_status::ready);
    EXPECT_FALSE(espera.get());
    EXPECT_EQ(falhas, 1);
    g_servidor->iniciar();
}

TEST_F(Reinicio, WaitForTheDatabaseRefusesWhatIsNotAnOutage) {
    Proprio p(QStringLiteral("t_espera_recusa"));
    {
        Transacao t(p.db);
        EXPECT_THROW(p.db.aguardarDisponivel(std::stop_token()), Erro);
    }
    // The server is back but the session set-up fails: not an outage to wait
    // out, raised to the caller.
    servidor().reiniciar();
    p.db.setAfterConnect([](Database &d) { d.executeScript("call zelta.procedimento_que_nao_existe()"); });
    try {
        p.db.aguardarDisponivel(std::stop_token(), {}, {10ms, 10ms});
        ADD_FAILURE() << "a espera não acusou a falha";
    } catch (const DatabaseError &e) {
        EXPECT_FALSE(e.conexaoPerdida()) << e.textoTecnico().toStdString();
    }
}

TEST(EsperaPeloBanco, AStopCutsAConnectToASilentServerShort) {
    teste::PortaMuda muda;
    Database db(QStringLiteral("t_muda"));
    db.setTempos({60, 0});
    db.setParams({QStringLiteral("SERVER NAME=host=127.0.0.1 port=%1 dbname=x sslmode=disable").arg(muda.porta)});
    int relatos = 0;
    std::stop_source parada;
    auto espera = std::async(std::launch::async, [&] {
        return db.aguardarDisponivel(parada.get_token(), [&](const db::TentativaBanco &) { ++relatos; });
    });
    ASSERT_TRUE(muda.aguardarCliente(30s)); // the attempt is under way
    parada.request_stop();
    // Well before the minute the connect could take.
    ASSERT_EQ(espera.wait_for(30s), std::future_status::ready);
    EXPECT_FALSE(espera.get());
    EXPECT_EQ(relatos, 0);
    EXPECT_FALSE(db.connected());
}

TEST(EsperaPeloBanco, AConnectThatTimesOutIsAnOutageToWaitOut) {
    teste::PortaMuda muda;
    Database db(QStringLiteral("t_muda_prazo"));
    db.setTempos({2, 0});
    db.setParams({QStringLiteral("SERVER NAME=host=127.0.0.1 port=%1 dbname=x sslmode=disable").arg(muda.porta)});
    teste::Aviso aviso;
    std::vector<db::TentativaBanco> tentativas;
    std::stop_source parada;
    auto espera = std::async(std::launch::async, [&] {
        return db.aguardarDisponivel(
            parada.get_token(), [&](const db::TentativaBanco &t) { aviso.mudar([&] { tentativas.push_back(t); }); },
            {1h, 1h});
    });
    ASSERT_TRUE(aviso.esperar([&] { return !tentativas.empty(); }, 60s));
    parada.request_stop();
    ASSERT_EQ(espera.wait_for(30s), std::future_status::ready);
    EXPECT_FALSE(espera.get());
    ASSERT_EQ(tentativas.size(), 1u);
    EXPECT_FALSE(tentativas[0].respondeu);
    EXPECT_EQ(tentativas[0].sqlstate, QStringLiteral("08001"));
    EXPECT_EQ(tentativas[0].proxima, std::chrono::milliseconds(1h));
}

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
