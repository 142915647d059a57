#include "db/Database.h"
#include "support/SqlTeste.h"

#include <gtest/gtest.h>

namespace zelta::teste {

db::Query consultaCom(const QString &sql, Parametros p, const QString &banco) {
    db::Query q(banco);
    q.setSql(sql);
    for (const auto &[nome, v] : p) q.paramByName(QString::fromLatin1(nome)).setValue(v);
    return q;
}

void executar(const QString &sql, Parametros p, const QString &banco) { consultaCom(sql, p, banco).execSql(); }

void executarScript(const QString &sql, const QString &banco) {
    db::Database::byName(banco).executeScript(sql.toStdString());
}

Variant valor(const QString &sql, Parametros p, const QString &banco) {
    db::Query q = consultaCom(sql, p, banco);
    q.open();
    return q.isEmpty() ? Variant() : q.field(0).value();
}

QString texto(const db::Field &f) {
    const Variant v = f.value();
    return v.type() == VariantType::Double ? QString::number(v.toDouble(), 'g', 15) : v.toString();
}

QString valorTexto(const QString &sql, Parametros p, const QString &banco) {
    db::Query q = consultaCom(sql, p, banco);
    q.open();
    return q.isEmpty() ? QString() : texto(q.field(0));
}

std::string valorEm(PGconn *conexao, const std::string &sql) {
    PGresult *r = PQexec(conexao, sql.c_str());
    const auto st = PQresultStatus(r);
    const bool linhas = st == PGRES_TUPLES_OK;
    EXPECT_TRUE(linhas || st == PGRES_COMMAND_OK) << PQresultErrorMessage(r);
    std::string v = linhas && PQntuples(r) > 0 && !PQgetisnull(r, 0, 0) ? PQgetvalue(r, 0, 0) : "";
    PQclear(r);
    return v;
}

} // namespace zelta::teste
