/*
 * Report preview window: a toolbar with exit, print and PDF buttons, a page box and a zoom list,
 * the report viewer below them and a status line at the bottom. Execute points the window at the
 * caller's report and runs it modally; the first time the page box gets the focus (or a zero-delay
 * timer fires), the viewer generates the pages, and Execute detaches the viewer once exec()
 * returns. Keys typed in the page box pass through NumEdit1KeyDown to scroll or page the viewer,
 * while Enter or leaving the box jumps to the typed page. The print and PDF handlers run through
 * ProtegerEvento and throw Erro when the report cannot be drawn.
 */
#include "forms/Preview.h"

#include "core/Erro.h"
#include "core/TratadorExcecoes.h"
#include "forms/NumEdit.h"
#include "forms/VisualizadorRelatorio.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelta {

namespace {

// Builds a flat, auto-raised tool button named nome so it can be found by object name; estilo
// chooses text under the icon or icon only.
QToolButton *botao(QWidget *pai, const char *nome, const QString &texto, const QString &dica, const QIcon &icone,
                   Qt::ToolButtonStyle estilo) {
    auto *b = new QToolButton(pai);
    b->setObjectName(QString::fromLatin1(nome));
    b->setText(texto);
    b->setToolTip(dica);
    b->setIcon(icone);
    b->setAutoRaise(true);
    b->setToolButtonStyle(estilo);
    b->setFocusPolicy(Qt::NoFocus); // the page box keeps the focus
    return b;
}

// Adds an item to the context menu and also registers it on the window, so a shortcut, when one is
// given, works anywhere in that window.
QAction *acao(QWidget *janela, QMenu *menu, const char *nome, const QString &texto, const QKeySequence &atalho) {
    QAction *a = menu->addAction(texto);
    a->setObjectName(QString::fromLatin1(nome));
    if (!atalho.isEmpty()) {
        a->setShortcut(atalho);
        a->setShortcutContext(Qt::WindowShortcut);
    }
    janela->addAction(a); // the shortcut works while the menu is closed
    return a;
}

// Zoom list: the viewer's mode and percentage of each item, in order.
struct ItemZoom {
    const char *texto;
    VisualizadorRelatorio::Zoom modo;
    int percentual;
};
// The combo box items are added in this order, so AdrockComboBox1Change reads the mode and
// percentage by the current index; the three named modes carry 100 as their percentage.
constexpr ItemZoom kZoom[] = {
    {"Largura da Página", VisualizadorRelatorio::Zoom::LarguraPagina, 100},
    {"Página Inteira", VisualizadorRelatorio::Zoom::PaginaInteira, 100},
    {"Tamanho Normal", VisualizadorRelatorio::Zoom::Percentual, 100},
    {"10%", VisualizadorRelatorio::Zoom::Percentual, 10},
    {"25%", VisualizadorRelatorio::Zoom::Percentual, 25},
    {"50%", VisualizadorRelatorio::Zoom::Percentual, 50},
    {"75%", VisualizadorRelatorio::Zoom::Percentual, 75},
    {"100%", VisualizadorRelatorio::Zoom::Percentual, 100},
    {"150%", VisualizadorRelatorio::Zoom::Percentual, 150},
};

} // namespace

TF_Preview::TF_Preview(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("F_Preview"));
    setWindowTitle(QStringLiteral("Visualização"));
    // A top-level window with minimise, maximise and close buttons even though it is a QDialog.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    // Without a window manager "maximised" is only a wish: the normal
    // geometry is already the whole screen.
    if (QScreen *tela = QGuiApplication::primaryScreen()) setGeometry(tela->availableGeometry());
    setWindowState(Qt::WindowMaximized);

    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);

    auto *barra = new QFrame(this);
    barra->setObjectName(QStringLiteral("ToolBar1"));
    barra->setFixedHeight(55);
    auto *linha = new QHBoxLayout(barra);
    linha->setContentsMargins(4, 2, 4, 2);
    linha->setSpacing(2);

    const auto abaixo = Qt::ToolButtonTextUnderIcon;
    B_Sair = botao(barra, "B_Sair", QStringLiteral("&Sair"), QStringLiteral("Fechar a janela"),
                   style()->standardIcon(QStyle::SP_DialogCloseButton), abaixo);
    QFont negrito = B_Sair->font();
    negrito.setBold(true);
    B_Sair->setFont(negrito);
    B_Sair->setStyleSheet(QStringLiteral("QToolButton { color: navy; }"));
    B_Imprime = botao(barra, "B_Imprime", QStringLiteral("&Imprime"), QStringLiteral("Imprimir o relatório"),
                      style()->standardIcon(QStyle::SP_FileDialogDetailedView), abaixo);
    B_Pdf = botao(barra, "B_Pdf", QStringLiteral("&PDF"), QStringLiteral("Salvar o relatório em PDF"),
                  style()->standardIcon(QStyle::SP_DialogSaveButton), abaixo);
    for (QToolButton *b : {B_Sair, B_Imprime, B_Pdf}) {
        b->setMinimumWidth(60);
        linha->addWidget(b);
    }
    auto *divisor = new QFrame(barra);
    divisor->setFrameShape(QFrame::VLine);
    divisor->setFrameShadow(QFrame::Sunken);
    linha->addWidget(divisor);

    auto *paginacao = new QGroupBox(QStringLiteral("Paginação"), barra);
    auto *lp = new QHBoxLayout(paginacao);
    lp->setContentsMargins(4, 0, 4, 2);
    lp->setSpacing(1);
    const auto icone = Qt::ToolButtonIconOnly;
    SpeedButton3 = botao(paginacao, "SpeedButton3", QString(), QStringLiteral("Primeira página"),
                         style()->standardIcon(QStyle::SP_MediaSkipBackward), icone);
    SpeedButton4 = botao(paginacao, "SpeedButton4", QString(), QStringLiteral("Página anterior"),
                         style()->standardIcon(QStyle::SP_ArrowBack), icone);
    // With zero decimals the box takes whole page numbers only; a decimal separator typed there is
    // refused with a beep.
    NumEdit1 = new TNumEdit(paginacao);
    NumEdit1->setObjectName(QStringLiteral("NumEdit1"));
    NumEdit1->setAlignment(Qt::AlignHCenter);
    NumEdit1->setDecimals(0);
    NumEdit1->setShowSeparator(true);
    NumEdit1->setValue(1);
    NumEdit1->setToolTip(QStringLiteral("Ir para a página ..."));
    NumEdit1->setFixedWidth(56);
    SpeedButton5 = botao(paginacao, "SpeedButton5", QString(), QStringLiteral("Próxima página"),
                         style()->standardIcon(QStyle::SP_ArrowForward), icone);
    SpeedButton6 = botao(paginacao, "SpeedButton6", QString(), QStringLiteral("Última página"),
                         style()->standardIcon(QStyle::SP_MediaSkipForward), icone);
    for (QWidget *w : std::initializer_list<QWidget *>{SpeedButton3, SpeedButton4, NumEdit1, SpeedButton5,
                                                       SpeedButton6})
        lp->addWidget(w);
    linha->addWidget(paginacao);

    auto *grupoZoom = new QGroupBox(QStringLiteral("Zoom"), barra);
    auto *lz = new QHBoxLayout(grupoZoom);
    lz->setContentsMargins(4, 0, 4, 2);
    AdrockComboBox1 = new QComboBox(grupoZoom);
    AdrockComboBox1->setObjectName(QStringLiteral("AdrockComboBox1"));
    AdrockComboBox1->setToolTip(QStringLiteral("Zoom"));
    for (const ItemZoom &z : kZoom) AdrockComboBox1->addItem(QString::fromUtf8(z.texto));
    lz->addWidget(AdrockComboBox1);
    linha->addWidget(grupoZoom);
    linha->addStretch(1);
    raiz->addWidget(barra);

    ppViewer1 = new VisualizadorRelatorio(this);
    raiz->addWidget(ppViewer1, 1);

    auto *Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    auto *ls = new QHBoxLayout(Panel1);
    ls->setContentsMargins(4, 2, 4, 2);
    L_Status = new QLabel(Panel1);
    L_Status->setObjectName(QStringLiteral("L_Status"));
    ls->addWidget(L_Status);
    raiz->addWidget(Panel1);

    // Tab goes from the page box to the zoom list; the tool buttons are not in the focus chain.
    setTabOrder(NumEdit1, AdrockComboBox1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Imprime1 = acao(this, PopupMenu1, "Imprime1", QStringLiteral("Imprime"), QKeySequence(Qt::CTRL | Qt::Key_P));
    Pdf1 = acao(this, PopupMenu1, "Pdf1", QStringLiteral("Salvar em PDF ..."), QKeySequence());
    Irparapgina1 = acao(this, PopupMenu1, "Irparapgina1", QStringLiteral("Ir para página ..."),
                        QKeySequence(Qt::CTRL | Qt::Key_G));
    // Ctrl+Z moves the focus to the zoom list rather than undoing; the page box's ShortcutOverride
    // handling lets Control keys like this one reach the window's shortcuts.
    Zoom1 = acao(this, PopupMenu1, "Zoom1", QStringLiteral("Zoom"), QKeySequence(Qt::CTRL | Qt::Key_Z));
    Sair1 = acao(this, PopupMenu1, "Sair1", QStringLiteral("Sair"), QKeySequence(Qt::Key_Escape));
    // A right-click anywhere in the window opens PopupMenu1 at the cursor.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(mapToGlobal(pos)); });

    // Turns a member handler into a slot that calls it inside ProtegerEvento; the print and PDF
    // handlers report failure by throwing Erro, so they are only connected this way.
    auto protegido = [this](void (TF_Preview::*metodo)()) {
        return [this, metodo] { ProtegerEvento([this, metodo] { (this->*metodo)(); }); };
    };
    connect(B_Sair, &QToolButton::clicked, this, [this] { close(); });
    connect(Sair1, &QAction::triggered, this, [this] { close(); });
    connect(B_Imprime, &QToolButton::clicked, this, protegido(&TF_Preview::B_ImprimeClick));
    connect(Imprime1, &QAction::triggered, this, protegido(&TF_Preview::B_ImprimeClick));
    connect(B_Pdf, &QToolButton::clicked, this, protegido(&TF_Preview::B_PdfClick));
    connect(Pdf1, &QAction::triggered, this, protegido(&TF_Preview::B_PdfClick));
    connect(Irparapgina1, &QAction::triggered, this, [this] { NumEdit1->setFocus(Qt::ShortcutFocusReason); });
    connect(Zoom1, &QAction::triggered, this, [this] { AdrockComboBox1->setFocus(Qt::ShortcutFocusReason); });
    connect(SpeedButton3, &QToolButton::clicked, ppViewer1, &VisualizadorRelatorio::primeiraPagina);
    connect(SpeedButton4, &QToolButton::clicked, ppViewer1, &VisualizadorRelatorio::paginaAnterior);
    connect(SpeedButton5, &QToolButton::clicked, ppViewer1, &VisualizadorRelatorio::proximaPagina);
    connect(SpeedButton6, &QToolButton::clicked, ppViewer1, &VisualizadorRelatorio::ultimaPagina);
    connect(NumEdit1, &TNumEdit::OnEnter, this, protegido(&TF_Preview::NumEdit1Enter));
    connect(NumEdit1, &TNumEdit::OnExit, this, protegido(&TF_Preview::NumEdit1Exit));
    connect(AdrockComboBox1, &QComboBox::currentIndexChanged, this, protegido(&TF_Preview::AdrockComboBox1Change));
    // Keeps the page box in step with the viewer: each page change rewrites its value, so pressing
    // Next on page 3 shows 4.
    connect(ppViewer1, &VisualizadorRelatorio::PageChange, this, [this](int pagina) { NumEdit1->setValue(pagina); });
    connect(ppViewer1, &VisualizadorRelatorio::StatusChange, L_Status, &QLabel::setText);
    // Key presses in the page box reach eventFilter before the box handles them.
    NumEdit1->installEventFilter(this);
}

// Only a pointer to the report is stored, so the caller's object must stay alive until exec()
// returns.
int TF_Preview::Execute(const relatorio::RelatorioBandas &relatorio) {
    relatorio_ = &relatorio;
    const int resultado = exec();
    // The report is the caller's: nothing may draw it after this call.
    relatorio_ = nullptr;
    ppViewer1->gerar(nullptr);
    return resultado;
}

void TF_Preview::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, such as restoring the window after
    // minimising; only the show started by exec() resets the state and asks for the pages again.
    if (!e->spontaneous()) FormShow();
}

void TF_Preview::FormShow() {
    // Cleared on each showing, so NumEdit1Enter generates the report again for this Execute call.
    Executed = false;
    {
        // Each showing starts at page width, the list saying so.
        const QSignalBlocker semSinal(AdrockComboBox1);
        AdrockComboBox1->setCurrentIndex(0);
        ppViewer1->definirZoom(VisualizadorRelatorio::Zoom::LarguraPagina);
    }
    NumEdit1->setFocus(Qt::OtherFocusReason);
    // The page box's arrival generates the report; where the window is
    // never activated (no window manager) the box gets no focus event.
    QTimer::singleShot(0, this, [this] {
        // Runs after the pending events: if the focus event has already generated the report,
        // Executed is true and nothing happens; if the window has closed in the meantime,
        // isVisible is false.
        if (!Executed && isVisible()) ProtegerEvento([this] { NumEdit1Enter(); });
    });
}

void TF_Preview::NumEdit1Enter() {
    // Because of this guard, coming back into the page box later, for example after using the zoom
    // list, does not generate the report again.
    if (Executed) return;
    ppViewer1->gerar(relatorio_);
    Executed = true;
}

// The value is truncated to a whole page; NumEdit1 has no range set, so any typed number, such as
// 0 or 999, is passed on as it is.
void TF_Preview::NumEdit1Exit() { ppViewer1->irParaPagina(int(NumEdit1->Value())); }

bool TF_Preview::NumEdit1KeyDown(QKeyEvent *tecla) {
    QScrollBar *v = ppViewer1->verticalScrollBar();
    QScrollBar *h = ppViewer1->horizontalScrollBar();
    // Control alone, whether or not the key came from the keypad; Ctrl+Shift+Home does not count.
    const bool soCtrl = (tecla->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
    switch (tecla->key()) {
    // Enter jumps to the typed page without leaving the box; returning true keeps the box from
    // also handling the key.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        NumEdit1Exit();
        return true;
    case Qt::Key_Up: v->setValue(v->value() - v->singleStep()); return true;
    case Qt::Key_Down: v->setValue(v->value() + v->singleStep()); return true;
    // Left, Right, Home and End also move the caret in the box.
    case Qt::Key_Left: h->setValue(h->value() - h->singleStep()); return false;
    case Qt::Key_Right: h->setValue(h->value() + h->singleStep()); return false;
    case Qt::Key_PageUp:
        // PageUp scrolls ten steps within the page; only at the top does it move to the previous
        // page, landing at its bottom so reading continues upward.
        if (v->value() > v->minimum()) {
            v->setValue(v->value() - 10 * v->singleStep());
        } else if (ppViewer1->paginaAtual() > 1) {
            ppViewer1->paginaAnterior();
            v->setValue(v->maximum());
        }
        return true;
    case Qt::Key_PageDown:
        // Mirror of PageUp: ten steps down, and at the bottom it moves on to the next page's top,
        // stopping on the last page.
        if (v->value() < v->maximum()) {
            v->setValue(v->value() + 10 * v->singleStep());
        } else if (ppViewer1->paginaAtual() < ppViewer1->quantidadePaginas()) {
            ppViewer1->proximaPagina();
            v->setValue(v->minimum());
        }
        return true;
    case Qt::Key_Home:
        // Ctrl+Home goes to page one and plain Home to the top of the current page; both return
        // false, so the box still moves its caret.
        if (soCtrl) ppViewer1->primeiraPagina();
        else v->setValue(v->minimum());
        return false;
    case Qt::Key_End:
        if (soCtrl) ppViewer1->ultimaPagina();
        else v->setValue(v->maximum());
        return false;
    default: return false;
    }
}

bool TF_Preview::eventFilter(QObject *alvo, QEvent *evento) {
    if (alvo == NumEdit1 && evento->type() == QEvent::KeyPress) {
        bool usada = false;
        // If the handler throws, usada stays false and the box handles the key as usual.
        ProtegerEvento([&] { usada = NumEdit1KeyDown(static_cast<QKeyEvent *>(evento)); });
        return usada;
    }
    return QDialog::eventFilter(alvo, evento);
}

void TF_Preview::AdrockComboBox1Change() {
    const int i = AdrockComboBox1->currentIndex();
    // A negative index (an empty list) or one past kZoom leaves the zoom as it is; index 5, for
    // example, sets 50%. The focus always goes back to the page box.
    if (i >= 0 && i < int(std::size(kZoom))) ppViewer1->definirZoom(kZoom[i].modo, kZoom[i].percentual);
    NumEdit1->setFocus(Qt::OtherFocusReason);
}

bool TF_Preview::imprimir(QPagedPaintDevice &dispositivo) const {
    // False when no report is attached, for example after Execute has returned.
    return relatorio_ && relatorio_->imprimir(dispositivo);
}

bool TF_Preview::salvarPdf(const QString &arquivo) const {
    QPdfWriter pdf(arquivo);
    // The document name becomes the PDF's title metadata.
    pdf.setTitle(nomeDocumento_);
    return imprimir(pdf);
}

void TF_Preview::B_ImprimeClick() {
    QPrinter impressora(QPrinter::HighResolution);
    impressora.setDocName(nomeDocumento_);
    QPrintDialog dialogo(&impressora, this);
    if (dialogo.exec() != QDialog::Accepted) return;
    // Cancelling the dialog is not an error; only a failed draw throws.
    if (!imprimir(impressora)) throw Erro(QStringLiteral("Não foi possível imprimir o relatório."));
}

QString TF_Preview::nomeArquivoSugerido() const {
    // Characters forbidden in file names become dashes: Caixa:Janeiro becomes Caixa-Janeiro.pdf,
    // and an empty name becomes relatorio.pdf.
    QString nome = nomeDocumento_.isEmpty() ? QStringLiteral("relatorio") : nomeDocumento_;
    static const QString proibidos = QStringLiteral("/\\:*?\"<>|");
    for (QChar &c : nome)
        if (proibidos.contains(c)) c = u'-';
    return nome + QStringLiteral(".pdf");
}

void TF_Preview::B_PdfClick() {
    // When set, escolhaArquivoPdf_ replaces the save dialog as the source of the file name; an
    // empty answer from either one cancels.
    QString arquivo = escolhaArquivoPdf_
                          ? escolhaArquivoPdf_()
                          : QFileDialog::getSaveFileName(this, QStringLiteral("Salvar em PDF"), nomeArquivoSugerido(),
                                                         QStringLiteral("Arquivos PDF (*.pdf)"));
    if (arquivo.isEmpty()) return;
    // The extension check ignores case: relatorio becomes relatorio.pdf, while DADOS.PDF is kept
    // as it is.
    if (!arquivo.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) arquivo += QStringLiteral(".pdf");
    if (!salvarPdf(arquivo)) throw Erro(QStringLiteral("Não foi possível gravar o arquivo %1.").arg(arquivo));
    // Success is only reported in the status line; a failure has already thrown above.
    L_Status->setText(QStringLiteral("Relatório gravado em %1").arg(arquivo));
}

} // namespace zelta
