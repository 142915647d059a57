/*
 * Tests the printed table of error codes and the station object that previews it. The first test
 * builds the report from the error-list query and a logo, prints it to PDF, and checks its
 * headings, the order of codes, the page footers and the embedded images. The other tests drive
 * the preview modal through a hook that runs while it is open. The suite makes company 7 exist and
 * be current, and each test first stores a 120x60 BMP as that company's logo.
 */
#include "core/FormatSettings.h"
#include "db/Query.h"
#include "forms/Pdf.h"
#include "forms/Preview.h"
#include "forms/VisualizadorRelatorio.h"
#include "station/core/ListaErros.h"
#include "station/window/RelatorioTabelaErros.h"
#include "support/Modais.h"
#include "support/SqlTeste.h"

#include <QBuffer>
#include <QFile>
#include <QLabel>
#include <QPdfWriter>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zelta;
using namespace zelta::estacao;
using db::Query;

namespace {

using teste::executar;

// Encodes a solid-colour image of the given size as BMP bytes. SetUp stores it as the logo, and
// the first test decodes the same bytes as the report's logo.
QByteArray bmp(int largura, int altura) {
    QImage img(largura, altura, QImage::Format_RGB32);
    img.fill(QColor(150, 20, 30));
    QByteArray dados;
    QBuffer b(&dados);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "BMP");
    return dados;
}

// Thirty codes: ERROR_0001 to ERROR_0022 padded to four digits (i=5 gives ERROR_0005), then
// ERROR_9992 to ERROR_9999. The 30 matches the row count checked later.
QStringList codigosEsperados() {
    QStringList c;
    for (int i = 1; i <= 22; ++i) c << QStringLiteral("ERROR_%1").arg(i, 4, 10, QLatin1Char('0'));
    for (int i = 9992; i <= 9999; ++i) c << QStringLiteral("ERROR_%1").arg(i);
    return c;
}

// A failed print is recorded through EXPECT, but the path is still returned so the remaining
// checks run.
QString gravarPdf(const relatorio::RelatorioBandas &r, const QString &arquivo) {
    QPdfWriter pdf(arquivo);
    EXPECT_TRUE(r.imprimir(pdf));
    return arquivo;
}

// Each image is one line after pdfimages' two heading lines, so three lines give 1. Output with
// only the headings gives 0.
int imagensPdf(const QString &arquivo) {
    const QStringList linhas =
        teste::executarFerramenta(QStringLiteral("pdfimages"), {QStringLiteral("-list"), arquivo})
            .split(u'\n', Qt::SkipEmptyParts);
    return int(linhas.size()) - 2; // two heading lines
}

class TabelaErros : public ::testing::Test {
protected:
    // The conflict clause keeps a rerun against a database that already has company 7 from
    // failing. The CALL then makes 7 the company the report reads.
    static void SetUpTestSuite() {
        executar(QStringLiteral("insert into zelta_fis.empresa (codigo_empresa, razao_social) "
                                "values (7, 'Frigorífico Boa Carne ltda') on conflict do nothing"));
        executar(QStringLiteral("CALL zelta.pkg_zelta__set_empresa(7)"));
    }
    // The logo is rewritten before each test because later tests set it to null or to two bytes.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        executar(QStringLiteral("update zelta_fis.empresa set logotipo = :v where codigo_empresa = 7"),
                 {{"v", Variant(bmp(120, 60))}});
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(TabelaErros, PrintedTableHoldsEveryCodeInOrder) {
    Query q;
    PrepararQ_ListError(q);
    q.open();
    QImage logo;
    logo.loadFromData(bmp(120, 60), "BMP");
    relatorio::RelatorioBandas r = relatorioTabelaErros(q, logo);
    r.definirEmissao(QDateTime(QDate(2026, 3, 9), QTime(14, 5)));
    const QString pdf = gravarPdf(r, dir.filePath(QStringLiteral("tabela.pdf")));

    const int paginas = teste::paginasPdf(pdf);
    ASSERT_GE(paginas, 1);
    const QString texto = teste::textoPdf(pdf);
    const QString simples = teste::simplificado(texto);
    EXPECT_TRUE(simples.contains(QStringLiteral("Tabela de Erros do PLC / ERP")));
    EXPECT_TRUE(simples.contains(QStringLiteral("Código DataMatrix")));
    EXPECT_TRUE(simples.contains(QStringLiteral("Descrição do Erro")));

    // Every code once, in the table's order, each on the line of its description.
    qsizetype posicao = -1;
    // Each search starts just past the previous match, so a code printed out of order or missing
    // fails ASSERT_GT. Counting the code with a trailing space requires exactly one table entry
    // for it.
    for (const QString &codigo : codigosEsperados()) {
        const qsizetype aqui = texto.indexOf(codigo, posicao + 1);
        ASSERT_GT(aqui, posicao) << codigo.toStdString();
        EXPECT_EQ(texto.count(codigo + u' '), 1) << codigo.toStdString();
        posicao = aqui;
    }
    EXPECT_TRUE(QRegularExpression(QStringLiteral("ERROR_0005 +Código com etiqueta de caixa gerada")).match(texto).hasMatch());
    // The samples where the table has them, both forms.
    EXPECT_TRUE(simples.contains(QStringLiteral("CB1_Balanza = 0000000000000000000000 Peso = 12345g")));
    EXPECT_TRUE(simples.contains(QStringLiteral("CCCCCCCCCSSSSSSSSSST00%12345g")));

    // Footer of every page: its number and the emission date.
    for (int p = 1; p <= paginas; ++p) {
        const QString pagina = teste::simplificado(teste::textoPdf(pdf, p));
        EXPECT_TRUE(pagina.contains(QStringLiteral("Página: %1").arg(p))) << p;
        EXPECT_TRUE(pagina.contains(QStringLiteral("Emissão: 09/03/2026 14:05"))) << p;
    }

    // With the logo at least one image is embedded, and with a null QImage there is none.
    EXPECT_GE(imagensPdf(pdf), 1);
    const QString semLogo = gravarPdf(relatorioTabelaErros(q, QImage()), dir.filePath(QStringLiteral("sem.pdf")));
    EXPECT_EQ(imagensPdf(semLogo), 0);
}

TEST_F(TabelaErros, ButtonPreviewsTheTableAndReleasesTheWindow) {
    QWidget janela;
    TabelaErrosEstacao tabela(&janela);
    QPointer<TF_Preview> aberto;
    int paginas = 0;
    QString status;
    teste::aoAbrirModal([&](QWidget *w) {
        aberto = qobject_cast<TF_Preview *>(w);
        ASSERT_TRUE(aberto);
        EXPECT_EQ(aberto->parentWidget(), &janela);
        // Pending events are handled before the page count and status label are read.
        QCoreApplication::processEvents();
        paginas = aberto->ppViewer1->quantidadePaginas();
        status = aberto->L_Status->text();
        // A picture of the preview for whoever reviews it.
        const QString pasta = qEnvironmentVariable("ZELTA_CAPTURAS");
        if (!pasta.isEmpty()) w->grab().save(pasta + QStringLiteral("/preview-tabela-erros.png"));
    });
    tabela.mostrar();
    EXPECT_GE(paginas, 1);
    EXPECT_EQ(status, QStringLiteral("Página 1 de %1").arg(paginas));
    // Once mostrar returns, the preview is gone: the guarded pointer is null and the parent holds
    // no preview child.
    EXPECT_TRUE(aberto.isNull());
    EXPECT_TRUE(janela.findChildren<TF_Preview *>().isEmpty());
    EXPECT_EQ(tabela.Q_ListError.recordCount(), 30);
    ASSERT_FALSE(tabela.logotipo().isNull());
    EXPECT_EQ(tabela.logotipo().size(), QSize(120, 60));

    // The logo is read once per window: a later change is not seen, the
    // rows are read again.
    executar(QStringLiteral("update zelta_fis.empresa set logotipo = null where codigo_empresa = 7"));
    // The empty hook only lets the second preview open and close.
    teste::aoAbrirModal([](QWidget *) {});
    tabela.mostrar();
    EXPECT_FALSE(tabela.logotipo().isNull());
    EXPECT_EQ(tabela.Q_ListError.recordCount(), 30);
}

TEST_F(TabelaErros, NoLogoIsNoError) {
    // These two bytes are not an image, so the logo stays null, yet the preview still opens.
    executar(QStringLiteral("update zelta_fis.empresa set logotipo = '\\x0102'::bytea where codigo_empresa = 7"));
    QWidget janela;
    TabelaErrosEstacao tabela(&janela);
    bool aberto = false;
    teste::aoAbrirModal([&](QWidget *) { aberto = true; });
    tabela.mostrar();
    EXPECT_TRUE(aberto);
    EXPECT_TRUE(tabela.logotipo().isNull());
}
