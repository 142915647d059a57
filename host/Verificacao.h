#pragma once
// The host's own look at the session before it hands it to the module:
// server clock, workstation, user, company, read through the shared routines.
#include <QTextStream>
#include <libpq-fe.h>

void VerificarRotinas(PGconn *conn, double empresa, QTextStream &out);
