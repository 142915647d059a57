// The module as the host sees it: loaded with dlopen, driven through its
// three exports on the host's own database connection.
#include "support/BancoTeste.h"
#include "support/Modais.h"
#include "support/SqlTeste.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>

namespace {

using FnDBSync = void (*)(void *, PGconn *, void *);
using FnExibir = void (*)(void *, unsigned char);
using FnLibExit = void (*)();

// The module handle and its three entry points are resolved once in SetUpTestSuite and shared by
// every test; the handle is never closed.
void *g_modulo = nullptr;
FnDBSync g_dbsync = nullptr;
FnExibir g_exibir = nullptr;
FnLibExit g_libexit = nullptr;
// The host's connection: it is handed to DBSync, and valor runs all the test's SQL on it, so
// session settings such as teste.desvio are made on this connection.
PGconn *g_host = nullptr;

std::string valor(const std::string &sql) { return zelta::teste::valorEm(g_host, sql); }

// Adds one session row named with the *BDE* marker plus the parameter name; ordem fills n_value,
// which sets where the line falls in the parameter list DBSync reads.
void linhaBDE(const std::string &nome, const std::string &v, int ordem) {
    valor("insert into zelta.zelta_session (name, c_value, n_value) values ('*BDE*" + nome + "', '" + v + "', " +
          std::to_string(ordem) + ")");
}

// Finds the module's data module by object name among the application object's children; returns
// null when there is no application object, as after LibExit.
QObject *dataModule() {
    return QCoreApplication::instance() ? QCoreApplication::instance()->findChild<QObject *>("DataModule_Library")
                                        : nullptr;
}

int janelasDaEstacao() {
    // Deferred deletes are flushed first, so a window that called deleteLater is no longer counted
    // among the top-level widgets.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (QString::fromLatin1(w->metaObject()->className()).endsWith(QStringLiteral("TF_ProducaoAutomatizada"))) ++n;
    return n;
}

class Exports : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // RTLD_NOW makes an unresolved symbol fail here rather than at the first call; RTLD_LOCAL
        // keeps the module's symbols out of the global namespace.
        g_modulo = dlopen(ZELTA_MODULO_SO, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(g_modulo, nullptr) << dlerror();
        g_dbsync = reinterpret_cast<FnDBSync>(dlsym(g_modulo, "DBSync"));
        g_exibir = reinterpret_cast<FnExibir>(dlsym(g_modulo, "Ex_F_ProducaoAutomatizada"));
        g_libexit = reinterpret_cast<FnLibExit>(dlsym(g_modulo, "LibExit"));
        ASSERT_TRUE(g_dbsync && g_exibir && g_libexit);
        g_host = zelta::teste::novaConexao();
        ASSERT_EQ(PQstatus(g_host), CONNECTION_OK);
        // The server clock, shifted by the session setting teste.desvio.
        valor("create or replace function zelta.sysdate() returns timestamp(0) language sql stable as $$ "
              "select (date_trunc('second', localtimestamp) + "
              "coalesce(nullif(current_setting('teste.desvio', true), ''), '0')::interval)::timestamp(0) $$");
    }
    static void TearDownTestSuite() {
        PQfinish(g_host);
        // The module stays loaded: the application object it made lives on.
    }
    // Sets the server clock offset for the session, installs a hook that records the class name of
    // the window that opens as modal, plus the message box text or a note when the station is not
    // maximized, then shows the station with 1 as the second argument.
    static void exibirModal(const char *desvio, QString *modal) {
        valor(std::string("set teste.desvio = '") + desvio + "'");
        zelta::teste::aoAbrirModal([modal](QWidget *w) {
            *modal = QString::fromLatin1(w->metaObject()->className());
            if (auto *box = qobject_cast<QMessageBox *>(w)) *modal += QStringLiteral(": ") + box->text();
            else if (!(w->windowState() & Qt::WindowMaximized)) *modal += QStringLiteral(" (não maximizada)");
        });
        g_exibir(nullptr, 1);
    }
};

} // namespace

// The first DBSync reads the BDE rows and deletes them; a second call finds none, leaving no
// parameters and the language back at 1.
TEST_F(Exports, DBSyncTakesTheHostsParametersOnce) {
    linhaBDE("SERVER NAME", "dbname=outro", 1);
    linhaBDE("USER NAME", "OPERADOR", 2);
    linhaBDE("LANGUAGE", "3", 3);
    g_dbsync(nullptr, g_host, nullptr);
    ASSERT_NE(dataModule(), nullptr);
    EXPECT_EQ(valor("select count(*) from zelta.zelta_session"), "0");
    EXPECT_EQ(dataModule()->property("parametros").toStringList(),
              (QStringList{"SERVER NAME=dbname=outro", "USER NAME=OPERADOR", "LANGUAGE=3"}));
    // LANGUAGE=3 becomes the active language.
    EXPECT_EQ(dataModule()->property("idiomaAtivo").toInt(), 3);

    g_dbsync(nullptr, g_host, nullptr); // rows already consumed
    EXPECT_EQ(dataModule()->property("parametros").toStringList(), QStringList());
    EXPECT_EQ(dataModule()->property("idiomaAtivo").toInt(), 1);

    linhaBDE("LANGUAGE", "abc", 1);
    g_dbsync(nullptr, g_host, nullptr);
    // A LANGUAGE value that is not a number leaves the language at 1.
    EXPECT_EQ(dataModule()->property("idiomaAtivo").toInt(), 1);
}

// The limit is three hours either way, inclusive: exactly three hours opens the station, one
// second past it shows the message box instead.
TEST_F(Exports, ModalStationChecksTheServerClock) {
    struct Caso { const char *desvio; bool abre; };
    const Caso casos[] = {
        {"3 hours", true},
        {"3 hours 1 second", false},
        {"-2 hours -59 minutes -59 seconds", true},
        {"-3 hours -1 second", false},
        {"0", true},
    };
    for (const auto &c : casos) {
        QString modal;
        exibirModal(c.desvio, &modal);
        if (c.abre) EXPECT_TRUE(modal.endsWith(QStringLiteral("TF_ProducaoAutomatizada"))) << c.desvio << ": " << modal.toStdString();
        else
            EXPECT_EQ(modal, QStringLiteral("QMessageBox: Data/hora do servidor é muito diferente do computador local."))
                << c.desvio;
        EXPECT_EQ(janelasDaEstacao(), 0) << c.desvio; // destroyed exactly once, shown or not
    }
}

// With 0 the station opens without a modal loop and without the clock check: even a one-day offset
// opens it, and two calls make two visible windows.
TEST_F(Exports, NonModalStationOpensWithoutClockCheck) {
    valor("set teste.desvio = '1 day'");
    g_exibir(nullptr, 0);
    g_exibir(nullptr, 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(janelasDaEstacao(), 2);
    for (QWidget *w : QApplication::topLevelWidgets())
        if (QString::fromLatin1(w->metaObject()->className()).endsWith(QStringLiteral("TF_ProducaoAutomatizada"))) {
            EXPECT_TRUE(w->isVisible());
            w->close(); // frees itself
        }
    EXPECT_EQ(janelasDaEstacao(), 0);
}

// Must stay the last test of the suite: once LibExit runs, the application object and the data
// module are gone for anything after it.
TEST_F(Exports, LibExitReleasesAndCanBeCalledTwice) {
    ASSERT_NE(dataModule(), nullptr);
    g_libexit();
    EXPECT_EQ(dataModule(), nullptr);
    // The application object was the module's, so it went with it.
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    // A second call, with everything already released, must return without failing.
    g_libexit();
}
