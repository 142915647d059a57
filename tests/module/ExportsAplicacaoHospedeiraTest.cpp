// A host that owns the application object and deletes it before LibExit:
// the module's objects went with it, and LibExit must not touch them again.
#include "support/BancoTeste.h"

#include <QApplication>
#include <QPointer>
#include <dlfcn.h>
#include <gtest/gtest.h>

TEST(ExportsAplicacaoHospedeira, LibExitAfterTheHostDeletedItsApplication) {
    void *modulo = dlopen(ZELTA_MODULO_SO, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(modulo, nullptr) << dlerror();
    auto dbsync = reinterpret_cast<void (*)(void *, PGconn *, void *)>(dlsym(modulo, "DBSync"));
    auto libexit = reinterpret_cast<void (*)()>(dlsym(modulo, "LibExit"));
    ASSERT_TRUE(dbsync && libexit);
    PGconn *host = zelta::teste::novaConexao();
    ASSERT_EQ(PQstatus(host), CONNECTION_OK);

    int argc = 1;
    char nome[] = "hospedeiro";
    char *argv[] = {nome, nullptr};
    auto *app = new QApplication(argc, argv);
    dbsync(nullptr, host, nullptr);
    QPointer<QObject> dataModule = app->findChild<QObject *>(QStringLiteral("DataModule_Library"));
    QPointer<QObject> erro = app->findChild<QObject *>(QStringLiteral("F_Erro"));
    ASSERT_FALSE(dataModule.isNull());
    ASSERT_FALSE(erro.isNull());

    delete app;
    EXPECT_TRUE(dataModule.isNull());
    EXPECT_TRUE(erro.isNull());
    libexit();
    libexit();
    // The host's session is its own and still works.
    PGresult *r = PQexec(host, "select 1");
    EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK);
    PQclear(r);
    PQfinish(host);
}
