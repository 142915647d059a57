// The server routines and session-private tables the module relies on.
#include "db/Query.h"
#include "support/BancoTeste.h"
#include "support/SqlTeste.h"

#include <gtest/gtest.h>
#include <string>

using namespace zelta;

namespace {

// A second session, as another station or the host would have.
class Sessao {
public:
    // Each Sessao owns its own connection and closes it on destruction, so its session-private
    // rows and settings end with the object.
    Sessao() : c_(teste::novaConexao()) {}
    ~Sessao() { PQfinish(c_); }
    // Results come back as text, which is how counts and values are compared below.
    std::string valor(const char *sql) { return teste::valorEm(c_, sql); }

private:
    PGconn *c_;
};

} // namespace

TEST(RotinasServidor, SessionRowsArePrivateToTheSessionThatWroteThem) {
    Sessao host, outra;
    // Both sessions insert the same name, so seeing only "X" and "Y" shows the rows are private
    // per session rather than merged by key.
    host.valor("insert into zelta.zelta_session (name, c_value, n_value) values ('*BDE*USER NAME', 'X', 1)");
    outra.valor("insert into zelta.zelta_session (name, c_value, n_value) values ('*BDE*USER NAME', 'Y', 1)");
    EXPECT_EQ(host.valor("select string_agg(c_value, ',') from zelta.zelta_session"), "X");
    EXPECT_EQ(outra.valor("select string_agg(c_value, ',') from zelta.zelta_session"), "Y");
    // A delete reaches only the session's own rows.
    outra.valor("delete from zelta.zelta_session where name like '*BDE*%'");
    EXPECT_EQ(host.valor("select count(*) from zelta.zelta_session"), "1");
    EXPECT_EQ(outra.valor("select count(*) from zelta.zelta_session"), "0");
    // The fixture's own connection sees neither session's rows.
    EXPECT_EQ(teste::valorTexto("select count(*) from zelta.zelta_session"), QStringLiteral("0"));
}

TEST(RotinasServidor, ValueListsAndInconsistenciesArePrivateToo) {
    Sessao a, b;
    a.valor("insert into zelta.clausula_in (chave, numero) values (9, 1)");
    EXPECT_EQ(b.valor("select count(*) from zelta.clausula_in"), "0");
    a.valor("insert into zelta_fis.inconsistencia_pendente (codigo_empresa, especie, descricao_erro) "
            "values (1, 'NF', 'Conta contábil não informada')");
    // grava_inconsistencia copies this session's pending rows into inconsistencia_contabilizacao.
    a.valor("call zelta_fis.pkg_inconsistencia_contabil__grava_inconsistencia()");
    EXPECT_EQ(a.valor("select descricao_erro from zelta_fis.inconsistencia_contabilizacao"),
              "Conta contábil não informada");
    EXPECT_EQ(b.valor("select count(*) from zelta_fis.inconsistencia_contabilizacao"), "0");
    // zera_inconsistencia empties the pending rows but leaves the recorded ones, as the two counts
    // below show.
    a.valor("call zelta_fis.pkg_inconsistencia_contabil__zera_inconsistencia()");
    EXPECT_EQ(a.valor("select count(*) from zelta_fis.inconsistencia_pendente"), "0");
    EXPECT_EQ(a.valor("select count(*) from zelta_fis.inconsistencia_contabilizacao"), "1");
}

TEST(RotinasServidor, CompanyIsPerSession) {
    Sessao a, b;
    // A session that never set a company reads it back as empty text.
    EXPECT_EQ(a.valor("select zelta.pkg_zelta__get_empresa()"), "");
    a.valor("call zelta.pkg_zelta__set_empresa(3)");
    b.valor("call zelta.pkg_zelta__set_empresa(5)");
    EXPECT_EQ(a.valor("select zelta.pkg_zelta__get_empresa()"), "3");
    EXPECT_EQ(b.valor("select zelta.pkg_zelta__get_empresa()"), "5");
}

TEST(RotinasServidor, NlsParametersSetTheDateStyle) {
    Sessao a;
    a.valor("set datestyle = 'SQL, MDY'");
    // set_nls_parameters replaces whatever date style the session had with ISO output and
    // day-month-year input order.
    a.valor("call zelta.set_nls_parameters()");
    EXPECT_EQ(a.valor("show datestyle"), "ISO, DMY");
}

// pkg_erro__mensagem_erro maps known server error texts to user messages by their wording. The
// upper-case deadlock case shows the match ignores case, and any other text comes back unchanged,
// accents included.
TEST(RotinasServidor, ErrorMessagesAreTranslatedOrKept) {
    struct Caso { const char *tecnica; const char *mostrada; };
    const Caso casos[] = {
        {"duplicate key value violates unique constraint \"empresa_pkey\"",
         "Registro já cadastrado. Verifique os dados informados."},
        {"update or delete on table \"empresa\" violates foreign key constraint \"x\" on table \"y\" "
         "DETAIL: Key is still referenced from table \"y\".",
         "O registro não pode ser excluído porque é utilizado em outro cadastro."},
        {"insert or update on table \"y\" violates foreign key constraint \"x\"",
         "O registro faz referência a um cadastro que não existe."},
        {"DEADLOCK DETECTED", "O registro está em uso por outro usuário. Tente novamente."},
        {"Mensagem sem tradução: ação", "Mensagem sem tradução: ação"},
    };
    for (const auto &c : casos) {
        db::Query q;
        q.setSql(QStringLiteral("select zelta.pkg_erro__mensagem_erro(:1) mensagem"));
        q.paramByName("1").setText(QString::fromUtf8(c.tecnica));
        q.open();
        EXPECT_EQ(q.fieldByName("mensagem").asString(), QString::fromUtf8(c.mostrada)) << c.tecnica;
    }
}
