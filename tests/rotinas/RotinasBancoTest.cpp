/*
 * Exercises the database lookup routines against a test database. They cover company name and
 * logo, the session's current company and user, generic column and config lookups, sequence
 * values, the server clock, and stamping a layout's use date. The suite fixture seeds three
 * companies once: one with a small red bitmap logo, one with no logo, and one with two bytes that
 * are not an image. The current company is set through a server procedure, so tests that read it
 * depend on the order of their setEmpresa calls.
 */
#include "core/Erro.h"
#include "db/DatabaseError.h"
#include "db/Query.h"
#include "rotinas/RotinasBanco.h"
#include "support/BancoTeste.h"
#include "support/SqlTeste.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

using namespace zelta;
using db::Query;

namespace {

using teste::executar;

// Encodes a w by h solid red image as BMP bytes, so the logo read back can be checked by its size.
QByteArray bmp(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray dados;
    QBuffer buf(&dados);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "BMP");
    return dados;
}

class Rotinas : public ::testing::Test {
protected:
    // The inserts skip rows that already exist, so a database kept from an earlier run still
    // works; the logo updates run every time.
    static void SetUpTestSuite() {
        executar(QStringLiteral(
            "insert into zelta_fis.empresa (codigo_empresa, razao_social) values "
            "(1, 'Frigorífico São José ltda'), (2, 'Sem Logo'), (3, 'Logo Ruim') on conflict do nothing"));
        Query q;
        q.setSql(QStringLiteral("update zelta_fis.empresa set logotipo = :b where codigo_empresa = 1"));
        q.paramByName("b").setValue(Variant(bmp(4, 3)));
        q.execSql();
        // In C++ this is the SQL literal '\x0102', a two-byte bytea that is not a decodable image.
        executar(QStringLiteral("update zelta_fis.empresa set logotipo = '\\x0102'::bytea where codigo_empresa = 3"));
    }
    static void setEmpresa(double e) {
        Query q;
        q.setSql(QStringLiteral("CALL zelta.pkg_zelta__set_empresa(:e)"));
        q.paramByName("e").setFloat(e);
        q.execSql();
    }
};

} // namespace

TEST_F(Rotinas, NomeEmpresa) {
    // Upper-casing here leaves accented letters in lower case, as the expected value shows.
    EXPECT_EQ(NomeEmpresa(1), QStringLiteral("FRIGORíFICO SãO JOSé LTDA"));
    // Zero and negative codes mean all companies, and an unknown code gives an empty string.
    EXPECT_EQ(NomeEmpresa(0), QStringLiteral("<Todas>"));
    EXPECT_EQ(NomeEmpresa(-5), QStringLiteral("<Todas>"));
    EXPECT_EQ(NomeEmpresa(999), QString());
}

// LogotipoEmpresa reads the session's company, so each setEmpresa call picks the case. Every
// failure, including a missing row, gives a null image instead of an exception.
TEST_F(Rotinas, LogotipoEmpresaNeverRaises) {
    setEmpresa(1);
    const QImage logo = LogotipoEmpresa();
    ASSERT_FALSE(logo.isNull());
    EXPECT_EQ(logo.size(), QSize(4, 3));
    setEmpresa(2); // no logo
    EXPECT_TRUE(LogotipoEmpresa().isNull());
    setEmpresa(3); // not a bitmap
    EXPECT_TRUE(LogotipoEmpresa().isNull());
    setEmpresa(999); // no company row
    EXPECT_TRUE(LogotipoEmpresa().isNull());
}

TEST_F(Rotinas, EmpresaAtualFollowsTheSession) {
    setEmpresa(2);
    // The company comes back as a 32-bit integer variant, although it was set from a double.
    EXPECT_EQ(EmpresaAtual(), Variant(int32_t(2)));
    setEmpresa(1);
    EXPECT_EQ(EmpresaAtual(), Variant(int32_t(1)));
}

TEST_F(Rotinas, UsuarioAtualIsTheLoginUser) {
    PGconn *c = teste::novaConexao();
    // The login role is read on a fresh test connection and compared with the routine's answer in
    // upper case.
    EXPECT_EQ(UsuarioAtual(), QString::fromUtf8(PQuser(c)).toUpper());
    PQfinish(c);
}

TEST_F(Rotinas, BuscaCampo) {
    // The key matches whether it is passed as a number or as text.
    EXPECT_EQ(BuscaCampo("ZELTA_FIS.EMPRESA", "RAZAO_SOCIAL", "CODIGO_EMPRESA", "", Variant(2.0)),
              Variant(QStringLiteral("Sem Logo")));
    EXPECT_EQ(BuscaCampo("ZELTA_FIS.EMPRESA", "RAZAO_SOCIAL", "CODIGO_EMPRESA", "", Variant(QStringLiteral("2"))),
              Variant(QStringLiteral("Sem Logo")));
    EXPECT_TRUE(BuscaCampo("ZELTA_FIS.EMPRESA", "RAZAO_SOCIAL", "CODIGO_EMPRESA", "", Variant(77.0)).isNull());
    // A null key matches nothing.
    EXPECT_TRUE(BuscaCampo("ZELTA_FIS.EMPRESA", "RAZAO_SOCIAL", "CODIGO_EMPRESA", "", Variant()).isNull());
    // The extra condition narrows the match.
    EXPECT_TRUE(BuscaCampo("ZELTA_FIS.EMPRESA", "RAZAO_SOCIAL", "CODIGO_EMPRESA", "LOGOTIPO IS NOT NULL", Variant(2.0))
                    .isNull());
    // The key argument may be an expression, and its value is compared with the key as given.
    EXPECT_FALSE(BuscaCampo("ZELTA_FIS.EMPRESA", "RAZAO_SOCIAL", "upper(RAZAO_SOCIAL)", "", Variant("SEM LOGO")).isNull());
    // A database null stays null; errors pass through unchanged.
    EXPECT_TRUE(BuscaCampo("ZELTA_FIS.EMPRESA", "LOGOTIPO", "CODIGO_EMPRESA", "", Variant(2.0)).isNull());
    EXPECT_THROW(BuscaCampo("ZELTA_FIS.NAO_EXISTE", "X", "Y", "", Variant(1.0)), db::DatabaseError);
}

TEST_F(Rotinas, BuscaConfig) {
    // Emptying the config table first makes the lookup find no row and return null.
    executar(QStringLiteral("delete from zelta.config_zelta"));
    EXPECT_TRUE(BuscaConfig("NOME_SISTEMA").isNull());
    executar(QStringLiteral("insert into zelta.config_zelta (nome_sistema, casas_decimais_peso) values ('Zelta', 3)"));
    EXPECT_EQ(BuscaConfig("NOME_SISTEMA"), Variant(QStringLiteral("Zelta")));
    // Column names are not case-sensitive: lower case finds the same column.
    EXPECT_EQ(BuscaConfig("casas_decimais_peso").toInt32(), 3);
    EXPECT_THROW(BuscaConfig("COLUNA_INEXISTENTE"), db::DatabaseError);
}

// Each name argument must be a plain, possibly schema-qualified or quoted, identifier. Anything
// else is rejected with SQLSTATE 42602 (invalid name). A well-formed quoted name that matches no
// column gives 42703 (undefined column).
TEST_F(Rotinas, LookUpNamesCannotCarrySql) {
    executar(QStringLiteral("create table if not exists t_alvo (n int)"));
    struct Caso { QString tabela, campo, chave; QString sqlstate; };
    const Caso casos[] = {
        {"ZELTA_FIS.EMPRESA", "RAZAO_SOCIAL", "codigo_empresa; DROP TABLE t_alvo", "42602"},
        {"ZELTA_FIS.EMPRESA", "RAZAO_SOCIAL FROM ZELTA_FIS.EMPRESA; DROP TABLE t_alvo; --", "CODIGO_EMPRESA", "42602"},
        {"ZELTA_FIS.EMPRESA; DROP TABLE t_alvo", "RAZAO_SOCIAL", "CODIGO_EMPRESA", "42602"},
        {"ZELTA_FIS.EMPRESA", "upper(RAZAO_SOCIAL) || (select 1)", "CODIGO_EMPRESA", "42602"},
        // Quoted as one name: the server looks for a column of that name.
        {"ZELTA_FIS.EMPRESA", "\"x\"\"; drop table t_alvo; --\"", "CODIGO_EMPRESA", "42703"},
    };
    for (const auto &c : casos) {
        try {
            BuscaCampo(c.tabela, c.campo, c.chave, QString(), Variant(2.0));
            // Reaching this line means the call returned instead of throwing, which counts as a
            // failure for the case.
            ADD_FAILURE() << c.campo.toStdString();
        } catch (const db::DatabaseError &e) {
            EXPECT_EQ(e.sqlstate(), c.sqlstate) << e.mensagem().toStdString();
        }
    }
    try {
        BuscaConfig(QStringLiteral("NOME_SISTEMA FROM ZELTA.CONFIG_ZELTA; DROP TABLE t_alvo; --"));
        ADD_FAILURE();
    } catch (const db::DatabaseError &e) {
        EXPECT_EQ(e.sqlstate(), QStringLiteral("42602"));
    }
    // t_alvo still existing shows that none of the injected DROP statements ran.
    Query q;
    q.setSql(QStringLiteral("select to_regclass('t_alvo') is not null existe"));
    q.open();
    EXPECT_EQ(q.fieldByName("existe").value(), Variant(true));
    // Upper-case and quoted mixed-case names still name what they did.
    EXPECT_EQ(BuscaCampo("zelta_fis.\"empresa\"", "\"razao_social\"", "Codigo_Empresa", "", Variant(2.0)),
              Variant(QStringLiteral("Sem Logo")));
}

TEST_F(Rotinas, ProximoSequencial) {
    // The second name is padded and lower-case, yet it must give the next value. So the name is
    // trimmed and its case does not matter, provided nothing else draws from the sequence between
    // the two calls.
    const double a = ProximoSequencial(QStringLiteral("ZELTA_PCP.SQ_NUMERO_CAIXA"));
    const double b = ProximoSequencial(QStringLiteral("  zelta_pcp.sq_numero_caixa \t"));
    EXPECT_EQ(b, a + 1);
    struct Caso { QString nome; QString mensagem; };
    // Anything that is not an existing sequence, a table included, raises Erro. Its message quotes
    // the trimmed name verbatim, so an empty name leaves two spaces.
    const Caso casos[] = {
        {QStringLiteral("  zelta_pcp.sq_nao_existe  "), QStringLiteral("Sequence zelta_pcp.sq_nao_existe não existe!")},
        {QStringLiteral("zelta_fis.empresa"), QStringLiteral("Sequence zelta_fis.empresa não existe!")},
        {QStringLiteral("x'); drop table zelta_fis.empresa; --"),
         QStringLiteral("Sequence x'); drop table zelta_fis.empresa; -- não existe!")},
        {QString(), QStringLiteral("Sequence  não existe!")},
    };
    for (const auto &c : casos) {
        try {
            ProximoSequencial(c.nome);
            ADD_FAILURE() << c.nome.toStdString();
        } catch (const Erro &e) {
            EXPECT_EQ(e.mensagem(), c.mensagem);
        }
    }
    EXPECT_EQ(NomeEmpresa(1).isEmpty(), false); // the table is still there
}

TEST_F(Rotinas, DataServidorIsTheServerClock) {
    Query q;
    q.setSql(QStringLiteral("select localtimestamp(0) agora"));
    q.open();
    // dias counts days, so 5.0 / 86400 is a five-second tolerance.
    const double servidor = q.fieldByName("agora").asDateTime().dias;
    const double lido = DataServidor().dias;
    EXPECT_NEAR(lido, servidor, 5.0 / 86400);
    EXPECT_EQ(DataServidor().microssegundosDoDia() % 1'000'000, 0); // whole seconds
}

TEST_F(Rotinas, SetarDataUtilizacaoLayout) {
    executar(QStringLiteral("insert into zelta_ven.layout_exp (id_layout_exp, descricao) values (10, 'Caixa') "
                            "on conflict do nothing"));
    // The first argument names the database; an unknown name raises Erro, as checked below.
    SetarDataUtilizacaoLayout(QStringLiteral("data_base"), 10);
    Query q;
    q.setSql(QStringLiteral("select data_utilizacao from zelta_ven.layout_exp where id_layout_exp = 10"));
    q.open();
    EXPECT_NEAR(q.fieldByName("DATA_UTILIZACAO").asDateTime().dias, DataServidor().dias, 5.0 / 86400);
    EXPECT_THROW(SetarDataUtilizacaoLayout(QStringLiteral("banco_inexistente"), 10), Erro);
}

// Fifty stations stamp the same layout: one whose row another session holds
// (stamping it, or someone editing the layout) is not waited for. The
// session's lock_timeout turns a wait into a failure instead of a hang.
TEST_F(Rotinas, SetarDataUtilizacaoLayoutNaoEsperaOutraSessao) {
    executar(QStringLiteral("insert into zelta_ven.layout_exp (id_layout_exp, descricao) values (11, 'Caixa') "
                            "on conflict do nothing"));
    // Clearing the date first lets the final check show that the last call stamped it.
    executar(QStringLiteral("update zelta_ven.layout_exp set data_utilizacao = null where id_layout_exp = 11"));
    PGconn *outra = teste::novaConexao();
    teste::valorEm(outra, "BEGIN");
    // The no-op update holds the row lock in the other session until its rollback.
    teste::valorEm(outra, "UPDATE zelta_ven.layout_exp SET descricao = descricao WHERE id_layout_exp = 11");
    // lock_timeout bounds any wait at three seconds, so a routine that waited for the lock would
    // raise and fail EXPECT_NO_THROW instead of hanging.
    executar(QStringLiteral("SET lock_timeout = '3s'"));
    EXPECT_NO_THROW(SetarDataUtilizacaoLayout(QStringLiteral("data_base"), 11));
    // Restores the default so later tests on this connection keep their usual lock behaviour.
    executar(QStringLiteral("RESET lock_timeout"));
    teste::valorEm(outra, "ROLLBACK");
    PQfinish(outra);
    // Free again: stamped.
    SetarDataUtilizacaoLayout(QStringLiteral("data_base"), 11);
    EXPECT_FALSE(teste::valor(QStringLiteral("select data_utilizacao from zelta_ven.layout_exp where id_layout_exp = 11")).isNull());
}
