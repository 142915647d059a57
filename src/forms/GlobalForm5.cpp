#include "forms/GlobalForm5.h"

#include <QFrame>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelta {

namespace {

QFrame *painelBranco(QWidget *pai, int altura) {
    auto *p = new QFrame(pai);
    p->setFixedHeight(altura);
    p->setAutoFillBackground(true);
    QPalette pal = p->palette();
    pal.setColor(QPalette::Window, Qt::white);
    p->setPalette(pal);
    return p;
}

} // namespace

TF_Global_Form5::TF_Global_Form5(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("<Inserir um Título>"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setFixedSize(398, 210); // single border: the size is the screen's own

    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);

    Panel_ToolBar = painelBranco(this, 37);
    Panel_ToolBar->setObjectName(QStringLiteral("Panel_ToolBar"));
    auto *faixa = new QVBoxLayout(Panel_ToolBar);
    faixa->setContentsMargins(0, 0, 0, 0);
    faixa->setSpacing(0);

    Panel_TopToolBar = painelBranco(Panel_ToolBar, 5);
    Panel_TopToolBar->setObjectName(QStringLiteral("Panel_TopToolBar"));

    ToolBar1 = new QToolBar(Panel_ToolBar);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setFixedHeight(30);
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setStyleSheet(QStringLiteral("QToolBar { background: white; border: none; spacing: 0px; }"));

    Panel_Separator_1 = new QWidget(ToolBar1);
    Panel_Separator_1->setObjectName(QStringLiteral("Panel_Separator_1"));
    Panel_Separator_1->setFixedWidth(1);
    ToolBar1->addWidget(Panel_Separator_1);

    Bevel_Panel = new QFrame(Panel_ToolBar);
    Bevel_Panel->setObjectName(QStringLiteral("Bevel_Panel"));
    Bevel_Panel->setFrameShape(QFrame::HLine);
    Bevel_Panel->setFrameShadow(QFrame::Sunken);
    Bevel_Panel->setFixedHeight(3);

    faixa->addWidget(Panel_TopToolBar);
    faixa->addWidget(ToolBar1);
    faixa->addWidget(Bevel_Panel);

    areaCliente_ = new QWidget(this);
    areaCliente_->setObjectName(QStringLiteral("areaCliente"));
    raiz->addWidget(Panel_ToolBar);
    raiz->addWidget(areaCliente_, 1);
}

QToolButton *TF_Global_Form5::adicionarBotao(const QString &texto, const QString &dica, const QIcon &icone) {
    auto *b = new QToolButton(ToolBar1);
    b->setText(texto);
    b->setToolTip(dica);
    b->setIcon(icone);
    b->setAutoRaise(true); // flat
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // 70 wide, wider when the caption needs it (the fonts here are not the
    // narrow ones the size was chosen for).
    b->setFixedHeight(26);
    b->setMinimumWidth(70);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus); // tool-bar buttons never take the focus from the fields
    ToolBar1->addWidget(b);
    return b;
}

void TF_Global_Form5::adicionarDivisor() { ToolBar1->addSeparator(); }

} // namespace zelta
