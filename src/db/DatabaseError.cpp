#include "db/DatabaseError.h"

namespace zelta::db {
namespace {

QString campo(const PGresult *res, int code) {
    const char *v = res ? PQresultErrorField(res, code) : nullptr;
    return v ? QString::fromUtf8(v) : QString();
}

} // namespace

DatabaseError::DatabaseError(const QString &mensagem, const QString &sqlstate, const QString &detalhe,
                             const QString &dica)
    : zelta::Erro(mensagem), sqlstate_(sqlstate), detalhe_(detalhe), dica_(dica) {}

DatabaseError DatabaseError::fromResult(const PGresult *res, PGconn *conn) {
    QString msg = campo(res, PG_DIAG_MESSAGE_PRIMARY);
    QString state = campo(res, PG_DIAG_SQLSTATE);
    if (msg.isEmpty()) {
        // libpq's own failures (lost connection) carry no fields.
        const char *t = res ? PQresultErrorMessage(res) : nullptr;
        msg = QString::fromUtf8(t && *t ? t : (conn ? PQerrorMessage(conn) : "")).trimmed();
        if (msg.isEmpty()) msg = QStringLiteral("Falha desconhecida no banco de dados");
    }
    if (state.isEmpty()) state = (conn && PQstatus(conn) != CONNECTION_OK) ? QStringLiteral("08006") : QStringLiteral("XX000");
    return DatabaseError(msg, state, campo(res, PG_DIAG_MESSAGE_DETAIL), campo(res, PG_DIAG_MESSAGE_HINT));
}

DatabaseError DatabaseError::fromConnection(PGconn *conn, const char *sqlstate) {
    QString msg = QString::fromUtf8(conn ? PQerrorMessage(conn) : "").trimmed();
    if (msg.isEmpty()) msg = QStringLiteral("Sem conexão com o banco de dados");
    return DatabaseError(msg, QString::fromLatin1(sqlstate));
}

QString DatabaseError::textoTecnico() const {
    QString t = mensagem();
    if (!detalhe_.isEmpty()) t += QStringLiteral("\nDETALHE: ") + detalhe_;
    if (!dica_.isEmpty()) t += QStringLiteral("\nDICA: ") + dica_;
    t += QStringLiteral("\nSQLSTATE: ") + sqlstate_;
    return t;
}

} // namespace zelta::db
