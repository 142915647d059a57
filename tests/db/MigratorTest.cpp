#include "core/Erro.h"
#include "db/Migrator.h"
#include "db/Query.h"
#include "support/BancoTeste.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zelta;

namespace {

void escrever(const QString &arquivo, const QByteArray &sql) {
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(sql);
}

} // namespace

TEST(Migrator, RepositoryFilesAreRecordedAndNotRunTwice) {
    const auto r = db::applyMigrations(teste::banco(), QStringLiteral(ZELTA_SQL_DIR "/migrations"));
    EXPECT_TRUE(r.applied.isEmpty());
    EXPECT_EQ(r.skipped.size(), QDir(QStringLiteral(ZELTA_SQL_DIR "/migrations")).entryList({"*.sql"}).size());
}

TEST(Migrator, NewFilesUpgradeAndChangedOrFailingFilesAreRefused) {
    QTemporaryDir dir;
    escrever(dir.filePath("0001_a.sql"), "create table public.m_a (n int); insert into public.m_a values (1);");
    auto r = db::applyMigrations(teste::banco(), dir.path());
    EXPECT_EQ(r.applied, QStringList{"0001_a.sql"});

    escrever(dir.filePath("0002_b.sql"), "insert into public.m_a values (2);");
    r = db::applyMigrations(teste::banco(), dir.path());
    EXPECT_EQ(r.applied, QStringList{"0002_b.sql"});
    EXPECT_EQ(r.skipped, QStringList{"0001_a.sql"});

    // A failing file leaves nothing behind and is not recorded.
    escrever(dir.filePath("0003_c.sql"), "insert into public.m_a values (3); select 1/0;");
    EXPECT_THROW(db::applyMigrations(teste::banco(), dir.path()), Erro);
    db::Query q;
    q.setSql("select count(*) n from public.m_a");
    q.open();
    EXPECT_EQ(q.fieldByName("n").asInteger(), 2);

    escrever(dir.filePath("0003_c.sql"), "insert into public.m_a values (3);");
    escrever(dir.filePath("0001_a.sql"), "create table public.m_a (n bigint);");
    try {
        db::applyMigrations(teste::banco(), dir.path());
        ADD_FAILURE();
    } catch (const Erro &e) {
        EXPECT_TRUE(e.mensagem().contains("0001_a.sql"));
    }
}
