#include "db/DatabaseError.h"

namespace zelta::db {
namespace {

QString campo(const PGresult *res, int code) {
    const char *v = res ? PQresultErrorField(res, code) : nullptr;
    return v ? QString::fromUtf8(v) : QString();
}

} // namespace

bool sqlstatePerdaConexao(const QString &sqlstate) {
    return sqlstate.startsWith(QLatin1String("08")) || sqlstate == QLatin1String("57P01") ||
           sqlstate == QLatin1String("57P02") || sqlstate == QLatin1String("57P03");
}

bool conexaoPerdida(const std::exception &e) {
    const auto *d = dynamic_cast<const DatabaseError *>(&e);
    return d && d->conexaoPerdida();
}

bool conexaoPerdida(const std::exception_ptr &e) {
    if (!e) return false;
    try {
        std::rethrow_exception(e);
    } catch (const std::exception &x) {
        return conexaoPerdida(x);
    } catch (...) {
        return false;
    }
}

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
    const bool semConexao = conn && PQstatus(conn) != CONNECTION_OK;
    if (state.isEmpty()) state = semConexao ? QStringLiteral("08006") : QStringLiteral("XX000");
    DatabaseError e(msg, state, campo(res, PG_DIAG_MESSAGE_DETAIL), campo(res, PG_DIAG_MESSAGE_HINT));
    e.perdida_ = semConexao;
    return e;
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
