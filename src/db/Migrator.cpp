#include "db/Migrator.h"

#include "core/Erro.h"
#include "db/Database.h"
#include "db/DatabaseError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <map>

namespace zelta::db {
namespace {

// Serialises concurrent upgrades of one database (any fixed number will do).
constexpr const char *kLock = "SELECT pg_advisory_lock(727001)";
constexpr const char *kUnlock = "SELECT pg_advisory_unlock(727001)";

} // namespace

MigrationResult applyMigrations(Database &db, const QString &folder) {
    const QDir dir(folder);
    if (!dir.exists()) throw zelta::Erro(QStringLiteral("Pasta de migrações não encontrada: %1").arg(folder));
    const QStringList files = dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);

    MigrationResult out;
    db.execute(kLock, {});
    try {
        db.executeScript("CREATE TABLE IF NOT EXISTS public.zelta_migracao ("
                         " arquivo text PRIMARY KEY,"
                         " sha256 text NOT NULL,"
                         " aplicado_em timestamp NOT NULL DEFAULT localtimestamp)");
        std::map<QString, QString> done;
        ResultPtr r = db.execute("SELECT arquivo, sha256 FROM public.zelta_migracao", {});
        for (int i = 0; i < PQntuples(r.get()); ++i)
            done[QString::fromUtf8(PQgetvalue(r.get(), i, 0))] = QString::fromUtf8(PQgetvalue(r.get(), i, 1));

        for (const QString &name : files) {
            QFile f(dir.filePath(name));
            if (!f.open(QIODevice::ReadOnly))
                throw zelta::Erro(QStringLiteral("Não foi possível ler a migração %1").arg(name));
            const QByteArray body = f.readAll();
            const QString sum = QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex());
            auto it = done.find(name);
            if (it != done.end()) {
                if (it->second != sum)
                    throw zelta::Erro(QStringLiteral("A migração %1 foi alterada depois de aplicada").arg(name));
                out.skipped << name;
                continue;
            }
            try {
                db.executeScript("BEGIN");
                db.executeScript(body.toStdString());
                db.execute("INSERT INTO public.zelta_migracao (arquivo, sha256) VALUES ($1, $2)",
                           {{0, false, name.toStdString()}, {0, false, sum.toStdString()}});
                db.executeScript("COMMIT");
            } catch (const DatabaseError &e) {
                try { db.executeScript("ROLLBACK"); } catch (...) {}
                throw DatabaseError(QStringLiteral("Migração %1: %2").arg(name, e.mensagem()), e.sqlstate(),
                                    e.detalhe(), e.dica());
            }
            out.applied << name;
        }
    } catch (...) {
        try { db.execute(kUnlock, {}); } catch (...) {}
        throw;
    }
    db.execute(kUnlock, {});
    return out;
}

} // namespace zelta::db
