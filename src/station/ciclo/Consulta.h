#pragma once
// Each unit of the cycle runs its statements on queries of its own, made for
// the statement when it runs and bound to the run's database: no unit reads
// what another left in a query.
#include "db/Query.h"

#include <QString>

namespace zelta::estacao {

inline db::Query Consulta(const QString &nomeBanco, const char *texto) {
    db::Query q(nomeBanco);
    q.setSql(QString::fromUtf8(texto));
    return q;
}

} // namespace zelta::estacao
