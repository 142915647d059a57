// Stand-in host: connects to the ERP database with a libpq connection
// string, as the real host would, and checks the module's shared routines on
// that session: server clock, workstation, user, company.
#include "core/FormatSettings.h"
#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/Query.h"
#include "module/NomeEstacao.h"
#include "module/RotinasBanco.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <libpq-fe.h>

namespace {

int usage() {
    std::fprintf(stderr,
                 "uso: zelta-host [--empresa N] \"<conexão libpq>\"\n"
                 "  Conecta ao banco do ERP e mostra relógio do servidor, estação, usuário e empresa.\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QString conninfo;
    double empresa = 1;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == u"--empresa" && i + 1 < args.size()) empresa = args[++i].toDouble();
        else if (args[i] == u"-h" || args[i] == u"--help") return usage();
        else conninfo = args[i];
    }

    QTextStream out(stdout);
    PGconn *conn = PQconnectdb(conninfo.toUtf8().constData());
    if (PQstatus(conn) != CONNECTION_OK) {
        std::fprintf(stderr, "zelta-host: falha ao conectar: %s", PQerrorMessage(conn));
        PQfinish(conn);
        return 1;
    }

    int rc = 0;
    try {
        zelta::setShortDateFormat(QStringLiteral("dd/mm/yyyy"));
        zelta::db::Database database(QStringLiteral("Data_Base"));
        database.setHandle(conn);
        {
            zelta::db::Query q;
            q.setSql(QStringLiteral("CALL ZELTA.PKG_ZELTA__SET_EMPRESA(:empresa)"));
            q.paramByName(QStringLiteral("empresa")).setFloat(empresa);
            q.execSql();
        }
        const zelta::DateTime agora = zelta::DataServidor();
        out << "Servidor:  " << agora.toDateString() << ' ' << agora.time().toString(QStringLiteral("hh:mm:ss"))
            << '\n';
        out << "Estação:   " << zelta::NomeEstacao() << '\n';
        out << "Usuário:   " << zelta::UsuarioAtual() << '\n';
        const zelta::Variant codigo = zelta::EmpresaAtual();
        out << "Empresa:   " << codigo.toString() << " - " << zelta::NomeEmpresa(codigo.toDouble()) << '\n';
        out << "Logotipo:  " << (zelta::LogotipoEmpresa().isNull() ? "não" : "sim") << '\n';
        out.flush();
        database.setHandle(nullptr);
    } catch (const zelta::db::DatabaseError &e) {
        std::fprintf(stderr, "zelta-host: %s\n", e.textoTecnico().toUtf8().constData());
        rc = 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "zelta-host: %s\n", e.what());
        rc = 1;
    }
    PQfinish(conn);
    return rc;
}
