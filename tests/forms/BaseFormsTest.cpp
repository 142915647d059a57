/*
 * Tests the keyboard behaviour of the base screen TF_Single_Form5 through a small derived screen.
 * Enter moves focus to the next field without reaching the field itself. In a grid, Enter steps
 * across the columns of the current row and wraps. In multi-line text, Enter still makes a new
 * line. Esc or the exit button closes the screen while it runs modally. Every test first shows the
 * screen and waits for it to be exposed, because focus and key delivery depend on a real window.
 */
#include "forms/SingleForm5.h"
#include "support/Espera.h"
#include "support/Modais.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

using namespace zelta;

namespace {

// A screen as the module's derive from the base: two fields, a grid of
// three columns and a multi-line text.
class Tela : public TF_Single_Form5 {
public:
    // The children are created in the order campo1, campo2, grade, memo, which is Qt's default tab
    // order and the focus sequence the Enter test expects.
    Tela() {
        auto *l = new QVBoxLayout(areaCliente());
        campo1 = new QLineEdit(QStringLiteral("abc"), areaCliente());
        campo2 = new QLineEdit(areaCliente());
        modelo.setRowCount(3);
        modelo.setColumnCount(3);
        grade = new QTableView(areaCliente());
        grade->setModel(&modelo);
        memo = new QPlainTextEdit(QStringLiteral("x"), areaCliente());
        for (QWidget *w : {static_cast<QWidget *>(campo1), static_cast<QWidget *>(campo2),
                           static_cast<QWidget *>(grade), static_cast<QWidget *>(memo)})
            l->addWidget(w);
        resize(500, 400);
    }
    QLineEdit *campo1, *campo2;
    QStandardItemModel modelo;
    QTableView *grade;
    QPlainTextEdit *memo;
};

void mostrar(QWidget &w) {
    w.show();
    w.activateWindow();
    // An ASSERT in a void helper returns only from the helper, so a window that is never exposed
    // fails the test without stopping it.
    ASSERT_TRUE(teste::esperarExposta(&w));
}

} // namespace

TEST(FormsBase, EnterMovesToTheNextFieldAndInsertsNothing) {
    Tela t;
    mostrar(t);
    t.campo1->setFocus();
    QSignalSpy retorno(t.campo1, &QLineEdit::returnPressed);
    QTest::keyClick(t.campo1, Qt::Key_Return);
    EXPECT_EQ(t.focusWidget(), t.campo2);
    EXPECT_EQ(t.campo1->text(), QStringLiteral("abc"));
    // No returnPressed means the base consumes the key before the line edit handles it.
    EXPECT_EQ(retorno.count(), 0);
    // The keypad's Enter too.
    QTest::keyClick(t.campo2, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(t.focusWidget(), t.grade);
    // Other keys go on as usual.
    t.campo1->setFocus();
    t.campo1->end(false);
    QTest::keyClick(t.campo1, Qt::Key_D);
    EXPECT_EQ(t.campo1->text(), QStringLiteral("abcd"));
    EXPECT_EQ(t.focusWidget(), t.campo1);
}

TEST(FormsBase, EnterInTheGridStepsColumnsAndWraps) {
    Tela t;
    mostrar(t);
    t.grade->setFocus();
    t.grade->setCurrentIndex(t.modelo.index(1, 0));
    // Starting at row 1, column 0 of three columns, each Enter gives columns 1, 2, then wraps to 0
    // and 1, with the row staying 1.
    for (int esperada : {1, 2, 0, 1}) {
        QTest::keyClick(t.grade, Qt::Key_Return);
        EXPECT_EQ(t.grade->currentIndex().column(), esperada);
        EXPECT_EQ(t.grade->currentIndex().row(), 1);
    }
    EXPECT_EQ(t.focusWidget(), t.grade);
}

TEST(FormsBase, EnterInMultiLineTextStartsANewLine) {
    Tela t;
    mostrar(t);
    t.memo->setFocus();
    t.memo->moveCursor(QTextCursor::End);
    QTest::keyClick(t.memo, Qt::Key_Return);
    EXPECT_EQ(t.memo->toPlainText(), QStringLiteral("x\n"));
    EXPECT_EQ(t.focusWidget(), t.memo);
}

TEST(FormsBase, EscOrTheCloseButtonCloseTheScreenFromAnywhere) {
    Tela modelo;
    EXPECT_EQ(modelo.B_Sair->text(), QStringLiteral("&Sair"));
    EXPECT_EQ(modelo.B_Sair->toolTip(), QStringLiteral("Fechar a tela"));
    EXPECT_EQ(modelo.Sair1->shortcut(), QKeySequence(Qt::Key_Escape));
    EXPECT_TRUE(modelo.PopupMenu3->actions().contains(modelo.Sair1));

    enum Como { EscNoCampo, EscNaGrade, EscNoMemo, Botao };
    for (Como como : {EscNoCampo, EscNaGrade, EscNoMemo, Botao}) {
        SCOPED_TRACE(int(como));
        Tela t;
        QWidget *alvo = como == EscNaGrade ? static_cast<QWidget *>(t.grade)
                        : como == EscNoMemo ? static_cast<QWidget *>(t.memo)
                                            : static_cast<QWidget *>(t.campo1);
        bool viuModal = false;
        // The handler runs once exec() has the screen open. It records whether the modal is this
        // screen, then presses Esc on the chosen widget or clicks B_Sair.
        teste::aoAbrirModal(
            [&](QWidget *w) {
                viuModal = w == &t;
                alvo->setFocus();
                if (como == Botao) t.B_Sair->click();
                else QTest::keyClick(alvo, Qt::Key_Escape);
            },
            false);
        // A way out should the key be lost: the test then fails, never hangs.
        QTimer::singleShot(5000, &t, [&] { t.done(99); });
        const int r = t.exec();
        EXPECT_TRUE(viuModal);
        EXPECT_EQ(r, QDialog::Rejected);
        EXPECT_FALSE(t.isVisible());
    }
}
