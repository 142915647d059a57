#include "core/FormatSettings.h"
#include "db/DatabaseError.h"
#include "db/Query.h"
#include "module/DataModuleLibrary.h"
#include "rotinas/RotinasBanco.h"
#include "support/BancoTeste.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstdlib>

using namespace zelta;

class DataModule : public ::testing::Test {
protected:
    void SetUp() override {
        teste::soltarBanco(); // the data module registers "Data_Base" itself
        QFile f(dir.filePath("modulo.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[banco]\nservidor=dbname=nao_usado\nusuario=alguem\nsenha=segredo-do-teste\npapel=zelta_user\n");
        f.close();
        setenv("ZELTA_CONFIG", dir.filePath("modulo.ini").toLocal8Bit().constData(), 1);
        setDecimalSeparator(u',');
    }
    void TearDown() override {
        unsetenv("ZELTA_CONFIG");
        teste::reterBanco();
    }
    QTemporaryDir dir;
};

TEST_F(DataModule, DesignParametersComeFromTheSettingsAndHideThePassword) {
    TDataModule_Library dm;
    EXPECT_EQ(dm.Database1.paramValue("SERVER NAME"), QStringLiteral("dbname=nao_usado"));
    EXPECT_EQ(dm.Database1.paramValue("USER NAME"), QStringLiteral("alguem"));
    EXPECT_EQ(dm.Database1.paramValue("DEFAULT COMPANY"), QStringLiteral("1"));
    EXPECT_EQ(dm.Database1.paramValue("SQLPASSTHRU MODE"), QStringLiteral("SHARED AUTOCOMMIT"));
    const QStringList visiveis = dm.property("parametros").toStringList();
    EXPECT_TRUE(visiveis.contains(QStringLiteral("PASSWORD=***")));
    EXPECT_FALSE(visiveis.join(u'\n').contains(QStringLiteral("segredo-do-teste")));
    EXPECT_EQ(dm.idiomaAtivo(), 1);
    EXPECT_FALSE(dm.localizadorAtivo()); // no file next to the test program
}

TEST_F(DataModule, OwnConnectionTakesRoleFormatsAndDefaultCompany) {
    struct Caso { const char *empresa; int esperado; };
    const Caso casos[] = {{"DEFAULT COMPANY=2", 2}, {"DEFAULT COMPANY=abc", 1}, {"DEFAULT COMPANY=", 1}, {nullptr, 1},
                          {"DEFAULT COMPANY=3,0", 3}};
    for (const auto &c : casos) {
        TDataModule_Library dm;
        QStringList p{QStringLiteral("SERVER NAME=") + teste::conninfo()};
        if (c.empresa) p << QString::fromLatin1(c.empresa);
        dm.Database1.setParams(p);
        EXPECT_EQ(EmpresaAtual().toInt32(), c.esperado) << (c.empresa ? c.empresa : "(none)");
        db::Query q;
        q.setSql(QStringLiteral("select current_user papel, current_setting('DateStyle') estilo"));
        q.open();
        EXPECT_EQ(q.fieldByName("papel").asString(), QStringLiteral("zelta_user"));
        EXPECT_EQ(q.fieldByName("estilo").asString(), QStringLiteral("ISO, DMY"));
    }
}

TEST_F(DataModule, SetEmpresaAndAFailingRoleStep) {
    {
        TDataModule_Library dm;
        dm.Database1.setParams({QStringLiteral("SERVER NAME=") + teste::conninfo()});
        dm.SetEmpresa(5);
        EXPECT_EQ(EmpresaAtual().toInt32(), 5);
    }
    QFile f(dir.filePath("modulo.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[banco]\npapel=papel_que_nao_existe\n");
    f.close();
    TDataModule_Library dm;
    dm.Database1.setParams({QStringLiteral("SERVER NAME=") + teste::conninfo()});
    EXPECT_THROW(EmpresaAtual(), db::DatabaseError);
    EXPECT_FALSE(dm.Database1.connected());
}

TEST(Localizador, SectionsAreLanguagesAndTheSecondIsChosen) {
    QTemporaryDir dir;
    const auto escrever = [&](const QByteArray &texto) {
        QFile f(dir.filePath("t.ini"));
        f.open(QIODevice::WriteOnly);
        f.write(texto);
    };
    escrever("[Portuguese]\nQPlatformTheme/Cancel=Cancelar\n[English]\nQPlatformTheme/Cancel=Cancel it\n");
    TLocalizador loc;
    loc.carregar(dir.filePath("t.ini"));
    loc.selecionarIdioma(1);
    loc.setAtivo(true);
    EXPECT_EQ(loc.translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel it"));
    EXPECT_EQ(loc.translate("QPlatformTheme", "OK"), QString());

    // One language only: the index is clamped to it.
    escrever("[Portuguese]\nQLineEdit/&Undo=&Desfazer\n");
    loc.carregar(dir.filePath("t.ini"));
    loc.selecionarIdioma(1);
    EXPECT_EQ(loc.idiomaSelecionado(), 0);
    EXPECT_EQ(loc.translate("QLineEdit", "&Undo"), QStringLiteral("&Desfazer"));

    EXPECT_THROW(loc.carregar(dir.filePath("nao_existe.ini")), Erro);
}

TEST(LangDispatcher, OnlyKnownLanguagesAreTaken) {
    TLangDispatcher d;
    EXPECT_EQ(d.activeLanguage(), 1);
    d.setActiveLanguage(3);
    EXPECT_EQ(d.activeLanguage(), 3);
    d.setActiveLanguage(9);
    EXPECT_EQ(d.activeLanguage(), 3);
}
