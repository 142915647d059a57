#pragma once
// A PostgreSQL server of the test's own, to take down and bring back while
// the code under test holds connections to it: a cluster made with initdb
// in a temporary folder, listening only on a unix socket in that folder,
// with one database built from sql/migrations. Started, restarted and
// stopped with pg_ctl (waiting until it is done); the object's end stops it
// and removes the folder. As root the server runs as "postgres".
//
// Programs that use it link zelta_test_pg_privado; they need no other
// server (the test command's throw-away cluster is not touched).
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace zelta::teste {

// Gives the login running the statement the demo operator's companies and
// lines, so the station's line look-ups (which check the user) find them.
inline constexpr const char *kLinhasDoOperadorParaOTeste = R"SQL(
INSERT INTO zelta.usuario_empresa (usuario, codigo_empresa)
SELECT upper(session_user), codigo_empresa FROM zelta.usuario_empresa WHERE usuario = 'OPERADOR'
ON CONFLICT DO NOTHING;
INSERT INTO zelta_pcp.usuario_linha_producao (usuario, id_linha_producao)
SELECT upper(session_user), id_linha_producao FROM zelta_pcp.usuario_linha_producao WHERE usuario = 'OPERADOR'
ON CONFLICT DO NOTHING;
)SQL";

class PostgresPrivado {
public:
    // `hbaAntes`: pg_hba.conf lines placed before the default "local all all
    // trust" (e.g. a role that must give a password). Raises when the
    // cluster cannot be made, started or migrated.
    explicit PostgresPrivado(const QStringList &hbaAntes = {});
    ~PostgresPrivado();
    PostgresPrivado(const PostgresPrivado &) = delete;
    PostgresPrivado &operator=(const PostgresPrivado &) = delete;

    // libpq connection string of the migrated database, as the cluster's
    // administrator (or as `usuario`).
    QString conninfo(const QString &usuario = {}) const;
    // The same for another database of the cluster ("postgres").
    QString conninfoBanco(const QString &banco, const QString &usuario = {}) const;
    // Runs a script on the migrated database as the administrator.
    void executarAdmin(const QString &sql) const;
    // Loads the demo plant (sql/demo) and gives the administrator the demo
    // operator's lines.
    void carregarPlantaDemo() const;

    // "pg_ctl restart -m fast": every session is ended, the server is back
    // when this returns.
    void reiniciar();
    // "pg_ctl stop -m fast" and "pg_ctl start"; both wait until done.
    void parar();
    void iniciar();
    bool noAr() const { return noAr_; }

    // The postmaster's pid while it runs (0 otherwise).
    long pidServidor() const;

private:
    void pgCtl(const QStringList &argumentos, bool exigirSucesso = true) const;
    QString bin(const QString &programa) const;

    QTemporaryDir pasta_;
    QString dados_;
    QString dono_;     // the server's OS user and the cluster's administrator
    bool comoRoot_ = false;
    bool noAr_ = false;
    int porta_ = 5432; // names the socket file only; the folder is private
};

} // namespace zelta::teste
