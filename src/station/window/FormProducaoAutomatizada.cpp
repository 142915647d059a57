#include "station/window/FormProducaoAutomatizada.h"

#include "core/DateTime.h"
#include "core/ThreadPrincipal.h"
#include "core/TratadorExcecoes.h"
#include "db/DatabaseError.h"
#include "forms/MensagemPadrao.h"
#include "rotinas/NomeEstacao.h"
#include "rotinas/RotinasBanco.h"
#include "labels/fio/ArquivoEtiquetas.h"
#include "station/core/ConsultasJanela.h"
#include "station/core/TipoLinha.h"
#include "station/window/ModeloLogProducao.h"
#include "station/window/RelatorioResumoDia.h"
#include "station/window/ReimpressaoEtiqueta.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace zelta {
namespace {

const QString kIniciar = QStringLiteral("Iniciar");
const QString kParar = QStringLiteral("Parar");
const QString kParado = QStringLiteral("Parado");
constexpr int kIntervaloReinicio = 1'500'000; // 25 minutes

QLabel *rotulo(const QString &texto, QWidget *pai, bool negrito = false) {
    auto *l = new QLabel(texto, pai);
    if (negrito) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

QFrame *amostraCor(const QString &nome, const QColor &cor, QWidget *pai) {
    auto *p = new QFrame(pai);
    p->setObjectName(nome);
    p->setFixedSize(24, 16);
    p->setFrameShape(QFrame::Box);
    p->setAutoFillBackground(true);
    QPalette pal = p->palette();
    pal.setColor(QPalette::Window, cor);
    p->setPalette(pal);
    return p;
}

} // namespace

QColor TF_ProducaoAutomatizada::corVerde() { return QColor(0, 128, 0); }
QColor TF_ProducaoAutomatizada::corVermelha() { return QColor(204, 0, 0); }
QColor TF_ProducaoAutomatizada::corCinza() { return QColor(160, 160, 164); }

TF_ProducaoAutomatizada::TF_ProducaoAutomatizada(QWidget *parent, estacao::FabricaExecucao fabrica)
    : QDialog(parent), fabrica_(std::move(fabrica)), campos_(std::make_shared<estacao::CamposCompartilhados>()) {
    setObjectName(QStringLiteral("F_ProducaoAutomatizada"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Produção Automática"));
    // Without a window manager "maximised" is only a wish: the normal
    // geometry is already the whole screen.
    if (QScreen *tela = QGuiApplication::primaryScreen()) setGeometry(tela->availableGeometry());
    setWindowState(Qt::WindowMaximized);
    montarTela();
    // The devices' warnings (missing port, scale not found, ...) are modal
    // boxes over the station.
    QPointer<TF_ProducaoAutomatizada> janela(this);
    avisoAnterior_ = perifericos::DefinirManipuladorAviso([janela](const perifericos::Aviso &a) {
        QMessageBox::warning(janela, a.titulo, a.texto, QMessageBox::Ok);
    });
}

TF_ProducaoAutomatizada::~TF_ProducaoAutomatizada() {
    // Deleted without being closed: the run is still stopped, but not waited
    // for here (no event loop inside a destructor); the module joins its
    // thread before it is unloaded. It must not call back into the window.
    if (ThreadLeitura_) {
        ThreadLeitura_->aoFinalizar = nullptr;
        campos_->vReiniciaThread = false;
        if (emExecucao()) pararExecucao();
        ThreadLeitura_.reset();
    }
    perifericos::DefinirManipuladorAviso(std::move(avisoAnterior_));
}

void TF_ProducaoAutomatizada::montarTela() {
    auto *principal = new QVBoxLayout(this);

    // Line, day, workstation, start/stop and the two tool buttons.
    auto *topo = new QHBoxLayout;
    auto *campoLinha = new QVBoxLayout;
    campoLinha->addWidget(rotulo(QStringLiteral("Linha de Produção"), this));
    DBLookupComboBox1 = new QComboBox(this);
    DBLookupComboBox1->setObjectName(QStringLiteral("DBLookupComboBox1"));
    DBLookupComboBox1->setMinimumWidth(320);
    campoLinha->addWidget(DBLookupComboBox1);
    topo->addLayout(campoLinha);

    auto *campoData = new QVBoxLayout;
    campoData->addWidget(rotulo(QStringLiteral("Data de Produção"), this));
    cxDateEdit1 = new QDateEdit(this);
    cxDateEdit1->setObjectName(QStringLiteral("cxDateEdit1"));
    cxDateEdit1->setCalendarPopup(true);
    cxDateEdit1->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    campoData->addWidget(cxDateEdit1);
    topo->addLayout(campoData);

    auto *campoEstacao = new QVBoxLayout;
    campoEstacao->addWidget(rotulo(QStringLiteral("Estação de Trabalho"), this));
    edtestacao = new QLineEdit(this);
    edtestacao->setObjectName(QStringLiteral("edtestacao"));
    edtestacao->setEnabled(false);
    campoEstacao->addWidget(edtestacao);
    topo->addLayout(campoEstacao);

    pnInicio = new QFrame(this);
    pnInicio->setObjectName(QStringLiteral("pnInicio"));
    pnInicio->setAutoFillBackground(true);
    pnInicio->setMinimumSize(140, 52);
    auto *layoutInicio = new QVBoxLayout(pnInicio);
    layoutInicio->setContentsMargins(0, 0, 0, 0);
    btnInicio = new QToolButton(pnInicio);
    btnInicio->setObjectName(QStringLiteral("btnInicio"));
    btnInicio->setText(kIniciar);
    btnInicio->setAutoRaise(true);
    btnInicio->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    QFont fonteInicio = btnInicio->font();
    fonteInicio.setBold(true);
    fonteInicio.setPointSize(16);
    btnInicio->setFont(fonteInicio);
    layoutInicio->addWidget(btnInicio);
    topo->addWidget(pnInicio);

    btnatualizar = new QToolButton(this);
    btnatualizar->setObjectName(QStringLiteral("btnatualizar"));
    btnatualizar->setToolTip(QStringLiteral("Atualiza Informações"));
    btnatualizar->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    btnatualizar->setIconSize(QSize(32, 32));
    btnatualizar->setAutoRaise(true);
    topo->addWidget(btnatualizar);

    btnTabelaErros = new QToolButton(this);
    btnTabelaErros->setObjectName(QStringLiteral("btnTabelaErros"));
    btnTabelaErros->setToolTip(QStringLiteral("Tabela de Erros PLC/ERP"));
    btnTabelaErros->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    btnTabelaErros->setIconSize(QSize(32, 32));
    btnTabelaErros->setAutoRaise(true);
    topo->addWidget(btnTabelaErros);

    btnResumoDia = new QToolButton(this);
    btnResumoDia->setObjectName(QStringLiteral("btnResumoDia"));
    btnResumoDia->setToolTip(QStringLiteral("Resumo da produção do dia (linha selecionada)"));
    btnResumoDia->setIcon(style()->standardIcon(QStyle::SP_FileDialogInfoView));
    btnResumoDia->setIconSize(QSize(32, 32));
    btnResumoDia->setAutoRaise(true);
    topo->addWidget(btnResumoDia);

    cbReiniciaThread = new QCheckBox(QStringLiteral("Reiniciar Processo Automaticamente"), this);
    cbReiniciaThread->setObjectName(QStringLiteral("cbReiniciaThread"));
    cbReiniciaThread->setVisible(false);
    topo->addStretch();
    principal->addLayout(topo);

    edtprogresso = new QLineEdit(kParado, this);
    edtprogresso->setObjectName(QStringLiteral("edtprogresso"));
    edtprogresso->setReadOnly(true);
    QFont fonteProgresso(QStringLiteral("Tahoma"));
    fonteProgresso.setPixelSize(32);
    edtprogresso->setFont(fonteProgresso);
    principal->addWidget(edtprogresso);

    modelo_ = new estacao::ModeloLogProducao(this);
    cxGrid1 = new QTableView(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setModel(modelo_);
    cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrid1->setWordWrap(true);
    cxGrid1->verticalHeader()->setVisible(false);
    // Rows fit their wrapped text, fitted when they arrive: a header in
    // ResizeToContents lays out the text of every row of the day at each
    // change, which at a box a second made a station's main thread slower
    // with every box of its day.
    cxGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    connect(modelo_, &QAbstractItemModel::modelReset, cxGrid1, [this] { cxGrid1->resizeRowsToContents(); });
    connect(modelo_, &QAbstractItemModel::rowsInserted, cxGrid1, [this](const QModelIndex &, int primeira, int ultima) {
        for (int i = primeira; i <= ultima; ++i) cxGrid1->resizeRowToContents(i);
    });
    QHeaderView *cabecalho = cxGrid1->horizontalHeader();
    const int larguras[] = {140, 90, 70, 200, 90, 70, 95, 45, 60, 95};
    for (int c = 0; c < int(std::size(larguras)); ++c) {
        cabecalho->setSectionResizeMode(c, QHeaderView::Fixed);
        cabecalho->resizeSection(c, larguras[c]);
    }
    cabecalho->setSectionResizeMode(estacao::ModeloLogProducao::Mensagem, QHeaderView::Stretch);
    // The message column's width follows the window: its rows wrap anew.
    connect(cabecalho, &QHeaderView::sectionResized, cxGrid1, [this](int coluna, int, int) {
        if (coluna == estacao::ModeloLogProducao::Mensagem) cxGrid1->resizeRowsToContents();
    });
    principal->addWidget(cxGrid1, 1);
    // A torn or unreadable label: the row's kept label sent again.
    reimpressao_ = new estacao::ReimpressaoEtiqueta(
        this, {[this] { return parametrosProducao_.portaImpressora1; }, [this](const QString &t) { DefinirProgresso(t); },
               [this](const QString &t) {
                   QMessageBox::warning(this, QStringLiteral(".:: Advertência ::."), t, QMessageBox::Ok);
               }});
    cxGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(cxGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        ProtegerEvento([this, p] {
            const QModelIndex i = cxGrid1->indexAt(p);
            if (!i.isValid()) return;
            cxGrid1->selectRow(i.row());
            QMenu menu(this);
            QAction *acao = menu.addAction(QStringLiteral("Reimprimir etiqueta"));
            acao->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
            acao->setEnabled(reimpressao_->temEtiqueta(modelo_->linha(i.row())));
            if (menu.exec(cxGrid1->viewport()->mapToGlobal(p)) == acao) ReimprimirEtiquetaClick();
        });
    });

    pnLegenda = new QFrame(this);
    pnLegenda->setObjectName(QStringLiteral("pnLegenda"));
    auto *legenda = new QHBoxLayout(pnLegenda);
    legenda->addWidget(rotulo(QStringLiteral("Legendas:"), pnLegenda, true));
    legenda->addWidget(amostraCor(QStringLiteral("pnERROR_9999"),
                                  estacao::ModeloLogProducao::cor(estacao::CorLinha::ErroGeral), pnLegenda));
    legenda->addWidget(rotulo(QStringLiteral("Erros gerais"), pnLegenda));
    legenda->addSpacing(16);
    legenda->addWidget(amostraCor(QStringLiteral("pnERROR_0005"),
                                  estacao::ModeloLogProducao::cor(estacao::CorLinha::CaixaUtilizada), pnLegenda));
    legenda->addWidget(rotulo(QStringLiteral("Caixa já utilizada"), pnLegenda));
    legenda->addSpacing(32);
    legenda->addWidget(rotulo(QStringLiteral("F10"), pnLegenda, true));
    legenda->addWidget(rotulo(QStringLiteral("- Parar Automação Asuan"), pnLegenda));
    legenda->addSpacing(16);
    legenda->addWidget(rotulo(QStringLiteral("Ctrl+P"), pnLegenda, true));
    legenda->addWidget(rotulo(QStringLiteral("- Reimprimir etiqueta"), pnLegenda));
    legenda->addStretch();
    principal->addWidget(pnLegenda);

    TimerThread = new QTimer(this);
    TimerThread->setObjectName(QStringLiteral("TimerThread"));
    TimerThread->setInterval(kIntervaloReinicio);

    definirCorPainel(corVerde());

    connect(btnInicio, &QToolButton::clicked, this, [this] { ProtegerEvento([this] { btnInicioClick(); }); });
    connect(btnatualizar, &QToolButton::clicked, this, [this] { ProtegerEvento([this] { btnatualizarClick(); }); });
    connect(btnTabelaErros, &QToolButton::clicked, this,
            [this] { ProtegerEvento([this] { btnTabelaErrosClick(); }); });
    connect(btnResumoDia, &QToolButton::clicked, this, [this] { ProtegerEvento([this] { btnResumoDiaClick(); }); });
    connect(DBLookupComboBox1, &QComboBox::currentIndexChanged, this,
            [this] { ProtegerEvento([this] { Q_EmpresaAfterScroll(); }); });
    connect(cxDateEdit1, &QDateEdit::dateChanged, this, [this] { ProtegerEvento([this] { AtualizarBotaoInicio(); }); });
    connect(edtprogresso, &QLineEdit::textChanged, this, [this](const QString &t) { edtprogressoChange(t); });
    connect(TimerThread, &QTimer::timeout, this, [this] { ProtegerEvento([this] { TimerThreadTimer(); }); });
    auto *ctrlP = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this);
    ctrlP->setContext(Qt::WindowShortcut);
    connect(ctrlP, &QShortcut::activated, this, [this] { ProtegerEvento([this] { ReimprimirEtiquetaClick(); }); });
    // F10 wherever the focus is, as long as the start/stop panel is enabled.
    auto *f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    f10->setContext(Qt::WindowShortcut);
    connect(f10, &QShortcut::activated, this, [this] {
        if (pnInicio->isEnabled()) ProtegerEvento([this] { btnInicioClick(); });
    });
}

void TF_ProducaoAutomatizada::ReimprimirEtiquetaClick() {
    const QModelIndexList selecionadas = cxGrid1->selectionModel()->selectedRows();
    if (selecionadas.isEmpty()) return;
    reimpressao_->reimprimir(modelo_->linha(selecionadas.first().row()));
}

void TF_ProducaoAutomatizada::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    // Shown once; later show events come from minimising or from the
    // border icons changing, which do not reload anything.
    if (mostrada_ || e->spontaneous()) return;
    mostrada_ = true;
    ProtegerEvento([this] { FormShow(); });
}

void TF_ProducaoAutomatizada::FormShow() {
    mostrarBotaoFechar(true);
    abrirQ_Empresa();
    atualizarCaption();
    AtualizarBotaoInicio();
    cxDateEdit1->setDate(DataServidor().date());
    edtestacao->setText(NomeEstacao());
    abrirQ_Parametros();
    parametrosProducao_ = perifericos::CarregaParametrizacaoPeriferico(
        linhaAtual().valor(QStringLiteral("CODIGO_EMPRESA")).toInt32(), edtestacao->text(), 0);
    DefinirProgresso(QStringLiteral("Aguardando iniciar o processo..."));
    // Kept labels past the plant's retention go a batch at a time, on each
    // opening; the DBA may schedule the same routine.
    etiquetas::LimparArquivoEtiquetas(QStringLiteral("Data_Base"));
    TimerThread->stop();
    TimerThread->setInterval(kIntervaloReinicio);
    // The station name arrives after the first check; the panel reflects
    // the window as shown.
    AtualizarBotaoInicio();
}

void TF_ProducaoAutomatizada::abrirQ_Empresa() {
    db::Query q;
    q.setSql(QString::fromUtf8(estacao::sql::Q_Empresa));
    q.open();
    linhas_ = estacao::LerRegistros(q);
    const QSignalBlocker bloqueio(DBLookupComboBox1);
    DBLookupComboBox1->clear();
    // The line id rides along as item data: the host picks a line by it.
    for (const estacao::Registro &r : linhas_)
        DBLookupComboBox1->addItem(r.texto(QStringLiteral("DESCRICAO")),
                                   r.valor(QStringLiteral("ID_LINHA_PRODUCAO")).toDouble());
    DBLookupComboBox1->setCurrentIndex(linhas_.empty() ? -1 : 0);
    // Opening lands on the first row, which counts as a scroll.
    Q_EmpresaAfterScroll();
}

estacao::Registro TF_ProducaoAutomatizada::linhaAtual() const {
    const int i = DBLookupComboBox1->currentIndex();
    return i >= 0 && i < int(linhas_.size()) ? linhas_[size_t(i)] : estacao::Registro();
}

bool TF_ProducaoAutomatizada::selecionarLinha(double idLinhaProducao) {
    for (size_t i = 0; i < linhas_.size(); ++i)
        if (linhas_[i].valor(QStringLiteral("ID_LINHA_PRODUCAO")).toDouble() == idLinhaProducao) {
            DBLookupComboBox1->setCurrentIndex(int(i));
            return true;
        }
    return false;
}

void TF_ProducaoAutomatizada::atualizarCaption() {
    const bool asuan = estacao::LinhaComClp(linhaAtual());
    setWindowTitle(asuan ? QStringLiteral("Produção Automática - Asuan")
                         : QStringLiteral("Produção Automática - Conexão Balança/Leitor Serial"));
}

void TF_ProducaoAutomatizada::abrirQ_Parametros() {
    db::Query q;
    q.setSql(QString::fromUtf8(estacao::sql::Q_Parametros));
    q.paramByName(QStringLiteral("codigo_empresa")).setValue(linhaAtual().valor(QStringLiteral("CODIGO_EMPRESA")));
    q.open();
    const auto linhas = estacao::LerRegistros(q);
    parametros_ = linhas.empty() ? estacao::Registro() : linhas.front();
}

void TF_ProducaoAutomatizada::abrirQ_Processo() {
    db::Query q;
    q.setSql(QString::fromUtf8(estacao::sql::Q_Processo));
    q.paramByName(QStringLiteral("ID_LINHA_PRODUCAO"))
        .setValue(linhaAtual().valor(QStringLiteral("ID_LINHA_PRODUCAO")));
    q.open();
    processos_ = estacao::LerRegistros(q);
}

void TF_ProducaoAutomatizada::Q_EmpresaAfterScroll() {
    AtualizarBotaoInicio();
    abrirQ_Processo();
}

void TF_ProducaoAutomatizada::definirCorPainel(const QColor &cor) {
    QPalette pal = pnInicio->palette();
    pal.setColor(QPalette::Window, cor);
    pal.setColor(QPalette::Button, cor);
    pal.setColor(QPalette::ButtonText, Qt::white);
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(230, 230, 230));
    pnInicio->setPalette(pal);
}

void TF_ProducaoAutomatizada::AtualizarBotaoInicio() {
    const bool completo = !edtestacao->text().isEmpty() && !DBLookupComboBox1->currentText().isEmpty() &&
                          !cxDateEdit1->text().isEmpty();
    if (completo) {
        if (btnInicio->text() != kParar) {
            definirCorPainel(corVerde());
            pnInicio->setEnabled(true);
        } else {
            btnInicio->setText(kParar);
            definirCorPainel(corVermelha());
        }
    } else {
        definirCorPainel(corCinza());
        pnInicio->setEnabled(false);
    }
}

TF_ProducaoAutomatizada::Estado TF_ProducaoAutomatizada::estado() const {
    if (!pnInicio->isEnabled()) return Estado::Desabilitado;
    return emExecucao() ? Estado::Executando : Estado::Parado;
}

bool TF_ProducaoAutomatizada::emExecucao() const { return btnInicio->text() == kParar; }

void TF_ProducaoAutomatizada::mostrarBotaoFechar(bool podeFechar) {
    // The widget's own flags are not touched once it has a native window:
    // changing them hides the window and shows it again, which flickers and
    // ends a modal exec(). The native window takes the new border in place.
    // Closing while running is refused anyway (closeEvent, reject).
    if (QWindow *nativa = windowHandle()) {
        Qt::WindowFlags f = nativa->flags();
        f.setFlag(Qt::WindowSystemMenuHint, podeFechar);
        f.setFlag(Qt::WindowCloseButtonHint, podeFechar);
        if (f != nativa->flags()) nativa->setFlags(f);
    } else if (windowFlags().testFlag(Qt::WindowCloseButtonHint) != podeFechar) {
        setWindowFlag(Qt::WindowSystemMenuHint, podeFechar);
        setWindowFlag(Qt::WindowCloseButtonHint, podeFechar);
    }
}

void TF_ProducaoAutomatizada::btnInicioClick() {
    // A window closing waits for its run's end: nothing starts meanwhile.
    if (aguardandoFim_) return;
    if (btnInicio->text() == kIniciar) {
        inicioSemBanco_ = false;
        try {
            iniciarNovaExecucao();
        } catch (const std::exception &erro) {
            if (!db::conexaoPerdida(erro)) throw;
            // Said in the status line: the error dialog needs the database.
            inicioSemBanco_ = true;
            DefinirProgresso(kParado + QStringLiteral(": banco de dados fora do ar (") +
                             QString::fromUtf8(erro.what()).trimmed() + u')');
            return;
        }
        AlternarProcesso(true);
    } else {
        campos_->vReiniciaThread = false;
        AlternarProcesso(false);
    }
}

// A reader line whose set-up aborts (no scale, no serial port) raises
// Abortar here after its message: the start ends silently, nothing runs.
void TF_ProducaoAutomatizada::iniciarNovaExecucao() {
    estacao::ContextoExecucao contexto;
    contexto.linha = linhaAtual();
    // The line may have changed since the window opened: the run starts
    // with its own company's parameters (each box reads them again).
    abrirQ_Parametros();
    contexto.parametros = parametros_;
    contexto.processos = processos_;
    contexto.nomeEstacao = edtestacao->text();
    contexto.reiniciaThread = cbReiniciaThread->isChecked();
    // Each run gets fields of its own: a run a restart replaced, still
    // finishing, can never clear or flag the new run's.
    campos_ = std::make_shared<estacao::CamposCompartilhados>();
    contexto.campos = campos_;
    QPointer<TF_ProducaoAutomatizada> janela(this);
    contexto.advertencia = [janela](const QString &texto) {
        QMessageBox::warning(janela, QStringLiteral(".:: Advertência ::."), texto, QMessageBox::Ok);
    };
    contexto.portaImpressora = parametrosProducao_.portaImpressora1;
    // The label threads' messages: the standard dialog, modal, on the main
    // thread while the label run waits.
    contexto.mensagemPadrao = [](const QString &texto, int tamanhoFonte, bool somErro) {
        MostrarMensagemPadrao(texto, tamanhoFonte, somErro);
    };
    contexto.erro = [janela](const QString &texto) {
        QMessageBox::critical(janela, QStringLiteral("Erro"), texto, QMessageBox::Ok);
    };
    contexto.pararProcesso = [janela] {
        if (janela) janela->AlternarProcesso(false);
    };
    contexto.progresso = [janela](const QString &texto) {
        PostarNaThreadPrincipal([janela, texto] { if (janela) janela->DefinirProgresso(texto); });
    };
    contexto.atualizar = [janela] {
        PostarNaThreadPrincipal([janela] { if (janela) janela->AtualizarAposCaixa(); });
    };
    auto execucao = fabrica_(contexto);
    execucao->aoFinalizar = [janela](estacao::ExecucaoAutomacao *fim) {
        if (janela) ProtegerEvento([&] { janela->ExecutarDepoisThread(fim); });
    };
    ThreadLeitura_ = std::move(execucao);
}

void TF_ProducaoAutomatizada::AlternarProcesso(bool Iniciar) {
    if (Iniciar) {
        mostrarBotaoFechar(false);
        campos_->vErroThread = false;
        campos_->vReiniciaThread = cbReiniciaThread->isChecked();
        DefinirProgresso(QStringLiteral("Aguardando a pesagem..."));
        btnInicio->setText(kParar);
        definirCorPainel(corVermelha());
        TimerThread->start();
        if (ThreadLeitura_) {
            ThreadLeitura_->LimparVariaveisCiclo();
            if (!ThreadLeitura_->Iniciada()) ThreadLeitura_->Iniciar();
        }
        DBLookupComboBox1->setEnabled(false);
        cxDateEdit1->setEnabled(false);
    } else {
        mostrarBotaoFechar(true);
        DefinirProgresso(kParado);
        btnInicio->setText(kIniciar);
        definirCorPainel(corVerde());
        TimerThread->stop();
        pararExecucao();
        DBLookupComboBox1->setEnabled(true);
        cxDateEdit1->setEnabled(true);
    }
}

void TF_ProducaoAutomatizada::pararExecucao() {
    if (!ThreadLeitura_) return;
    if (estacao::LinhaComClp(linhaAtual()))
        ThreadLeitura_->EscreverConfirmacao(QStringLiteral("0"));
    if (!ThreadLeitura_->Terminada()) {
        ThreadLeitura_->DesconectarThread();
        ThreadLeitura_->Terminar();
    }
}

void TF_ProducaoAutomatizada::ExecutarDepoisThread(estacao::ExecucaoAutomacao *Sender) {
    // A run replaced by a newer one (restart, stop and start again) ends
    // without a say over the window: the window has moved on.
    if (!Sender || Sender != ThreadLeitura_.get()) return;
    const auto terminada = ThreadLeitura_;
    DefinirProgresso(kParado);
    if (campos_->vErroThread) {
        AlternarProcesso(false);
        // Why it ended, without the database (the error dialog needs it).
        const QString motivo = campos_->motivoFim.ler();
        if (!motivo.isEmpty()) DefinirProgresso(kParado + QStringLiteral(": ") + motivo);
    }
    if (campos_->vReiniciaThread && Sender->Terminada()) {
        ThreadLeitura_.reset(); // a set-up that aborts leaves no ended run behind
        try {
            iniciarNovaExecucao();
        } catch (...) {
            // No new run: the window shows that nothing runs.
            if (emExecucao()) AlternarProcesso(false);
            throw;
        }
        AlternarProcesso(true);
    } else if (ThreadLeitura_ == terminada) {
        ThreadLeitura_.reset();
        // A run that ended on its own without an error (its input stopped,
        // its devices let go) leaves no window that says "Parar" over
        // nothing: the window shows the stopped state.
        if (emExecucao()) AlternarProcesso(false);
    }
}

void TF_ProducaoAutomatizada::TimerThreadTimer() {
    if (aguardandoFim_) return;
    // Stop, then start a fresh run (only the start when the last tick's
    // start met the database away).
    if (emExecucao()) btnInicioClick();
    btnInicioClick();
    // A start that met the database away is tried again at the next tick.
    if (inicioSemBanco_ && !emExecucao()) TimerThread->start();
}

void TF_ProducaoAutomatizada::DefinirProgresso(const QString &texto) { edtprogresso->setText(texto); }

void TF_ProducaoAutomatizada::edtprogressoChange(const QString &texto) {
    QPalette pal = edtprogresso->palette();
    pal.setColor(QPalette::Text, (texto == kParado || texto.startsWith(kParado + QStringLiteral(": "))) ? QColor(Qt::red) : QColor(Qt::black));
    edtprogresso->setPalette(pal);
}

void TF_ProducaoAutomatizada::btnatualizarClick() {
    db::Query q;
    q.setSql(QString::fromUtf8(estacao::sql::MainTable));
    const QDate dia = cxDateEdit1->date();
    const double linha = linhaAtual().valor(QStringLiteral("ID_LINHA_PRODUCAO")).toDouble();
    q.paramByName(QStringLiteral("data_criacao")).setDateTime(DateTime::fromDate(dia));
    q.paramByName(QStringLiteral("id_linha_producao")).setFloat(linha);
    q.open();
    modelo_->definirLinhas(estacao::LerRegistros(q));
    diaLido_ = dia;
    linhaLida_ = linha;
}

void TF_ProducaoAutomatizada::AtualizarAposCaixa() {
    const QDate dia = cxDateEdit1->date();
    const double linha = linhaAtual().valor(QStringLiteral("ID_LINHA_PRODUCAO")).toDouble();
    const Variant maisRecente = modelo_->maisRecente();
    if (dia != diaLido_ || linha != linhaLida_ || maisRecente.isNull()) return btnatualizarClick();
    // A row is stamped when written and seen when its transaction commits:
    // the minute before the newest row shown covers rows committed late.
    constexpr double kMargemDias = 60.0 / 86400.0;
    db::Query q;
    q.setSql(QString::fromUtf8(estacao::sql::MainTableDesde));
    q.paramByName(QStringLiteral("data_criacao")).setDateTime(DateTime::fromDate(dia));
    q.paramByName(QStringLiteral("id_linha_producao")).setFloat(linha);
    q.paramByName(QStringLiteral("desde")).setDateTime(DateTime{maisRecente.toDateTime().dias - kMargemDias});
    q.open();
    modelo_->acrescentarLinhas(estacao::LerRegistros(q));
}

void TF_ProducaoAutomatizada::btnTabelaErrosClick() { tabelaErros_.mostrar(); }

void TF_ProducaoAutomatizada::btnResumoDiaClick() {
    // The day and line the log shows ("TODAS" is line 0: every line).
    const estacao::Registro linha = linhaAtual();
    const double idLinha = linha.vazio() ? 0 : linha.valor(QStringLiteral("ID_LINHA_PRODUCAO")).toDouble();
    estacao::MostrarResumoDia(this, cxDateEdit1->date(), idLinha, DBLookupComboBox1->currentText(),
                              tabelaErros_.logotipo());
}

void TF_ProducaoAutomatizada::closeEvent(QCloseEvent *e) {
    // The close box while running, or a close arriving while an earlier one
    // waits for the run: refused. The host's close (and the module's, when
    // it is unloaded) is not the window system's: it stops the run.
    if ((emExecucao() && e->spontaneous()) || aguardandoFim_) {
        e->ignore();
        return;
    }
    FormClose();
    QDialog::closeEvent(e);
}

void TF_ProducaoAutomatizada::reject() {
    if (emExecucao()) return;
    QDialog::reject();
}

void TF_ProducaoAutomatizada::done(int r) {
    if (emExecucao() || aguardandoFim_) return;
    FormClose();
    QDialog::done(r);
}

// The one stop path of every close: "0" to the PLC, the devices released,
// the run told to stop, then its end awaited (events keep flowing, so what
// it still posts here is served).
void TF_ProducaoAutomatizada::FormClose() {
    if (aguardandoFim_) return;
    TimerThread->stop();
    if (!ThreadLeitura_) return;
    campos_->vReiniciaThread = false;
    if (emExecucao()) AlternarProcesso(false);
    const auto execucao = std::move(ThreadLeitura_);
    ThreadLeitura_.reset();
    // Its end has no say over a window that is closing.
    execucao->aoFinalizar = nullptr;
    const QPointer<TF_ProducaoAutomatizada> eu(this);
    aguardandoFim_ = true;
    execucao->PararEAguardar(kLimiteFimExecucao);
    if (eu) aguardandoFim_ = false;
}

} // namespace zelta
