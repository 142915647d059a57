#include "forms/SingleForm5.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>

namespace zelta {

namespace {

bool ehEnter(const QKeyEvent *k) {
    const auto mods = k->modifiers() & ~Qt::KeypadModifier;
    return (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && mods == Qt::NoModifier;
}

bool ehTextoMultilinha(QWidget *w) {
    for (QWidget *x = w; x && x != w->window(); x = x->parentWidget())
        if (qobject_cast<QPlainTextEdit *>(x) || qobject_cast<QTextEdit *>(x)) return true;
    return false;
}

// The grid whose cell editor holds the focus, if any.
QAbstractItemView *gradeDoEditor(QWidget *w) {
    for (QWidget *x = w->parentWidget(); x && x != w->window(); x = x->parentWidget())
        if (auto *v = qobject_cast<QAbstractItemView *>(x)) return v;
    return nullptr;
}

void avancarColuna(QAbstractItemView *grade) {
    QAbstractItemModel *m = grade->model();
    if (!m || m->rowCount() == 0 || m->columnCount() == 0) return;
    const QModelIndex atual = grade->currentIndex();
    const int linha = atual.isValid() ? atual.row() : 0;
    const int colunas = m->columnCount();
    const auto *tabela = qobject_cast<QTableView *>(grade);
    int coluna = atual.isValid() ? atual.column() : -1;
    for (int i = 0; i < colunas; ++i) {
        coluna = (coluna + 1) % colunas;
        if (!tabela || !tabela->isColumnHidden(coluna)) break;
    }
    grade->setCurrentIndex(m->index(linha, coluna));
}

} // namespace

TF_Single_Form5::TF_Single_Form5(QWidget *parent) : TF_Global_Form5(parent) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // Sizeable, unlike the root window.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(398, 210);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);

    B_Sair = adicionarBotao(QStringLiteral("&Sair"), QStringLiteral("Fechar a tela"),
                            style()->standardIcon(QStyle::SP_DialogCloseButton));
    B_Sair->setObjectName(QStringLiteral("B_Sair"));
    QFont negrito = B_Sair->font();
    negrito.setBold(true);
    B_Sair->setFont(negrito);
    B_Sair->setStyleSheet(QStringLiteral("QToolButton { color: navy; }"));
    connect(B_Sair, &QToolButton::clicked, this, [this] { B_SairClick(); });

    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    Sair1 = PopupMenu3->addAction(QStringLiteral("&Sair"));
    Sair1->setObjectName(QStringLiteral("Sair1"));
    Sair1->setShortcut(QKeySequence(Qt::Key_Escape));
    Sair1->setShortcutContext(Qt::WindowShortcut);
    addAction(Sair1); // the shortcut works while the menu is closed
    connect(Sair1, &QAction::triggered, this, [this] { Sair1Click(); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu3->popup(mapToGlobal(pos)); });

    // Keys reach the focused control first; the application filter lets the
    // window see them before.
    qApp->installEventFilter(this);

    // Pending paints go out before the screen fills itself (user input waits).
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TF_Single_Form5::B_SairClick() { close(); }

void TF_Single_Form5::Sair1Click() { B_Sair->click(); }

bool TF_Single_Form5::FormKeyPress(QWidget *foco, QKeyEvent *tecla) {
    if (!ehEnter(tecla)) return false;
    if (auto *grade = qobject_cast<QAbstractItemView *>(foco)) {
        avancarColuna(grade);
        return false; // the grid still sees the key
    }
    // A cell being edited and multi-line text keep Enter as it is.
    if (gradeDoEditor(foco) || ehTextoMultilinha(foco)) return false;
    focusNextPrevChild(true);
    return true;
}

bool TF_Single_Form5::eventFilter(QObject *alvo, QEvent *evento) {
    if (evento->type() == QEvent::KeyPress && alvo->isWidgetType()) {
        auto *w = static_cast<QWidget *>(alvo);
        // Only the first delivery, to the focused control of this window
        // (a key a control ignores travels on to its parents).
        if (w == focusWidget() && w->window() == this && isAncestorOf(w))
            return FormKeyPress(w, static_cast<QKeyEvent *>(evento));
    }
    return TF_Global_Form5::eventFilter(alvo, evento);
}

} // namespace zelta
