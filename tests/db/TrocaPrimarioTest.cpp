// The query layer across a database failover: a primary and its streaming
// standby (private clusters), the component on the multi-host string the
// plant hands over ("host=A,B ... target_session_attrs=read-write"). The
// primary stops, the standby is promoted, and the component finds the new
// primary by itself; the old primary is then rebuilt as the new standby,
// so the next case fails over the other way.
#include "ParametrosSessao.h"
#include "PortaMuda.h"
#include "db/DatabaseError.h"
#include "db/Query.h"
#include "db/Transacao.h"
#include "support/Espera.h"
#include "support/PostgresPrivado.h"
#include "support/TextoGtest.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <future>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace zelta;
using db::Database;
using db::DatabaseError;
using db::Query;
using namespace std::chrono_literals;

namespace {

const QString kSenhaHost = QStringLiteral("senha-do-host-5519");

teste::ParPrimarioEspera *g_par = nullptr;

QString valorEm(const QString &banco, const QString &sql) {
    Query q(banco);
    q.setSql(sql);
    q.open();
    return q.field(0).asString();
}

void gravarEm(const QString &banco, const QString &valor) {
    Query q(banco);
    q.setSql(QStringLiteral("insert into public.t_troca (valor) values (:v)"));
    q.paramByName("v").setText(valor);
    q.execSql();
}

// Rows with `valor` on a server, read there directly (a standby answers
// reads).
int linhasEm(const teste::PostgresPrivado &s, const QString &valor) {
    return s.consultarAdmin(QStringLiteral("select count(*) from public.t_troca where valor = $1"), {valor}).toInt();
}

// The socket folder of the server the component's session is on.
QString servidorDe(const Database &d) { return QString::fromLocal8Bit(PQhost(d.handle())); }

// The module's session set-up: the ERP's role and the company.
struct PreparoTroca {
    int vezes = 0;
    void operator()(Database &d) {
        ++vezes;
        Query q(d.databaseName());
        q.setSql(QStringLiteral("select set_config('role', 'zelta_user', false)"));
        q.open();
        q.setSql(QStringLiteral("CALL zelta.pkg_zelta__set_empresa(:e)"));
        q.paramByName("e").setFloat(d.paramValue(QStringLiteral("DEFAULT COMPANY")).toDouble());
        q.execSql();
    }
};

// The component as the module has it: its own connection from the
// multi-host string, or the host's handle on that string with the session
// rows the host leaves (SERVER NAME without the password).
struct Componente {
    Componente(const QString &nome, bool adotado) : db(nome) {
        const QString doHost = g_par->conninfo(QStringLiteral("zt_troca_host")) + QStringLiteral(" password=") + kSenhaHost;
        db.setTempos({5, 20000});
        db.setAfterConnect([this](Database &d) { preparo(d); });
        if (!adotado) {
            db.setParams({QStringLiteral("SERVER NAME=") + g_par->conninfo(), QStringLiteral("DEFAULT COMPANY=7")});
            return;
        }
        host = PQconnectdb(doHost.toUtf8().constData());
        PQsetNoticeProcessor(host, [](void *, const char *) {}, nullptr);
        db.setParams({QStringLiteral("SERVER NAME=") + QString::fromStdString(ConexaoSemSegredos(doHost.toStdString())),
                      QStringLiteral("USER NAME=zt_troca_host"), QStringLiteral("DEFAULT COMPANY=3")});
        db.setHandle(host);
    }
    ~Componente() {
        db.close();
        if (host) PQfinish(host);
    }
    PGconn *host = nullptr;
    Database db;
    PreparoTroca preparo;
};

class TrocaPrimario : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        g_par = new teste::ParPrimarioEspera({QStringLiteral("local all zt_troca_host scram-sha-256")});
        g_par->primario().executarAdmin(QStringLiteral(
            "create table public.t_troca (valor text);"
            "grant select, insert on public.t_troca to zelta_user;"
            "create role zt_troca_host login password '%1' in role zelta_user;")
                                            .arg(kSenhaHost));
    }
    static void TearDownTestSuite() {
        delete g_par;
        g_par = nullptr;
    }
    void SetUp() override { ASSERT_NE(g_par, nullptr) << "o par de servidores não subiu"; }
};

TEST_F(TrocaPrimario, ComponentFindsTheNewPrimaryAndNeverWritesToTheStandby) {
    const struct Caso {
        const char *nome;
        const char *modo;        // how the primary stops
        bool adotado;            // the host's handle, or an own connection
        bool aguardar;           // the run's wait across the gap, or plain statements after it
    } casos[] = {
        {"próprio, fast, espera", "fast", false, true},
        {"próprio, immediate, comandos", "immediate", false, false},
        {"adotado, fast, comandos", "fast", true, false},
        {"adotado, immediate, espera", "immediate", true, true},
    };
    int n = 0;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const QString tag = QString::number(++n);
        Componente comp(QStringLiteral("t_troca_%1").arg(n), c.adotado);
        const QString nome = comp.db.databaseName();
        const QString pastaAntes = g_par->primario().pastaSocket();

        // Twice: the second run prepares it on this session.
        gravarEm(nome, QStringLiteral("antes") + tag);
        gravarEm(nome, QStringLiteral("antes") + tag);
        EXPECT_GE(comp.db.preparadas(), 1u);
        EXPECT_EQ(servidorDe(comp.db), pastaAntes);
        const int preparosAntes = comp.preparo.vezes;

        g_par->pararPrimario(QString::fromLatin1(c.modo));

        // Only the standby answers, read-only: the statement neither lands
        // there nor passes for done.
        try {
            gravarEm(nome, QStringLiteral("na-queda") + tag);
            ADD_FAILURE() << "gravou sem primário";
        } catch (const DatabaseError &e) {
            EXPECT_TRUE(e.conexaoPerdida()) << e.textoTecnico().toStdString();
            EXPECT_FALSE(e.textoTecnico().contains(kSenhaHost));
        }
        EXPECT_TRUE(g_par->espera().emRecuperacao());
        EXPECT_EQ(linhasEm(g_par->espera(), QStringLiteral("na-queda") + tag), 0);
        // A commit confirmed by the old primary is on the standby.
        EXPECT_EQ(linhasEm(g_par->espera(), QStringLiteral("antes") + tag), 2);

        std::future<bool> espera;
        teste::Aviso aviso;
        std::vector<db::TentativaBanco> tentativas;
        std::stop_source parada;
        if (c.aguardar) {
            espera = std::async(std::launch::async, [&] {
                return comp.db.aguardarDisponivel(
                    parada.get_token(),
                    [&](const db::TentativaBanco &t) { aviso.mudar([&] { tentativas.push_back(t); }); },
                    {20ms, 80ms});
            });
            // The read-only standby is an outage to wait out, not an answer.
            ASSERT_TRUE(aviso.esperar([&] { return tentativas.size() >= 3; }, 30s));
        }

        g_par->promoverEspera();

        if (c.aguardar) {
            ASSERT_EQ(espera.wait_for(60s), std::future_status::ready);
            EXPECT_TRUE(espera.get());
            for (size_t i = 0; i + 1 < tentativas.size(); ++i) {
                EXPECT_FALSE(tentativas[i].respondeu);
                EXPECT_TRUE(db::sqlstatePerdaConexao(tentativas[i].sqlstate)) << tentativas[i].sqlstate.toStdString();
            }
            EXPECT_TRUE(tentativas.back().respondeu);
        }

        // The next statements reach the new primary, set up as the module
        // sets up a session, and are prepared anew there.
        gravarEm(nome, QStringLiteral("depois") + tag);
        EXPECT_EQ(servidorDe(comp.db), g_par->primario().pastaSocket());
        EXPECT_NE(g_par->primario().pastaSocket(), pastaAntes);
        EXPECT_EQ(comp.preparo.vezes, preparosAntes + 1);
        EXPECT_EQ(valorEm(nome, QStringLiteral("select current_user::text")), QStringLiteral("zelta_user"));
        EXPECT_EQ(valorEm(nome, QStringLiteral("select zelta.pkg_zelta__get_empresa()::text")),
                  c.adotado ? QStringLiteral("3") : QStringLiteral("7"));
        gravarEm(nome, QStringLiteral("depois") + tag);
        EXPECT_GE(comp.db.preparadas(), 1u);
        EXPECT_EQ(valorEm(nome, QStringLiteral("select count(*)::text from pg_prepared_statements "
                                               "where statement like 'insert into public.t_troca%'")),
                  QStringLiteral("1"));
        if (c.adotado) {
            EXPECT_TRUE(comp.db.ownsConnection());
            EXPECT_NE(comp.db.handle(), comp.host);
            EXPECT_EQ(valorEm(nome, QStringLiteral("select session_user::text")), QStringLiteral("zt_troca_host"));
        }
        EXPECT_EQ(linhasEm(g_par->primario(), QStringLiteral("antes") + tag), 2);
        EXPECT_EQ(linhasEm(g_par->primario(), QStringLiteral("depois") + tag), 2);
        EXPECT_EQ(linhasEm(g_par->primario(), QStringLiteral("na-queda") + tag), 0);

        // Back to a pair: the old primary follows the new one.
        g_par->refazerEspera();
        EXPECT_TRUE(g_par->espera().emRecuperacao());
        EXPECT_EQ(linhasEm(g_par->espera(), QStringLiteral("depois") + tag), 2);
    }
}

// The synchronous standby down: every commit on the primary waits for it,
// past the server's statement_timeout. No statement of the component may
// hold the connection's lock longer than its limit: the wait is cancelled,
// the server ends it with the work stored on the primary, and it counts as
// done.
TEST_F(TrocaPrimario, ACommitWaitingForADeadStandbyEndsAtTheStatementLimit) {
    const struct {
        const char *nome;
        bool adotado;
        bool escopo; // a transaction scope's COMMIT, or a statement on its own
    } casos[] = {
        {"próprio, escopo", false, true},
        {"próprio, comando", false, false},
        {"adotado, escopo", true, true},
        {"adotado, comando", true, false},
    };
    int n = 0;
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        const QString valor = QStringLiteral("sem-espera-%1").arg(++n);
        Componente comp(QStringLiteral("t_sem_espera_%1").arg(n), c.adotado);
        comp.db.setTempos({5, 1500});
        gravarEm(comp.db.databaseName(), QStringLiteral("aquecer")); // the session is made before the standby goes
        g_par->espera().parar();
        auto gravacao = std::async(std::launch::async, [&] {
            if (!c.escopo) return gravarEm(comp.db.databaseName(), valor);
            db::Transacao t(comp.db);
            gravarEm(comp.db.databaseName(), valor);
            t.commit();
        });
        const bool terminou = gravacao.wait_for(30s) == std::future_status::ready;
        g_par->espera().iniciar(); // also what frees a commit still waiting
        EXPECT_TRUE(terminou);
        EXPECT_NO_THROW(gravacao.get());
        EXPECT_EQ(linhasEm(g_par->primario(), valor), 1);
        // The session goes on.
        EXPECT_EQ(valorEm(comp.db.databaseName(), QStringLiteral("select 'ok'")), QStringLiteral("ok"));
    }
}

// The first host of the list does not answer at all: each host gets its own
// connect timeout, as libpq gives it, so the next one is reached, also by
// the run's wait (whose connect a stop can cut short).
TEST_F(TrocaPrimario, ASilentFirstHostGivesWayToTheNextAfterItsTimeout) {
    teste::PortaMuda mudo;
    const QString lista = QStringLiteral("host=127.0.0.1,%1 port=%2,%3 dbname=zelta user=%4 sslmode=disable "
                                         "target_session_attrs=read-write")
                              .arg(g_par->primario().pastaSocket())
                              .arg(mudo.porta)
                              .arg(g_par->primario().porta())
                              .arg(g_par->primario().administrador());
    for (const bool aguardar : {false, true}) {
        SCOPED_TRACE(aguardar ? "espera da execução" : "comando");
        Database db(QStringLiteral("t_troca_mudo_%1").arg(int(aguardar)));
        db.setTempos({2, 0});
        db.setParams({QStringLiteral("SERVER NAME=") + lista});
        std::stop_source parada;
        auto feito = std::async(std::launch::async, [&] {
            if (aguardar) return db.aguardarDisponivel(parada.get_token(), {}, {50ms, 100ms});
            db.open();
            return true;
        });
        // Two seconds for the silent host, then the real one; a wait that
        // keeps knocking on the silent host never ends by itself.
        const bool terminou = feito.wait_for(30s) == std::future_status::ready;
        if (!terminou) parada.request_stop();
        EXPECT_TRUE(terminou);
        EXPECT_TRUE(feito.get());
        EXPECT_EQ(servidorDe(db), g_par->primario().pastaSocket());
    }
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
