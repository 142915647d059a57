// A Database that outlives the registry of names: made after the registry's
// first use and owned by a global, so it is destroyed at exit after the
// registry's own static would be. Its destructor must not touch a registry
// that is gone. The program exits 0 when all went well; a destroyed registry
// shows as a crash (plain build, freed memory poisoned by the test's malloc
// settings) or an AddressSanitizer report.
#include "db/Database.h"

#include <cstdio>
#include <memory>

namespace {
std::unique_ptr<zelta::db::Database> g_tardio;
}

int main() {
    using zelta::db::Database;
    // Registers the names (the registry comes to life here, after g_tardio).
    { Database passageiro(QStringLiteral("passageiro")); }
    g_tardio = std::make_unique<Database>(QStringLiteral("Data_Base"));
    Database vizinho(QStringLiteral("vizinho")); // a second entry: the lookup walks the tree
    if (Database::findByName(QStringLiteral("data_base")) != g_tardio.get()) {
        std::fprintf(stderr, "registro: Data_Base não encontrado\n");
        return 1;
    }
    return 0;
}
