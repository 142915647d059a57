// zelta-db migrate "<conexão>" [pasta]   applies the new migration files
// zelta-db script  "<conexão>" arquivo   runs one SQL script (demo data)
#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/Migrator.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    // Both commands need the connection; script's file is checked further on, where its absence
    // returns 2 with no message.
    if (a.size() < 3 || (a[1] != u"migrate" && a[1] != u"script")) {
        std::fprintf(stderr, "uso: zelta-db migrate \"<conexão>\" [pasta] | zelta-db script \"<conexão>\" arquivo\n");
        return 2;
    }
    try {
        zelta::db::Database db(QStringLiteral("zelta-db"));
        // Migrations and scripts may rightly run long on a big database: the
        // station's statement timeout is not theirs.
        zelta::db::TemposBanco tempos = db.tempos();
        tempos.comandoMs = 0;
        db.setTempos(tempos);
        db.setParams({QStringLiteral("SERVER NAME=") + a[2]});
        if (a[1] == u"migrate") {
            // The default folder is fixed at build time by ZELTA_SQL_DIR.
            const QString pasta = a.size() > 3 ? a[3] : QStringLiteral(ZELTA_SQL_DIR "/migrations");
            const auto r = zelta::db::applyMigrations(db, pasta);
            for (const QString &f : r.applied) std::printf("aplicada: %s\n", qPrintable(f));
            std::printf("%lld migração(ões) aplicada(s), %lld já existente(s)\n", (long long)r.applied.size(),
                        (long long)r.skipped.size());
        } else {
            if (a.size() < 4) return 2;
            QFile f(a[3]);
            if (!f.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "zelta-db: não foi possível ler %s\n", qPrintable(a[3]));
                return 1;
            }
            // The whole file is read into memory and run as one script.
            db.executeScript(f.readAll().toStdString());
            std::printf("script aplicado: %s\n", qPrintable(a[3]));
        }
    } catch (const zelta::db::DatabaseError &e) {
        // Database errors print their technical text; other exceptions print `what()`. Usage
        // errors exit 2, failures 1 and success 0.
        std::fprintf(stderr, "zelta-db: %s\n", e.textoTecnico().toUtf8().constData());
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "zelta-db: %s\n", e.what());
        return 1;
    }
    return 0;
}
