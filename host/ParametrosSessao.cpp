/*
 * Writes the host's connection details into the session table for the loaded module. Secrets are
 * first stripped from the connection string by reparsing it with libpq.
 */
#include "ParametrosSessao.h"

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

std::string ConexaoSemSegredos(const std::string &conninfo) {
    char *erro = nullptr;
    // PQconninfoParse accepts both key=value strings and URIs, and returns every known keyword,
    // with a null val for those not given.
    PQconninfoOption *opts = PQconninfoParse(conninfo.c_str(), &erro);
    if (!opts) {
        PQfreemem(erro);
        return {};
    }
    std::string out;
    for (PQconninfoOption *o = opts; o->keyword; ++o) {
        // libpq marks secrets with "*" (shown as a password field).
        if (!o->val || !*o->val || (o->dispchar && std::strchr(o->dispchar, '*'))) continue;
        std::string esc;
        for (const char *c = o->val; *c; ++c) {
            // Quotes and backslashes are escaped with a backslash, so the value O'Brien is written
            // as 'O\'Brien'.
            if (*c == '\'' || *c == '\\') esc += '\\';
            esc += *c;
        }
        if (!out.empty()) out += ' ';
        // The result is always in keyword='value' form, even when the input was a URI.
        out += std::string(o->keyword) + "='" + esc + "'";
    }
    PQconninfoFree(opts);
    return out;
}

bool DeixarParametrosSessao(PGconn *conn, const std::string &conninfo, int idioma, int empresa) {
    const char *usuario = PQuser(conn);
    const std::vector<std::pair<std::string, std::string>> linhas = {
        {"SERVER NAME", ConexaoSemSegredos(conninfo)},
        {"USER NAME", usuario ? usuario : ""},
        {"LANGUAGE", std::to_string(idioma)},
        {"DEFAULT COMPANY", std::to_string(empresa)},
    };
    int ordem = 1;
    for (const auto &[nome, valor] : linhas) {
        // For example, the second row is named "*BDE*USER NAME" with n_value "2"; ordem numbers
        // the rows 1 to 4 in list order.
        const std::string n = "*BDE*" + nome;
        const std::string ord = std::to_string(ordem++);
        const char *vals[3] = {n.c_str(), valor.c_str(), ord.c_str()};
        // All three values are sent as text parameters, and the server converts "1".."4" to the
        // type of n_value.
        PGresult *r = PQexecParams(conn, "insert into zelta.zelta_session (name, c_value, n_value) values ($1, $2, $3)",
                                   3, nullptr, vals, nullptr, nullptr, 0);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        if (!ok) std::fprintf(stderr, "zelta-host: %s", PQresultErrorMessage(r));
        PQclear(r);
        // Stops at the first failed insert; rows inserted before it are left in place.
        if (!ok) return false;
    }
    return true;
}
