#pragma once
// A failure reported by the database server or by the connection. The
// message is the server's own text; SQLSTATE tells the kind of failure.
#include "core/Erro.h"

#include <QString>
#include <exception>
#include <libpq-fe.h>

namespace zelta::db {

// SQLSTATEs that say the session is gone or the server cannot serve it now:
// class 08 (connection), 57P01 (administrator shutdown), 57P02 (crash of
// another server process), 57P03 (cannot connect now).
bool sqlstatePerdaConexao(const QString &sqlstate);

class DatabaseError : public zelta::Erro {
public:
    DatabaseError(const QString &mensagem, const QString &sqlstate, const QString &detalhe = {},
                  const QString &dica = {});

    // From a failed result (server's message, SQLSTATE, detail, hint). A
    // failure after which the connection is no longer usable is a lost
    // connection whatever its SQLSTATE.
    static DatabaseError fromResult(const PGresult *res, PGconn *conn);
    // From a connection-level failure (no result).
    static DatabaseError fromConnection(PGconn *conn, const char *sqlstate);

    const QString &sqlstate() const noexcept { return sqlstate_; }
    const QString &detalhe() const noexcept { return detalhe_; }
    const QString &dica() const noexcept { return dica_; }
    // The connection was lost or the server is unavailable: the statement's
    // work is gone with its session (except after 08007, a COMMIT whose
    // outcome is unknown), and the database may answer again later.
    // Anything else is an ordinary error of the statement.
    bool conexaoPerdida() const { return perdida_ || sqlstatePerdaConexao(sqlstate_); }
    // Everything the server said, for the technical part of error reports.
    QString textoTecnico() const;

private:
    QString sqlstate_;
    QString detalhe_;
    QString dica_;
    bool perdida_ = false;
};

// True for a DatabaseError that is a lost connection (see conexaoPerdida).
bool conexaoPerdida(const std::exception &e);
bool conexaoPerdida(const std::exception_ptr &e);

} // namespace zelta::db
