/*
 * Points a "Data_Base" db::Database at the host's own libpq connection and sets the session
 * company through a stored procedure. It then prints the server time, workstation name, user,
 * company and whether a logo exists, as the shared routines report them.
 */
#include "Verificacao.h"

#include "db/Database.h"
#include "db/Query.h"
#include "rotinas/NomeEstacao.h"
#include "rotinas/RotinasBanco.h"

void VerificarRotinas(PGconn *conn, double empresa, QTextStream &out) {
    zelta::db::Database database(QStringLiteral("Data_Base"));
    // The Database borrows conn; the handle is cleared at the end, so the Database no longer
    // refers to the connection that the caller still owns and later finishes.
    database.setHandle(conn);
    zelta::db::Query q;
    q.setSql(QStringLiteral("CALL ZELTA.PKG_ZELTA__SET_EMPRESA(:empresa)"));
    q.paramByName(QStringLiteral("empresa")).setFloat(empresa);
    // Runs before the reads below, so the company they report is the one just set.
    q.execSql();
    const zelta::DateTime agora = zelta::DataServidor();
    out << "Servidor:  " << agora.toDateString() << ' ' << agora.time().toString(QStringLiteral("hh:mm:ss")) << '\n';
    out << "Estação:   " << zelta::NomeEstacao() << '\n';
    out << "Usuário:   " << zelta::UsuarioAtual() << '\n';
    const zelta::Variant codigo = zelta::EmpresaAtual();
    out << "Empresa:   " << codigo.toString() << " - " << zelta::NomeEmpresa(codigo.toDouble()) << '\n';
    out << "Logotipo:  " << (zelta::LogotipoEmpresa().isNull() ? "não" : "sim") << '\n';
    out.flush();
    database.setHandle(nullptr);
}
