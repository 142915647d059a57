/*
 * Checks LerParametrosSessaoBDE against zelta.zelta_session. Each row whose name starts with the
 * upper-case marker *BDE* becomes a "name=value" line ending in CRLF, in n_value order, with every
 * *BDE* taken out of the name. The rows it read are deleted, so a second call returns an empty
 * string, and other rows stay.
 */
#include "db/Query.h"
#include "module/SessaoBDE.h"
#include "support/BancoTeste.h"

#include <gtest/gtest.h>

using namespace zelta;

namespace {

// Inserts one session row through bound parameters; ordem goes into n_value, the sort key of the
// lines.
void linha(const QString &nome, const QString &valor, double ordem) {
    db::Query q;
    q.setSql(QStringLiteral("insert into zelta.zelta_session (name, c_value, n_value) values (:n, :v, :o)"));
    q.paramByName("n").setText(nome);
    q.paramByName("v").setText(valor);
    q.paramByName("o").setFloat(ordem);
    q.execSql();
}

} // namespace

TEST(SessaoBDE, RowsBecomeLinesOnceInOrder) {
    // An empty table yields an empty string.
    EXPECT_EQ(LerParametrosSessaoBDE(), QString());
    linha("*BDE*USER NAME", "X", 2);
    linha("*BDE*SERVER NAME", "host=a dbname=b", 1);
    linha("*BDE*LANG*BDE*UAGE", "3", 3);   // both markers go
    linha("*BDE*USER NAME", "Y", 4);        // duplicates are kept, in order
    linha("OUTRA*BDE*", "fica", 5);         // the marker must start the name
    linha("*bde*minusculo", "fica", 6);
    EXPECT_EQ(LerParametrosSessaoBDE(),
              QStringLiteral("SERVER NAME=host=a dbname=b\r\nUSER NAME=X\r\nLANGUAGE=3\r\nUSER NAME=Y\r\n"));
    EXPECT_EQ(LerParametrosSessaoBDE(), QString()); // consumed
    db::Query q;
    q.setSql(QStringLiteral("select count(*) n from zelta.zelta_session"));
    q.open();
    // Only the two rows without a leading upper-case marker are left.
    EXPECT_EQ(q.fieldByName("n").asInteger(), 2);
}
