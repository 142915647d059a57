#pragma once
// A PostgreSQL server of the test's own, to take down and bring back while
// the code under test holds connections to it: a cluster made with initdb
// in a temporary folder, listening only on a unix socket in that folder,
// with one database built from sql/migrations. Started, restarted and
// stopped with pg_ctl (waiting until it is done); the object's end stops it
// and removes the folder. As root the server runs as "postgres".
//
// A second cluster can be made a streaming standby of the first
// (pg_basebackup -R), each on the unix socket of its own folder; the pair
// below gives the multi-host connection string a plant hands over.
//
// Programs that use it link zelta_test_pg_privado; they need no other
// server (the test command's throw-away cluster is not touched).
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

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
    // A streaming standby of `primario` (which must be running), copied with
    // pg_basebackup -R and started; it follows the primary until promoted.
    struct EsperaDe {
        const PostgresPrivado &primario;
    };
    explicit PostgresPrivado(EsperaDe);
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
    // "pg_ctl stop -m <modo>" (fast, immediate) and "pg_ctl start"; both
    // wait until done.
    void parar(const QString &modo = QStringLiteral("fast"));
    void iniciar();

    // "pg_ctl promote", returning once the server takes writes.
    void promover();
    // Throws this cluster's data away and copies it again from `primario`,
    // as a standby of it (the way back after a failover); started.
    void refazerComoEsperaDe(const PostgresPrivado &primario);
    // True while the server is a standby (read-only, replaying).
    bool emRecuperacao() const;
    // First column of the first row of `sql` on the migrated database, as
    // the administrator; `parametros` bind $1, $2, ... as text.
    QString consultarAdmin(const QString &sql, const QStringList &parametros = {}) const;
    // The folder of the server's unix socket, and its port number.
    QString pastaSocket() const { return pasta_.path(); }
    int porta() const { return porta_; }
    // The cluster's administrator (the server's OS user).
    QString administrador() const { return dono_; }
    bool noAr() const { return noAr_; }

    // The postmaster's pid while it runs (0 otherwise).
    long pidServidor() const;

private:
    void prepararPasta();
    void copiarDe(const PostgresPrivado &primario);
    void pgCtl(const QStringList &argumentos, bool exigirSucesso = true) const;
    QString bin(const QString &programa) const;

    QTemporaryDir pasta_;
    QString dados_;
    QString dono_;     // the server's OS user and the cluster's administrator
    bool comoRoot_ = false;
    bool noAr_ = false;
    int porta_ = 5432; // names the socket file only; the folder is private
};

// A primary and its synchronous streaming standby, each a PostgresPrivado
// on its own socket folder, and the connection string that finds whichever
// of them takes writes: "host=A,B port=PA,PB target_session_attrs=read-write".
// Synchronous, so a commit the primary confirmed is on the standby too
// when the primary dies (the plant's choice for station data).
class ParPrimarioEspera {
public:
    // `hbaAntes`: as PostgresPrivado's (the standby copies them).
    explicit ParPrimarioEspera(const QStringList &hbaAntes = {});
    // The cluster that takes writes now, and the other.
    PostgresPrivado &primario() { return *servidores_[atual_]; }
    PostgresPrivado &espera() { return *servidores_[1 - atual_]; }
    // Multi-host string in a fixed order (the first-made cluster first),
    // whichever is the primary.
    QString conninfo(const QString &usuario = {}) const;
    // The primary stopped (`modo`: fast, immediate); then the standby
    // promoted, and the roles swap.
    void pararPrimario(const QString &modo = QStringLiteral("fast"));
    void promoverEspera();
    // The old primary, stopped, rebuilt as a standby of the new one.
    void refazerEspera();

private:
    void tornarSincrona();
    std::unique_ptr<PostgresPrivado> servidores_[2];
    int atual_ = 0;
};

} // namespace zelta::teste
