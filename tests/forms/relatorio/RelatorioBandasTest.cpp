#include "forms/Pdf.h"
#include "forms/relatorio/RelatorioBandas.h"

#include <QPdfWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zelta::relatorio;
using zelta::teste::paginasPdf;
using zelta::teste::simplificado;
using zelta::teste::textoPdf;

namespace {

Texto texto(double x, double y, double w, double h, const QString &t, bool quebrar = false,
            Qt::Alignment a = Qt::AlignLeft | Qt::AlignTop) {
    Texto e;
    e.x = x;
    e.y = y;
    e.largura = w;
    e.altura = h;
    e.texto = t;
    e.fonte = QFont(QStringLiteral("Arial"), 9);
    e.alinhamento = a;
    e.quebrar = quebrar;
    return e;
}

// A4 portrait, 10 mm margins, a 20 mm header and a 10 mm footer: 247 mm of body.
RelatorioBandas relatorioBase() {
    RelatorioBandas r;
    r.definirPagina(QPageSize(QPageSize::A4), QPageLayout::Portrait, Margens{10, 10, 10, 10});
    Banda cab;
    cab.altura = 20;
    cab.adicionar(texto(0, 0, 190, 8, QStringLiteral("Cabecalho de Teste"), false, Qt::AlignRight));
    cab.adicionar(Linha{0, 10, 190, 10});
    r.definirCabecalho(cab);
    Banda rod;
    rod.altura = 10;
    Texto pag = texto(0, 2, 60, 5, {});
    pag.variavel = Variavel::NumeroPagina;
    Texto total = texto(70, 2, 60, 5, {});
    total.variavel = Variavel::TotalPaginas;
    Texto emissao = texto(130, 2, 60, 5, {});
    emissao.variavel = Variavel::Emissao;
    rod.adicionar(texto(0, 0, 10, 2, {})).adicionar(pag).adicionar(total).adicionar(emissao);
    r.definirRodape(rod);
    r.definirEmissao(QDateTime(QDate(2024, 3, 5), QTime(14, 30, 0)));
    r.definirFormatoEmissao([](const QDateTime &d) { return QStringLiteral("emitido ") + d.toString(QStringLiteral("dd.MM.yyyy")); });
    return r;
}

Banda linhaSimples(double altura, const QString &t = {}) {
    Banda b;
    b.altura = altura;
    if (!t.isEmpty()) b.adicionar(texto(0, 0, 190, altura, t));
    return b;
}

QString palavrasNumeradas(int n) {
    QStringList p;
    for (int i = 1; i <= n; ++i) p << QStringLiteral("W%1").arg(i, 4, 10, QChar(u'0'));
    return p.join(u' ');
}

} // namespace

TEST(RelatorioBandas, RowsMoveWholeToTheNextPage) {
    {
        // 24 rows of 10 mm use 240 of the 247 mm; a 7 mm row just fits.
        RelatorioBandas r = relatorioBase();
        for (int i = 0; i < 24; ++i) r.adicionarDetalhe(linhaSimples(10));
        r.adicionarDetalhe(linhaSimples(7));
        r.adicionarDetalhe(linhaSimples(1));
        EXPECT_EQ(r.paginaDoDetalhe(24), 0);
        EXPECT_EQ(r.paginaDoDetalhe(25), 1);
        EXPECT_EQ(r.quantidadePaginas(), 2);
    }
    {
        // A row that grows with its wrapped text (60 words in a 40 mm
        // column, some 20 lines) does not fit in the 47 mm left: it starts
        // the next page instead of being split.
        RelatorioBandas r = relatorioBase();
        for (int i = 0; i < 20; ++i) r.adicionarDetalhe(linhaSimples(10));
        Banda alta;
        alta.altura = 5;
        alta.adicionar(texto(0, 0, 40, 5, palavrasNumeradas(60), true));
        r.adicionarDetalhe(alta);
        EXPECT_EQ(r.paginaDoDetalhe(19), 0);
        EXPECT_EQ(r.paginaDoDetalhe(20), 1);
        EXPECT_EQ(r.quantidadePaginas(), 2);
    }
}

TEST(RelatorioBandas, NoDetailStillGivesOnePage) {
    RelatorioBandas r = relatorioBase();
    EXPECT_EQ(r.quantidadePaginas(), 1);
}

// A row taller than a page is cut between its lines: every word reaches the
// PDF once, in order, and the header and footer are on every page.
TEST(RelatorioBandas, PdfCarriesEveryLineOfARowTallerThanAPage) {
    RelatorioBandas r = relatorioBase();
    r.adicionarDetalhe(linhaSimples(10, QStringLiteral("primeira linha")));
    Banda enorme;
    enorme.altura = 5;
    enorme.adicionar(texto(0, 0, 30, 5, palavrasNumeradas(400), true));
    enorme.adicionar(Retangulo{0, 0, 190, 5, 0.2, true});
    r.adicionarDetalhe(enorme);
    r.adicionarDetalhe(linhaSimples(10, QStringLiteral("ultima linha")));

    const int paginas = r.quantidadePaginas();
    ASSERT_GE(paginas, 3);
    EXPECT_EQ(r.paginaDoDetalhe(1), 0); // starts under the first row

    QTemporaryDir dir;
    const QString arquivo = dir.filePath(QStringLiteral("r.pdf"));
    {
        QPdfWriter pdf(arquivo);
        ASSERT_TRUE(r.imprimir(pdf));
    }
    ASSERT_EQ(paginasPdf(arquivo), paginas);

    const QString tudo = textoPdf(arquivo);
    qsizetype pos = 0;
    for (int i = 1; i <= 400; ++i) {
        const QString palavra = QStringLiteral("W%1").arg(i, 4, 10, QChar(u'0'));
        const qsizetype achou = tudo.indexOf(palavra, pos);
        ASSERT_GE(achou, 0) << "palavra perdida ou fora de ordem: " << palavra.toStdString();
        pos = achou;
        EXPECT_EQ(tudo.indexOf(palavra, achou + 1), -1) << palavra.toStdString();
    }
    EXPECT_GT(tudo.indexOf(QStringLiteral("ultima linha")), pos);

    for (int p = 1; p <= paginas; ++p) {
        const QString pagina = simplificado(textoPdf(arquivo, p));
        EXPECT_TRUE(pagina.contains(QStringLiteral("Cabecalho de Teste"))) << p;
        EXPECT_TRUE(pagina.contains(QString::number(p) + QStringLiteral(" ") + QString::number(paginas))) << p;
        EXPECT_TRUE(pagina.contains(QStringLiteral("emitido 05.03.2024"))) << p;
    }
}

TEST(RelatorioBandas, PageRendersToAnImageForAPreview) {
    RelatorioBandas r = relatorioBase();
    r.adicionarDetalhe(linhaSimples(10, QStringLiteral("linha")));
    const QImage img = r.renderizarPagina(0, 60);
    // A4 at 60 dpi.
    EXPECT_NEAR(img.width(), 496, 1);
    EXPECT_NEAR(img.height(), 702, 1);
    // The header's rule, 10 + 10 mm from the top, crosses the page.
    const int y = int(20 * 60 / 25.4);
    int escuros = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int x = 30; x < 460; ++x) escuros += qGray(img.pixel(x, y + dy)) < 160;
    EXPECT_GT(escuros, 400);
    // A page that does not exist is blank.
    const QImage vazia = r.renderizarPagina(5, 30);
    EXPECT_EQ(vazia.pixel(vazia.width() / 2, vazia.height() / 8), qRgb(255, 255, 255));
}
