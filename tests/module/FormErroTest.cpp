/*
 * Tests the TF_Erro error dialog against the database. Translate shows a friendly text from
 * zelta.mensagem_erro whose pattern matches the message, or from a database error's own message,
 * while mensagemTecnica keeps the original text. A message holding the upper-case CTB_ONLINE
 * marker takes an accounting path that lists pending inconsistencies instead. Each test installs a
 * hook with teste::aoAbrirModal that runs while a modal window is open, reading the memo, the
 * title or closing it.
 */
#include "core/Erro.h"
#include "db/DatabaseError.h"
#include "db/Query.h"
#include "module/FormErro.h"
#include "support/BancoTeste.h"
#include "support/Modais.h"
#include "support/SqlTeste.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace zelta;

namespace {

using teste::executar;

// Counts a table's rows through the module's own Query class; the table name is pasted into the
// SQL.
int contar(const QString &tabela) {
    db::Query q;
    q.setSql(QStringLiteral("select count(*) n from ") + tabela);
    q.open();
    return q.fieldByName("n").asInteger();
}

class ErroDialogo : public ::testing::Test {
protected:
    // The pattern matches any message containing "TESTE DUAS LINHAS"; on conflict do nothing lets
    // the suite run again on a database that already has row 900, and the E'' string puts a real
    // newline between the two lines.
    static void SetUpTestSuite() {
        executar(QStringLiteral("insert into zelta.mensagem_erro (id_mensagem_erro, ordem, padrao, mensagem) values "
                                "(900, 1, '%TESTE DUAS LINHAS%', E'Primeira linha\\nSegunda linha') "
                                "on conflict do nothing"));
    }
    // gtest builds a new fixture for each test, so each test gets a fresh dialog.
    TF_Erro erro;
};

} // namespace

TEST_F(ErroDialogo, ShowsTheTranslationAndKeepsTheTechnicalText) {
    QString mostrado;
    bool visivel = false;
    teste::aoAbrirModal([&](QWidget *w) {
        visivel = w->isVisible();
        mostrado = erro.Memo1()->toPlainText();
        // A picture of the dialog for whoever reviews it.
        const QString pasta = qEnvironmentVariable("ZELTA_CAPTURAS");
        // The picture is only saved when ZELTA_CAPTURAS names a folder.
        if (!pasta.isEmpty()) w->grab().save(pasta + QStringLiteral("/dialogo-erro.png"));
    });
    erro.Translate(nullptr, Erro(QStringLiteral("falha: TESTE DUAS LINHAS na gravação")));
    EXPECT_TRUE(visivel);
    EXPECT_EQ(mostrado, QStringLiteral("Primeira linha\nSegunda linha"));
    EXPECT_EQ(erro.mensagemTecnica(), QStringLiteral("falha: TESTE DUAS LINHAS na gravação"));

    erro.Copiarinformaestcnicas1()->trigger();
    // The copy action joins everything with CRLF: a header, each line of the shown text, two empty
    // lines, then a header and the technical text.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("****** Mensagem Exibida ******\r\nPrimeira linha\r\nSegunda linha\r\n\r\n\r\n"
                             "****** Mensagem Técnica ******\r\nfalha: TESTE DUAS LINHAS na gravação\r\n"));
}

TEST_F(ErroDialogo, DatabaseErrorsAreTranslatedFromTheirMessage) {
    QString mostrado;
    teste::aoAbrirModal([&](QWidget *) { mostrado = erro.Memo1()->toPlainText(); });
    try {
        // Two rows with the same codigo_empresa in one insert break the key, raising a
        // DatabaseError with SQLSTATE 23505, a unique violation.
        executar(QStringLiteral("insert into zelta_fis.empresa (codigo_empresa, razao_social) values (1, 'a'), (1, 'b')"));
        FAIL();
    } catch (const db::DatabaseError &e) {
        erro.Translate(nullptr, e);
    }
    EXPECT_EQ(mostrado, QStringLiteral("Registro já cadastrado. Verifique os dados informados."));
    EXPECT_TRUE(erro.mensagemTecnica().contains(QStringLiteral("duplicate key value")));
    EXPECT_TRUE(erro.mensagemTecnica().contains(QStringLiteral("23505")));
}

// With modo 0 Return goes to the focus widget, or to the dialog when nothing has focus; with modo
// 1 SpeedButton1 is clicked. Either must hide the dialog, and the hook closes it itself otherwise
// so the loop goes on.
TEST_F(ErroDialogo, EnterAndTheOkButtonClose) {
    for (int modo = 0; modo < 2; ++modo) {
        bool fechou = false;
        teste::aoAbrirModal(
            [&](QWidget *w) {
                if (modo == 0) QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_Return);
                else erro.SpeedButton1()->click();
                fechou = !w->isVisible();
                if (!fechou) w->close();
            },
            false);
        erro.Translate(nullptr, Erro(QStringLiteral("qualquer")));
        EXPECT_TRUE(fechou) << modo;
    }
}

TEST_F(ErroDialogo, AccountingPath) {
    // Technical text of the last shown error.
    teste::aoAbrirModal([](QWidget *) {});
    erro.Translate(nullptr, Erro(QStringLiteral("erro anterior")));

    // No pending inconsistency: no window at all, and the clean-up runs.
    bool abriu = false;
    auto parar = teste::aoAbrirModal([&](QWidget *) { abriu = true; });
    // With no pending rows, a marked message opens no window and leaves
    // inconsistencia_contabilizacao empty.
    erro.Translate(nullptr, Erro(QStringLiteral("ORA-20001: CTB_ONLINE conta não encontrada")));
    *parar = true;
    EXPECT_FALSE(abriu);
    EXPECT_EQ(contar(QStringLiteral("zelta_fis.inconsistencia_contabilizacao")), 0);

    // With pending rows: the listing shows them, then everything is cleared.
    executar(QStringLiteral("insert into zelta_fis.inconsistencia_pendente (codigo_empresa, data, chave, especie, "
                            "documento, descricao_erro) values (1, localtimestamp(0), 10, 'NF', '123', 'Sem conta')"));
    QString titulo;
    teste::aoAbrirModal([&](QWidget *w) { titulo = w->windowTitle(); });
    // With a pending row, a window titled "Inconsistências Contábeis" opens, both tables end up
    // empty, and the technical text is still the one from the earlier error.
    erro.Translate(nullptr, Erro(QStringLiteral("falhou CTB_ONLINE")));
    EXPECT_EQ(titulo, QStringLiteral("Inconsistências Contábeis"));
    EXPECT_EQ(contar(QStringLiteral("zelta_fis.inconsistencia_contabilizacao")), 0);
    EXPECT_EQ(contar(QStringLiteral("zelta_fis.inconsistencia_pendente")), 0);
    EXPECT_EQ(erro.mensagemTecnica(), QStringLiteral("erro anterior"));

    // The marker counts only in upper case.
    QString mostrado;
    teste::aoAbrirModal([&](QWidget *) { mostrado = erro.Memo1()->toPlainText(); });
    erro.Translate(nullptr, Erro(QStringLiteral("ctb_online em minúsculas")));
    // Without the upper-case marker and with no matching pattern, the text is shown as it came.
    EXPECT_EQ(mostrado, QStringLiteral("ctb_online em minúsculas"));
}

// Both cases raise SQLSTATE 23503, a foreign key violation: deleting a referenced parent and
// inserting a child of a missing parent must get different texts.
TEST_F(ErroDialogo, ForeignKeyErrorsTellWhichWayTheyFailed) {
    // if not exists and on conflict do nothing let the test run again on the same database.
    executar(QStringLiteral("create table if not exists t_pai (id int primary key)"));
    executar(QStringLiteral("create table if not exists t_filho (id int primary key, pai int references t_pai)"));
    executar(QStringLiteral("insert into t_pai values (1) on conflict do nothing"));
    executar(QStringLiteral("insert into t_filho values (1, 1) on conflict do nothing"));
    struct Caso { const char *sql; const char *mostrado; };
    const Caso casos[] = {
        {"delete from t_pai where id = 1",
         "O registro não pode ser excluído porque é utilizado em outro cadastro."},
        {"insert into t_filho values (2, 99)", "O registro faz referência a um cadastro que não existe."},
    };
    for (const auto &c : casos) {
        QString mostrado;
        teste::aoAbrirModal([&](QWidget *) { mostrado = erro.Memo1()->toPlainText(); });
        try {
            executar(QString::fromUtf8(c.sql));
            ADD_FAILURE() << c.sql;
        } catch (const db::DatabaseError &e) {
            EXPECT_EQ(e.sqlstate(), QStringLiteral("23503"));
            erro.Translate(nullptr, e);
        }
        EXPECT_EQ(mostrado, QString::fromUtf8(c.mostrado)) << c.sql;
    }
}
