#pragma once
// A failure reported by the database server or by the connection. The
// message is the server's own text; SQLSTATE tells the kind of failure.
#include "core/Erro.h"

#include <QString>
#include <libpq-fe.h>

namespace zelta::db {

class DatabaseError : public zelta::Erro {
public:
    DatabaseError(const QString &mensagem, const QString &sqlstate, const QString &detalhe = {},
                  const QString &dica = {});

    // From a failed result (server's message, SQLSTATE, detail, hint).
    static DatabaseError fromResult(const PGresult *res, PGconn *conn);
    // From a connection-level failure (no result).
    static DatabaseError fromConnection(PGconn *conn, const char *sqlstate);

    const QString &sqlstate() const noexcept { return sqlstate_; }
    const QString &detalhe() const noexcept { return detalhe_; }
    const QString &dica() const noexcept { return dica_; }
    bool conexaoPerdida() const { return sqlstate_.startsWith(QLatin1String("08")); }
    // Everything the server said, for the technical part of error reports.
    QString textoTecnico() const;

private:
    QString sqlstate_;
    QString detalhe_;
    QString dica_;
};

} // namespace zelta::db
