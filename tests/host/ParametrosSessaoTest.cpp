// What the host leaves in its session: no secret of its connection string.
#include "ParametrosSessao.h"
#include "support/BancoTeste.h"
#include "support/SqlTeste.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::string linhas(PGconn *c) {
    return zelta::teste::valorEm(c, "select string_agg(name || '=' || coalesce(c_value, ''), E'\\n' order by n_value) "
                                    "from zelta.zelta_session");
}

} // namespace

TEST(ParametrosSessao, EverySecretOptionIsLeftOut) {
    PGconn *host = zelta::teste::novaConexao();
    ASSERT_EQ(PQstatus(host), CONNECTION_OK);
    struct Caso { std::string conninfo; std::vector<std::string> mantidos; };
    const Caso casos[] = {
        {"host=localhost dbname=erp user=op password=segredo1 sslpassword=segredo2 sslmode=disable",
         {"user='op'", "host='localhost'", "dbname='erp'", "sslmode='disable'"}},
        {"postgresql://op:segredo3@localhost:5433/erp?sslpassword=segredo4&application_name=x",
         {"user='op'", "host='localhost'", "port='5433'", "dbname='erp'", "application_name='x'"}},
        {"dbname='it\\'s' password='a b'", {"dbname='it\\'s'"}},
    };
    for (const auto &c : casos) {
        PQclear(PQexec(host, "delete from zelta.zelta_session"));
        ASSERT_TRUE(DeixarParametrosSessao(host, c.conninfo, 2, 7));
        const std::string l = linhas(host);
        EXPECT_EQ(l.find("segredo"), std::string::npos) << l;
        EXPECT_EQ(l.find("a b"), std::string::npos) << l;
        const std::string servidor = l.substr(0, l.find('\n'));
        EXPECT_EQ(servidor.rfind("*BDE*SERVER NAME=", 0), 0u) << l;
        for (const auto &m : c.mantidos) EXPECT_NE(servidor.find(m), std::string::npos) << m << " em " << servidor;
        EXPECT_NE(l.find("*BDE*LANGUAGE=2\n*BDE*DEFAULT COMPANY=7"), std::string::npos) << l;
    }
    PQfinish(host);
}
