/*
 * Tests the accounting-inconsistency screen TF_ProcessarContabilizacaoInconsistencia against the
 * test database. Rows inserted for company 7 show up in a six-column grid ordered by date, then
 * kind, with descriptions cut to 250 characters. The tests also cover the footer total and its
 * thousands separator, reopening the query, a database error escaping the constructor, PDF export
 * and the print dialog. The suite registers company 7 and sets it on the session once. Each test
 * empties the table first and restores the default format settings afterwards.
 */
#include "Pdf.h"
#include "core/FormatSettings.h"
#include "db/DatabaseError.h"
#include "db/Query.h"
#include "forms/ProcessarContabilizacaoInconsistencia.h"
#include "rotinas/RotinasBanco.h"
#include "support/BancoTeste.h"
#include "support/Modais.h"
#include "support/SqlTeste.h"

#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPrintDialog>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>
#include <libpq-fe.h>

using namespace zelta;
using db::Query;

namespace {

using teste::executar;

// Rows go in through the session's own connection: the table keeps them
// for the session that wrote them.
void inserir(double empresa, const QDate &data, const Variant &chave, const QString &especie,
             const QString &documento, const QString &descricao) {
    Query q;
    q.setSql(QStringLiteral("insert into zelta_fis.inconsistencia_contabilizacao "
                            "(codigo_empresa, data, chave, especie, documento, descricao_erro) "
                            "values (:empresa, :data, :chave, :especie, :documento, :descricao)"));
    q.paramByName(QStringLiteral("empresa")).setFloat(empresa);
    q.paramByName(QStringLiteral("data")).setDateTime(DateTime::fromDate(data));
    q.paramByName(QStringLiteral("chave")).setValue(chave);
    q.paramByName(QStringLiteral("especie")).setText(especie);
    q.paramByName(QStringLiteral("documento")).setText(documento);
    q.paramByName(QStringLiteral("descricao")).setText(descricao);
    q.execSql();
}

// Builds a text of exactly tamanho characters that ends with fim. It repeats "conta i sem
// contrapartida; " until the filler reaches tamanho minus fim's length, cuts it there and appends
// fim. For example, 300 with "FIM" gives 297 filler characters plus "FIM", putting the marker past
// the grid's 250-character cut.
QString descricaoLonga(int tamanho, const QString &fim) {
    QString s;
    for (int i = 0; s.size() < tamanho - fim.size(); ++i) s += QStringLiteral("conta %1 sem contrapartida; ").arg(i);
    return s.left(tamanho - fim.size()) + fim;
}

class Listagem : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // on conflict do nothing lets the suite run again on a database that already has company
        // 7.
        executar(QStringLiteral("insert into zelta_fis.empresa (codigo_empresa, razao_social) "
                                "values (7, 'Frigorífico Boa Carne ltda') on conflict do nothing"));
        executar(QStringLiteral("CALL zelta.pkg_zelta__set_empresa(7)"));
    }
    void SetUp() override { executar(QStringLiteral("delete from zelta_fis.inconsistencia_contabilizacao")); }
    // The footer test changes the thousands separator process-wide, so every test restores the
    // defaults.
    void TearDown() override { setFormatSettings(FormatSettings{}); }
};

} // namespace

TEST_F(Listagem, GridShowsTheSixColumnsCutsTheDescriptionAndCountsTheRows) {
    const QString longa = descricaoLonga(300, QStringLiteral("FIM"));
    // Two rows fall on 1 May and one on 2 May; ordering by date, then kind, puts BOLETO first, CTE
    // second and the 2 May NF-E row at index 2.
    inserir(7, QDate(2024, 5, 2), Variant(123456.0), QStringLiteral("NF-E"), QStringLiteral("000123"), longa);
    inserir(7, QDate(2024, 5, 1), Variant(), QStringLiteral("CTE"), QStringLiteral("9"), QStringLiteral("curta"));
    inserir(7, QDate(2024, 5, 1), Variant(8.0), QStringLiteral("BOLETO"), QString(), QStringLiteral("outra"));

    TF_ProcessarContabilizacaoInconsistencia f;
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Inconsistências Contábeis"));
    EXPECT_EQ(f.size(), QSize(885, 560));
    EXPECT_EQ(f.B_Imprime->text(), QStringLiteral("&Imprime"));
    EXPECT_EQ(f.B_Imprime->toolTip(), QStringLiteral("Imprimir o relatório"));
    EXPECT_EQ(f.quantidadeInconsistencias(), 3);
    EXPECT_EQ(f.lblTotal->text(), QStringLiteral("Total:3"));

    const QAbstractItemModel *m = f.cxGrid1->model();
    ASSERT_EQ(m->columnCount(), 6);
    const QStringList titulos{"Empresa", "Data", "Chave", "Espécie", "Documento", "Descrição"};
    // Only five widths are fixed; the sixth column fills the rest through the stretched last
    // section.
    const int larguras[] = {76, 74, 69, 126, 146};
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(m->headerData(c, Qt::Horizontal).toString(), titulos[c]);
        EXPECT_EQ(m->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
        if (c < 5) {
            EXPECT_EQ(f.cxGrid1->columnWidth(c), larguras[c]) << c;
        }
    }
    EXPECT_TRUE(f.cxGrid1->horizontalHeader()->stretchLastSection());

    // Ordered by date, then kind; the long description cut at 250.
    auto celula = [&](int r, int c) { return m->data(m->index(r, c)).toString(); };
    EXPECT_EQ(celula(0, 3), QStringLiteral("BOLETO"));
    EXPECT_EQ(celula(1, 3), QStringLiteral("CTE"));
    EXPECT_EQ(celula(2, 0), QStringLiteral("7"));
    EXPECT_EQ(celula(2, 1), QStringLiteral("02/05/2024"));
    // The key 123456.0 is shown without decimals.
    EXPECT_EQ(celula(2, 2), QStringLiteral("123456"));
    EXPECT_EQ(celula(2, 4), QStringLiteral("000123"));
    EXPECT_EQ(celula(2, 5), longa.left(250));
    EXPECT_EQ(celula(1, 2), QString()); // a null key stays empty
    EXPECT_EQ(celula(1, 5), QStringLiteral("curta"));

    // Reopening sees what the server wrote since.
    executar(QStringLiteral("delete from zelta_fis.inconsistencia_contabilizacao where especie = 'CTE'"));
    // Reopening queries again, so the delete just made is reflected in the row count, the grid and
    // the label.
    f.reabrirConsulta();
    EXPECT_EQ(f.quantidadeInconsistencias(), 2);
    EXPECT_EQ(m->rowCount(), 2);
    EXPECT_EQ(f.lblTotal->text(), QStringLiteral("Total:2"));
}

TEST_F(Listagem, EmptyTableGivesNoRows) {
    TF_ProcessarContabilizacaoInconsistencia f;
    EXPECT_EQ(f.quantidadeInconsistencias(), 0);
    EXPECT_EQ(f.cxGrid1->model()->rowCount(), 0);
    EXPECT_EQ(f.lblTotal->text(), QStringLiteral("Total:0"));
}

TEST_F(Listagem, FooterCountUsesTheThousandsSeparatorInEffect) {
    struct Caso { QChar separador; int n; const char *esperado; };
    // Digits are grouped in threes from the right with the separator in effect, so 1234567 with
    // '.' becomes 1.234.567, while 999 has no separator.
    const Caso casos[] = {{u'.', 0, "Total:0"},      {u'.', 999, "Total:999"},
                          {u'.', 1000, "Total:1.000"}, {u'.', 1234567, "Total:1.234.567"},
                          {u',', 45678, "Total:45,678"}};
    for (const Caso &c : casos) {
        setThousandSeparator(c.separador);
        EXPECT_EQ(textoTotal(c.n), QString::fromUtf8(c.esperado));
    }
}

TEST_F(Listagem, DatabaseErrorsLeaveTheConstructor) {
    // The view goes away for a moment, renamed on a connection of its own.
    auto ddl = [](const char *sql) {
        PGconn *c = teste::novaConexao();
        PGresult *r = PQexec(c, sql);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        PQfinish(c);
        return ok;
    };
    // The rename runs on a connection of its own, outside the session, so the constructor's query
    // finds no view and its DatabaseError leaves the constructor. The view is renamed back so the
    // later tests find it again.
    ASSERT_TRUE(ddl("alter view zelta_fis.inconsistencia_contabilizacao rename to inconsistencia_contabilizacao_fora"));
    EXPECT_THROW(TF_ProcessarContabilizacaoInconsistencia f, db::DatabaseError);
    ASSERT_TRUE(ddl("alter view zelta_fis.inconsistencia_contabilizacao_fora rename to inconsistencia_contabilizacao"));
    EXPECT_NO_THROW(TF_ProcessarContabilizacaoInconsistencia f);
}

// The printed listing: header on every page with the company and the
// period, the whole description (not the grid's 250 characters), footer
// with the caption, the emission date and the page number.
TEST_F(Listagem, ReportRendersToPdfWithItsBands) {
    const QString marcaFinal = QStringLiteral("FIMDODETALHE");
    // Forty-five rows of 420 characters, the last of them 900, plus a 600-character row ending in
    // the marker, are enough to force at least three pages. Finding the marker shows that
    // descriptions are printed in full.
    for (int i = 0; i < 45; ++i)
        inserir(7, QDate(2024, 5, 1).addDays(i), Variant(double(1000 + i)), QStringLiteral("NF-E"),
                QStringLiteral("DOC%1").arg(i), descricaoLonga(i == 44 ? 900 : 420, QStringLiteral(" L%1").arg(i)));
    inserir(7, QDate(2024, 7, 1), Variant(1.0), QStringLiteral("ULTIMA"), QStringLiteral("X"),
            descricaoLonga(600, QStringLiteral(" ") + marcaFinal));

    TF_ProcessarContabilizacaoInconsistencia f;
    // The period in the header uses the server's date, while the emission line uses the local
    // date.
    const QString hoje = DataServidor().toDateString();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("inconsistencias.pdf"));
    ASSERT_TRUE(f.exportarPdf(pdf));
    const QString copia = qEnvironmentVariable("ZELTA_TESTE_PDF"); // to look at it by eye
    if (!copia.isEmpty()) {
        QFile::remove(copia);
        QFile::copy(pdf, copia);
    }

    const int paginas = teste::paginasPdf(pdf);
    // The PDF's page count must match the report's own count, which is what the "Pag.:" check on
    // each page relies on.
    EXPECT_EQ(paginas, f.relatorio().quantidadePaginas());
    ASSERT_GE(paginas, 3);

    for (int p = 1; p <= paginas; ++p) {
        SCOPED_TRACE(p);
        const QString t = teste::simplificado(teste::textoPdf(pdf, p));
        EXPECT_TRUE(t.contains(QStringLiteral("Relação Inconsistências Contabilização")));
        EXPECT_TRUE(t.contains(QStringLiteral("Empresa: FRIGORíFICO BOA CARNE LTDA")));
        EXPECT_TRUE(t.contains(QStringLiteral("Período: %1 a %1").arg(hoje)));
        EXPECT_TRUE(t.contains(QStringLiteral("Empresa Espécie Documento Descrição Data Chave")));
        EXPECT_TRUE(t.contains(QStringLiteral("Zelta ERP - Estação de Produção Automatizada")));
        EXPECT_TRUE(t.contains(QStringLiteral("Emissão: ") + QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"))));
        EXPECT_TRUE(t.contains(QStringLiteral("Pag.: %1").arg(p)));
    }
    const QString tudo = teste::textoPdf(pdf);
    EXPECT_TRUE(tudo.contains(marcaFinal)); // the text past 250 characters is printed
    EXPECT_TRUE(tudo.contains(QStringLiteral("L44")));
    EXPECT_TRUE(tudo.contains(QStringLiteral("DOC0")));
    EXPECT_TRUE(tudo.contains(QStringLiteral("ULTIMA")));
}

// Printing asks the system's print dialog first; cancelling prints nothing.
TEST_F(Listagem, PrintButtonOpensThePrintDialog) {
    TF_ProcessarContabilizacaoInconsistencia f;
    bool dialogo = false;
    // The handler records whether the first modal opened by the button is a QPrintDialog.
    teste::aoAbrirModal([&](QWidget *w) { dialogo = qobject_cast<QPrintDialog *>(w) != nullptr; });
    f.B_Imprime->click();
    EXPECT_TRUE(dialogo);
}
