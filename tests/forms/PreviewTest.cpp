/*
 * Checks TF_Preview, the modal report preview, on band reports with one page per detail. executar
 * calls Execute and inspects the window from the modal hook while it is open, after checking that
 * the window is the preview and that it is active. The tests cover the first page and the
 * page-width zoom, paging by buttons, by the page box and by keys, generating the report again on
 * each showing, the zoom list, saving a PDF and closing with Esc. A PDF that cannot be written
 * must be reported through the installed exception handler.
 */
#include "Pdf.h"
#include "core/TratadorExcecoes.h"
#include "forms/NumEdit.h"
#include "forms/Preview.h"
#include "forms/VisualizadorRelatorio.h"
#include "support/Espera.h"
#include "support/Modais.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

using namespace zelta;
using namespace zelta::relatorio;

namespace {

// One tall detail per page, each saying which page it is on.
RelatorioBandas relatorioDePaginas(int paginas) {
    RelatorioBandas r;
    r.definirPagina(QPageSize(QPageSize::A4), QPageLayout::Portrait, Margens{10, 10, 10, 10});
    for (int i = 1; i <= paginas; ++i) {
        Banda b;
        // With A4 and 10 mm margins the body is 277 mm, so a 250 mm detail fits once per page and
        // the next one starts a new page.
        b.altura = 250;
        Texto t;
        t.largura = 150;
        t.altura = 8;
        t.texto = QStringLiteral("Conteudo da folha %1").arg(i);
        t.fonte = QFont(QStringLiteral("Arial"), 12);
        b.adicionar(t);
        // A rule along the band's last millimetre, 190 mm wide, the width between the margins.
        const Linha fim{0, 249, 190, 249};
        b.elementos.emplace_back(std::in_place_type<Linha>, fim);
        r.adicionarDetalhe(b);
    }
    return r;
}

// Runs the preview on the report and hands the open window to `olhar`.
void executar(TF_Preview &p, const RelatorioBandas &r, const std::function<void()> &olhar) {
    bool visto = false;
    teste::aoAbrirModal([&](QWidget *w) {
        EXPECT_EQ(w, &p);
        // The window may still be taking the focus.
        EXPECT_TRUE(teste::esperarAtiva(&p));
        // Lets the events still in the queue run before olhar looks at the window.
        QCoreApplication::processEvents();
        olhar();
        visto = true;
    });
    p.Execute(r);
    // Fails if Execute returned without the window ever being shown as a modal.
    EXPECT_TRUE(visto);
}

} // namespace

TEST(Preview, OpensOnTheFirstPageAtPageWidth) {
    const RelatorioBandas r = relatorioDePaginas(5);
    TF_Preview p;
    executar(p, r, [&] {
        EXPECT_EQ(p.windowTitle(), QStringLiteral("Visualização"));
        EXPECT_TRUE(p.NumEdit1->hasFocus());
        EXPECT_EQ(p.ppViewer1->quantidadePaginas(), 5);
        EXPECT_EQ(p.ppViewer1->paginaAtual(), 1);
        EXPECT_EQ(p.NumEdit1->Value(), 1);
        EXPECT_EQ(p.L_Status->text(), QStringLiteral("Página 1 de 5"));
        EXPECT_EQ(p.AdrockComboBox1->currentText(), QStringLiteral("Largura da Página"));
        // Page width: the page and its dead space fill the view beside the scroll bar.
        const int livre = p.ppViewer1->maximumViewportSize().width() -
                          p.ppViewer1->verticalScrollBar()->sizeHint().width();
        // The page image plus the dead space on both sides fills the viewport beside the vertical
        // scroll bar, within 2 px.
        EXPECT_NEAR(p.ppViewer1->imagemPagina().width() + 2 * VisualizadorRelatorio::kEspacoMorto, livre, 2);
    });
}

TEST(Preview, PagesByButtonsPageBoxAndKeys) {
    const RelatorioBandas r = relatorioDePaginas(5);
    TF_Preview p;
    executar(p, r, [&] {
        auto pagina = [&] { return p.ppViewer1->paginaAtual(); };
        // From the page changes below: SpeedButton5 goes to the next page, 6 to the last, 4 to the
        // previous and 3 to the first.
        p.SpeedButton5->click();
        EXPECT_EQ(pagina(), 2);
        EXPECT_EQ(p.NumEdit1->Value(), 2);
        p.SpeedButton6->click();
        EXPECT_EQ(pagina(), 5);
        p.SpeedButton4->click();
        EXPECT_EQ(pagina(), 4);
        p.SpeedButton3->click();
        EXPECT_EQ(pagina(), 1);
        EXPECT_EQ(p.L_Status->text(), QStringLiteral("Página 1 de 5"));

        // Typing a page and Enter.
        p.NumEdit1->selectAll();
        QTest::keyClick(p.NumEdit1, '3');
        QTest::keyClick(p.NumEdit1, Qt::Key_Return);
        EXPECT_EQ(pagina(), 3);
        EXPECT_TRUE(p.NumEdit1->hasFocus());
        // Beyond the last page: the last one, and the box says so.
        p.NumEdit1->selectAll();
        QTest::keyClicks(p.NumEdit1, QStringLiteral("99"));
        QTest::keyClick(p.NumEdit1, Qt::Key_Return);
        EXPECT_EQ(pagina(), 5);
        // A page past the end goes to the last one and writes it back into the box.
        EXPECT_EQ(p.NumEdit1->Value(), 5);

        // Ctrl+Home and Ctrl+End in the page box go to the first and last page.
        QTest::keyClick(p.NumEdit1, Qt::Key_Home, Qt::ControlModifier);
        EXPECT_EQ(pagina(), 1);
        QTest::keyClick(p.NumEdit1, Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(pagina(), 5);
        QTest::keyClick(p.NumEdit1, Qt::Key_Home, Qt::ControlModifier);

        // Page Down scrolls; at the bottom it turns to the next page's top.
        QScrollBar *v = p.ppViewer1->verticalScrollBar();
        ASSERT_GT(v->maximum(), 0);
        QTest::keyClick(p.NumEdit1, Qt::Key_PageDown);
        EXPECT_EQ(pagina(), 1);
        // Page Down scrolls ten single steps, or to the bottom when less is left.
        EXPECT_EQ(v->value(), std::min(v->maximum(), 10 * v->singleStep()));
        v->setValue(v->maximum());
        QTest::keyClick(p.NumEdit1, Qt::Key_PageDown);
        EXPECT_EQ(pagina(), 2);
        EXPECT_EQ(v->value(), 0);
        // Page Up at the top turns back to the previous page's bottom.
        QTest::keyClick(p.NumEdit1, Qt::Key_PageUp);
        EXPECT_EQ(pagina(), 1);
        EXPECT_EQ(v->value(), v->maximum());
        QTest::keyClick(p.NumEdit1, Qt::Key_Home);
        EXPECT_EQ(v->value(), 0);
        QTest::keyClick(p.NumEdit1, Qt::Key_Down);
        EXPECT_EQ(v->value(), v->singleStep());
    });
}

TEST(Preview, GeneratedOncePerShowing) {
    const RelatorioBandas cinco = relatorioDePaginas(5);
    TF_Preview p;
    executar(p, cinco, [&] {
        p.SpeedButton5->click();
        // Two clicks from page 1 leave page 3, which must survive the trip through the zoom list.
        p.SpeedButton5->click();
        // Leaving the page box for the zoom list and coming back (Ctrl+Z,
        // Ctrl+G) keeps the page: the report is not generated again.
        QTest::keyClick(p.NumEdit1, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(p.AdrockComboBox1->hasFocus());
        QTest::keyClick(p.AdrockComboBox1, Qt::Key_G, Qt::ControlModifier);
        EXPECT_TRUE(p.NumEdit1->hasFocus());
        EXPECT_EQ(p.ppViewer1->paginaAtual(), 3);
        // Changes the zoom, so the next showing can be seen putting it back.
        p.AdrockComboBox1->setCurrentText(QStringLiteral("50%"));
    });
    // A new showing generates the report it is given.
    const RelatorioBandas dois = relatorioDePaginas(2);
    executar(p, dois, [&] {
        EXPECT_EQ(p.ppViewer1->quantidadePaginas(), 2);
        EXPECT_EQ(p.ppViewer1->paginaAtual(), 1);
        // A new showing starts again at the first zoom entry, page width.
        EXPECT_EQ(p.AdrockComboBox1->currentIndex(), 0);
        EXPECT_EQ(p.ppViewer1->modoZoom(), VisualizadorRelatorio::Zoom::LarguraPagina);
    });
    // After Execute returns, the viewer no longer refers to the report.
    EXPECT_EQ(p.ppViewer1->relatorio(), nullptr);
}

TEST(Preview, ZoomList) {
    const RelatorioBandas r = relatorioDePaginas(2);
    TF_Preview p;
    executar(p, r, [&] {
        QStringList itens;
        for (int i = 0; i < p.AdrockComboBox1->count(); ++i) itens << p.AdrockComboBox1->itemText(i);
        EXPECT_EQ(itens, (QStringList{"Largura da Página", "Página Inteira", "Tamanho Normal", "10%", "25%", "50%",
                                      "75%", "100%", "150%"}));
        struct Caso {
            const char *item;
            int percentual; // 0: fitted
        };
        const Caso casos[] = {{"50%", 50}, {"Tamanho Normal", 100}, {"150%", 150}, {"10%", 10}};
        for (const Caso &c : casos) {
            p.AdrockComboBox1->setCurrentText(QString::fromUtf8(c.item));
            // Both fixed percentages and "Tamanho Normal" (100) are checked; after each choice
            // focus goes back to the page box.
            EXPECT_EQ(p.ppViewer1->percentualEfetivo(), c.percentual) << c.item;
            EXPECT_TRUE(p.NumEdit1->hasFocus()) << c.item;
        }
        p.AdrockComboBox1->setCurrentText(QStringLiteral("Página Inteira"));
        const QSize vista = p.ppViewer1->maximumViewportSize();
        const QImage &img = p.ppViewer1->imagemPagina();
        EXPECT_LE(img.height() + 2 * VisualizadorRelatorio::kEspacoMorto, vista.height());
        EXPECT_LE(img.width() + 2 * VisualizadorRelatorio::kEspacoMorto, vista.width());
        // At whole page the image and its dead space fit in both directions, so there is nothing
        // to scroll.
        EXPECT_EQ(p.ppViewer1->verticalScrollBar()->maximum(), 0);
    });
}

TEST(Preview, SavesThePdfAndEscCloses) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString arquivo = dir.filePath(QStringLiteral("relatorio")); // the extension is added
    const RelatorioBandas r = relatorioDePaginas(3);
    TF_Preview p;
    // Replaces the file choice with a path, so the test needs no dialog.
    p.definirEscolhaArquivoPdf([&] { return arquivo; });
    bool fechou = false;
    executar(p, r, [&] {
        p.B_Pdf->click();
        QTest::keyClick(p.NumEdit1, Qt::Key_Escape);
        // Esc in the page box closes the preview.
        fechou = !p.isVisible();
    });
    EXPECT_TRUE(fechou);
    const QString pdf = arquivo + QStringLiteral(".pdf");
    // Reads the file back with poppler's pdfinfo and pdftotext, from Pdf.h.
    ASSERT_EQ(teste::paginasPdf(pdf), 3);
    EXPECT_TRUE(teste::textoPdf(pdf, 3).contains(QStringLiteral("Conteudo da folha 3")));

}

TEST(Preview, PdfThatCannotBeWrittenIsReported) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folders do not exist, so writing the file fails.
    const QString arquivo = dir.filePath(QStringLiteral("nao/existe/x.pdf"));
    QStringList erros;
    // The handler collects the message that the preview reports instead of letting the exception
    // escape.
    InstalarTratadorExcecoes([&](const std::exception &e) { erros << QString::fromUtf8(e.what()); });
    const RelatorioBandas r = relatorioDePaginas(1);
    TF_Preview p;
    p.definirEscolhaArquivoPdf([&] { return arquivo; });
    bool aberta = false;
    executar(p, r, [&] {
        p.B_Pdf->click();
        aberta = p.isVisible();
    });
    // Removed before the checks, because its lambda refers to the local erros.
    InstalarTratadorExcecoes({});
    // A failed save leaves the preview open.
    EXPECT_TRUE(aberta);
    EXPECT_EQ(erros, QStringList{QStringLiteral("Não foi possível gravar o arquivo %1.").arg(arquivo)});
    EXPECT_FALSE(QFile::exists(arquivo));
}
