#pragma once
// What the host leaves in its session for the module: the *BDE* rows of
// zelta.zelta_session (connection string, user, language, company).
#include <libpq-fe.h>
#include <string>

// The connection string as the module may see it: every keyword libpq marks
// as secret (password, sslpassword and any later one) is left out. Empty
// when the text cannot be parsed.
std::string ConexaoSemSegredos(const std::string &conninfo);

// Inserts the rows on the host's session; false (with the server's message
// on stderr) when one fails.
bool DeixarParametrosSessao(PGconn *conn, const std::string &conninfo, int idioma, int empresa);
