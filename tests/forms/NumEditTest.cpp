/*
 * Checks TNumEdit, a numeric line edit: which keys it accepts, with a beep through a counting
 * player for each refused key; how Value() reads the text with the current FormatSettings
 * separators; how setValue and textoExibido format by decimals and thousands grouping; and what
 * happens to focus on entering and leaving. The fixture puts the edit in a shown, active window
 * beside a QLineEdit and starts with focus on that other field, so each test can move focus as a
 * user would. The global format settings are reset in both SetUp and TearDown, because one test
 * swaps the separators.
 */
#include "core/FormatSettings.h"
#include "forms/NumEdit.h"
#include "forms/TocadorSom.h"
#include "support/Espera.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

using namespace zelta;

namespace {

// Only counts beeps; files are ignored.
struct TocadorContador : TocadorSom {
    int bips = 0;
    void tocarArquivo(const QString &) override {}
    void bip() override { ++bips; }
};

// The edit beside another field in a shown, active window, so that focus
// moves between them as a user's would.
class NumEditTeste : public ::testing::Test {
protected:
    void SetUp() override {
        // Reset here as well as in TearDown, so every test starts from the same separators.
        setFormatSettings(FormatSettings{}); // "," decimal, "." thousands
        tocador = std::make_shared<TocadorContador>();
        definirTocadorSom(tocador);
        janela = std::make_unique<QWidget>();
        auto *l = new QVBoxLayout(janela.get());
        ed = new TNumEdit(janela.get());
        outro = new QLineEdit(janela.get());
        l->addWidget(ed);
        l->addWidget(outro);
        janela->show();
        janela->activateWindow();
        // Focus changes and focus events need an active window; without this wait the focus tests
        // would depend on timing.
        ASSERT_TRUE(teste::esperarAtiva(janela.get()));
        // Focus starts outside the edit, so that giving it focus later counts as an entry.
        outro->setFocus();
    }
    void TearDown() override {
        // Deleting the window also deletes ed and outro, its children.
        janela.reset();
        definirTocadorSom(nullptr);
        setFormatSettings(FormatSettings{});
    }

    std::shared_ptr<TocadorContador> tocador;
    std::unique_ptr<QWidget> janela;
    TNumEdit *ed = nullptr;
    QLineEdit *outro = nullptr;
};

} // namespace

// Typed characters: each case starts from a raw text with the caret (or a
// selection) placed, types its keys ("\b" is backspace) and looks at the
// text and the beeps.
TEST_F(NumEditTeste, TypedCharacters) {
    struct Caso {
        const char *nome;
        const char *inicial;
        int decimais;
        int caret;          // -1: whole text selected
        const char *teclas;
        const char *esperado;
        int bips;
    };
    // Examples: "12345" with the caret at 1 and "," gives "1,2345", cut to two decimals: "1,23".
    // "12,5" with the caret at 1 and "," jumps past the comma, so "7" lands at 3: "12,75". "12"
    // with the caret at 1 and "-" gives "-12" with the caret still between 1 and 2, so "5" gives
    // "-152". "a x" is three refused keys, three beeps.
    const Caso casos[] = {
        {"digits into an empty box", "", 2, 0, "12", "12", 0},
        {"letters and blanks are refused", "12", 2, 2, "a x", "12", 3},
        {"a dot becomes the decimal comma", "12", 2, 2, ".5", "12,5", 0},
        {"no separator with 0 decimals", "12", 0, 2, ",", "12", 1},
        {"a second separator moves the caret after the first", "12,5", 2, 1, ",7", "12,75", 0},
        {"the separator cuts what exceeds the decimals", "12345", 2, 1, ",", "1,23", 0},
        {"the separator replaces a whole selection", "12,50", 2, -1, ",", ",", 0},
        {"minus makes a positive number negative", "12", 2, 1, "-", "-12", 0},
        {"minus twice gives the number back", "12", 2, 1, "--", "12", 0},
        {"minus keeps the caret by its digit", "12", 2, 1, "-5", "-152", 0},
        {"minus leaves zero alone", "0", 2, 1, "-", "0", 0},
        {"minus replaces a whole selection", "12", 2, -1, "-5", "-5", 0},
        {"nothing but minus before a negative sign", "-12", 2, 0, "5\b", "-12", 2},
        {"full decimals: a digit inside drops the last one", "1,23", 2, 3, "9", "1,29", 0},
        {"full decimals: a digit at the end is refused", "1,23", 2, 4, "9", "1,23", 1},
        {"full decimals: digits before the separator are free", "1,23", 2, 1, "5", "15,23", 0},
        {"backspace inside full decimals deletes one character", "1,23", 2, 3, "\b", "1,3", 0},
        {"backspace at the end of full decimals", "1,23", 2, 4, "\b", "1,2", 0},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        ed->setFocus();
        // Decimals are set before the text, because setDecimals reformats the text (see
        // ValueWrittenAndShown) and would change the initial value.
        ed->setDecimals(c.decimais);
        ed->setText(QString::fromUtf8(c.inicial));
        if (c.caret < 0) ed->selectAll();
        else ed->setCursorPosition(c.caret);
        // Zeroed after the setup, so only the typed keys are counted.
        tocador->bips = 0;
        for (const char *t = c.teclas; *t; ++t) {
            // Backspace needs its key code; the other characters are sent as they are.
            if (*t == '\b') QTest::keyClick(ed, Qt::Key_Backspace);
            else QTest::keyClick(ed, *t);
        }
        EXPECT_EQ(ed->text(), QString::fromUtf8(c.esperado));
        EXPECT_EQ(tocador->bips, c.bips);
    }
}

TEST_F(NumEditTeste, ControlKeysOtherThanTheClipboardAreRefused) {
    ed->setFocus();
    ed->setText(QStringLiteral("12,34"));
    ed->selectAll();
    // Ctrl+C on a selection is accepted without a beep.
    QTest::keyClick(ed, Qt::Key_C, Qt::ControlModifier);
    ed->setCursorPosition(5);
    // With the caret placed and no selection, Ctrl+A is refused: this is the single beep.
    QTest::keyClick(ed, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(tocador->bips, 1);
    ed->selectAll();
    QTest::keyClick(ed, Qt::Key_X, Qt::ControlModifier);
    // Ctrl+X removed the whole selected text and put it on the clipboard, which Ctrl+V then pastes
    // back.
    EXPECT_EQ(ed->text(), QString());
    QTest::keyClick(ed, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(ed->text(), QStringLiteral("12,34"));
    EXPECT_EQ(tocador->bips, 1);
}

TEST_F(NumEditTeste, ValueReadFromTheText) {
    struct Caso {
        const char *texto;
        double valor;
    };
    // Every character other than a digit is ignored, except a minus in the very first position and
    // the decimal separator. After the first separator every digit is a decimal: "abc7,5x,3" gives
    // 7.53. A minus that is not first is dropped, so " -12" gives 12. An empty text or a lone "-"
    // gives 0.
    const Caso casos[] = {
        {"", 0},           {"1.234,50", 1234.5}, {"-12", -12},      {"-", 0},
        {"-0,00", 0},      {" -12", 12},         {"1-2", 12},       {"abc7,5x,3", 7.53},
        {"12,", 12},       {",5", 0.5},
    };
    for (const Caso &c : casos) {
        ed->setText(QString::fromUtf8(c.texto));
        EXPECT_DOUBLE_EQ(ed->Value(), c.valor) << c.texto;
    }
}

TEST_F(NumEditTeste, ValueWrittenAndShown) {
    ed->setDecimals(2);
    // text() holds the bare number padded to the decimals, without grouping; only textoExibido
    // groups the thousands.
    ed->setValue(1234.5);
    EXPECT_EQ(ed->text(), QStringLiteral("1234,50"));
    EXPECT_EQ(ed->textoExibido(), QStringLiteral("1.234,50"));
    ed->setShowSeparator(false);
    EXPECT_EQ(ed->textoExibido(), QStringLiteral("1234,50"));
    ed->setShowSeparator(true);
    ed->setDecimals(3); // the text follows the decimals
    EXPECT_EQ(ed->text(), QStringLiteral("1234,500"));
    ed->setDecimals(0);
    // Set after the decimals, so the text is built with 0 decimals.
    ed->setValue(-1234567);
    EXPECT_EQ(ed->textoExibido(), QStringLiteral("-1.234.567"));
    ed->setDecimals(2);
    ed->setValue(-0.001);
    // -0.001 rounds to zero and is shown with no minus sign.
    EXPECT_EQ(ed->textoExibido(), QStringLiteral("0,00"));

    // Separators of a workstation set the other way round.
    setFormatSettings(FormatSettings{QStringLiteral("dd/mm/yyyy"), u'.', u','});
    // With the separators swapped, text(), the shown text and Value() all follow the new ones.
    ed->setValue(9876.25);
    EXPECT_EQ(ed->text(), QStringLiteral("9876.25"));
    EXPECT_EQ(ed->textoExibido(), QStringLiteral("9,876.25"));
    EXPECT_DOUBLE_EQ(ed->Value(), 9876.25);
}

TEST_F(NumEditTeste, EnteringShowsTheBareNumberAllSelected) {
    ed->setDecimals(2);
    ed->setText(QStringLiteral("1.234,5"));
    QSignalSpy entrou(ed, &TNumEdit::OnEnter);
    ed->setFocus(Qt::TabFocusReason);
    // On entry the grouped "1.234,5" is turned into the bare number, padded to 2 decimals, and all
    // of it is selected.
    EXPECT_EQ(ed->text(), QStringLiteral("1234,50"));
    EXPECT_EQ(ed->selectedText(), ed->text());
    EXPECT_EQ(entrou.count(), 1);

    // A click from elsewhere also selects everything, not placing the caret.
    outro->setFocus();
    // Clicked near the left end at mid height, inside the text.
    QTest::mouseClick(ed, Qt::LeftButton, {}, QPoint(4, ed->height() / 2));
    EXPECT_TRUE(ed->hasFocus());
    EXPECT_EQ(ed->selectedText(), QStringLiteral("1234,50"));
    // Each entry emits OnEnter again.
    EXPECT_EQ(entrou.count(), 2);
}

TEST_F(NumEditTeste, OutOfRangeKeepsTheFocus) {
    ed->setDecimals(0);
    ed->setMinValue(1);
    ed->setMaxValue(10);
    QSignalSpy saiu(ed, &TNumEdit::OnExit);

    ed->setFocus();
    // 50 is above the maximum of 10.
    ed->setText(QStringLiteral("50"));
    outro->setFocus(Qt::TabFocusReason);
    // Leaving is refused: focus stays, the text is selected for retyping, one beep, and no OnExit.
    EXPECT_TRUE(ed->hasFocus());
    EXPECT_EQ(ed->selectedText(), QStringLiteral("50"));
    EXPECT_EQ(tocador->bips, 1);
    EXPECT_EQ(saiu.count(), 0);

    // With a receiver the notification replaces the beep.
    QSignalSpy foraDaFaixa(ed, &TNumEdit::OnOutOfRange);
    ed->setText(QStringLiteral("0"));
    outro->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(ed->hasFocus());
    EXPECT_EQ(foraDaFaixa.count(), 1);
    EXPECT_EQ(tocador->bips, 1);

    // A value equal to the maximum is accepted, so focus leaves and OnExit is emitted.
    ed->setText(QStringLiteral("10"));
    outro->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(outro->hasFocus());
    EXPECT_EQ(saiu.count(), 1);

    // Both limits 0: no range at all.
    ed->setMinValue(0);
    ed->setMaxValue(0);
    // Focus is given back first, so that leaving below is a real exit.
    ed->setFocus();
    ed->setText(QStringLiteral("-999"));
    outro->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(outro->hasFocus());
    EXPECT_EQ(saiu.count(), 2);
}
