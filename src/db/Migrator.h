#pragma once
// Builds and upgrades the schema from the repository's numbered SQL files.
// Each file runs once, in name order, inside its own transaction, and is
// recorded with its checksum; a file changed after it ran is refused, so
// every database keeps telling the same story as the repository.
#include <QString>
#include <QStringList>

namespace zelta::db {

class Database;

struct MigrationResult {
    QStringList applied; // files run now
    QStringList skipped; // files already recorded
};

MigrationResult applyMigrations(Database &db, const QString &folder);

} // namespace zelta::db
