/*
 * Builds the inconsistencies window on top of TF_Single_Form5: a print button, a read-only grid
 * over a model that points at the member vector linhas_, and a footer label kept under the first
 * column. The constructor opens Q_Inconsistencia before FormCreate, because FormCreate ends in
 * carregarGrade, which reads the query's rows into linhas_ and resets the model. Printing and PDF
 * export rebuild a RelatorioBandas from linhas_ on every call, so they always show the rows of the
 * last load.
 */
#include "forms/ProcessarContabilizacaoInconsistencia.h"

#include "core/Erro.h"
#include "core/TratadorExcecoes.h"
#include "rotinas/RotinasBanco.h"

#include <QAbstractTableModel>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelta {

// Read-only six-column model over a vector it does not own; it keeps only a pointer, so the vector
// must outlive it or be detached with definir(nullptr).
class ModeloInconsistencias : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // The reset around the pointer change makes attached views drop cached rows and ask rowCount
    // again; nullptr gives an empty table.
    void definir(const std::vector<InconsistenciaContabil> *linhas) {
        beginResetModel();
        linhas_ = linhas;
        endResetModel();
    }
    int rowCount(const QModelIndex &pai = {}) const override {
        // A flat table: any valid parent has no children, and a null pointer counts as zero rows.
        return pai.isValid() || !linhas_ ? 0 : int(linhas_->size());
    }
    int columnCount(const QModelIndex &pai = {}) const override { return pai.isValid() ? 0 : 6; }
    QVariant data(const QModelIndex &i, int papel) const override {
        // Rows past the end of the vector give an empty value instead of reading out of range.
        if (!i.isValid() || !linhas_ || i.row() >= int(linhas_->size())) return {};
        const InconsistenciaContabil &l = (*linhas_)[size_t(i.row())];
        if (papel == Qt::TextAlignmentRole) {
            // Columns 0 (company code) and 2 (key) are right-aligned as numbers; the rest are
            // left-aligned, all centred vertically.
            const bool numero = i.column() == 0 || i.column() == 2;
            return int((numero ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        }
        if (papel != Qt::DisplayRole) return {};
        switch (i.column()) {
        case 0: return l.codigoEmpresa.toString();
        case 1: return l.data.toString();
        case 2: return l.chave.toString();
        case 3: return l.especie;
        case 4: return l.documento;
        case 5: return l.descricao;
        }
        return {};
    }
    QVariant headerData(int secao, Qt::Orientation o, int papel) const override {
        if (o != Qt::Horizontal) return {};
        if (papel == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
        if (papel != Qt::DisplayRole) return {};
        // The six titles match columns 0 to 5 of data(); any other section gets an empty string.
        static const char *const titulos[] = {"Empresa", "Data", "Chave", "Espécie", "Documento", "Descrição"};
        return secao >= 0 && secao < 6 ? QString::fromUtf8(titulos[secao]) : QString();
    }

private:
    const std::vector<InconsistenciaContabil> *linhas_ = nullptr;
};

TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(QWidget *parent)
    : TF_Single_Form5(parent) {
    setWindowTitle(QStringLiteral("Inconsistências Contábeis"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(885, 560);

    adicionarDivisor();
    B_Imprime = adicionarBotao(QStringLiteral("&Imprime"), QStringLiteral("Imprimir o relatório"),
                               style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    B_Imprime->setObjectName(QStringLiteral("B_Imprime"));
    // Copies the bold font and navy style sheet that the base constructor gave B_Sair, so both
    // buttons look the same.
    B_Imprime->setFont(B_Sair->font());
    B_Imprime->setStyleSheet(B_Sair->styleSheet());
    connect(B_Imprime, &QToolButton::clicked, this, [this] { ProtegerEvento([this] { B_ImprimeClick(); }); });

    auto *layout = new QVBoxLayout(areaCliente());
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);

    // Parented to the form, so Qt deletes it with the window.
    modelo_ = new ModeloInconsistencias(this);
    cxGrid1 = new QTableView(areaCliente());
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setModel(modelo_);
    cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid1->setSelectionBehavior(QAbstractItemView::SelectItems);
    cxGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrid1->setAlternatingRowColors(true);
    cxGrid1->verticalHeader()->hide();
    // Row height is the font height plus 6 pixels of padding.
    cxGrid1->verticalHeader()->setDefaultSectionSize(cxGrid1->fontMetrics().height() + 6);
    QHeaderView *cabecalho = cxGrid1->horizontalHeader();
    cabecalho->setDefaultAlignment(Qt::AlignCenter);
    cabecalho->setStretchLastSection(true);
    // Widths for columns 0 to 4 only; column 5 (Descrição) takes the remaining width through
    // setStretchLastSection.
    const int larguras[] = {76, 74, 69, 126, 146};
    for (int c = 0; c < 5; ++c) cxGrid1->setColumnWidth(c, larguras[c]);
    layout->addWidget(cxGrid1, 1);

    // The footer row of the grid, with the count under "Empresa".
    auto *rodape = new QFrame(areaCliente());
    rodape->setObjectName(QStringLiteral("rodapeGrade"));
    rodape->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    rodape->setFixedHeight(cxGrid1->fontMetrics().height() + 8);
    lblTotal = new QLabel(rodape);
    lblTotal->setObjectName(QStringLiteral("lblTotal"));
    lblTotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(rodape);
    // The footer label is placed by hand, so it is moved again whenever column 0 is resized, the
    // header's geometry changes or the grid scrolls sideways.
    connect(cabecalho, &QHeaderView::sectionResized, this, [this] { posicionarRodape(); });
    connect(cabecalho, &QHeaderView::geometriesChanged, this, [this] { posicionarRodape(); });
    connect(cxGrid1->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { posicionarRodape(); });

    // The query must be open before FormCreate, since carregarGrade reads it; an error from open
    // leaves the constructor by exception.
    Q_Inconsistencia.setDatabaseName(QStringLiteral("Data_Base"));
    Q_Inconsistencia.setSql(sqlInconsistencias());
    Q_Inconsistencia.open();
    FormCreate();
}

TF_ProcessarContabilizacaoInconsistencia::~TF_ProcessarContabilizacaoInconsistencia() {
    // Members such as linhas_ are destroyed before the QWidget base deletes its children, so
    // without this the model would point at a freed vector while the grid is torn down.
    modelo_->definir(nullptr); // the rows go before the grid does
}

void TF_ProcessarContabilizacaoInconsistencia::FormCreate() {
    sEmpresaContabil = NomeEmpresa(EmpresaAtual().toDouble());
    // Two reads of the server's clock, as the period has always been built.
    sPeriodoContabil = DataServidor().toDateString() + QStringLiteral(" a ") + DataServidor().toDateString();
    carregarGrade();
}

int TF_ProcessarContabilizacaoInconsistencia::quantidadeInconsistencias() const {
    // Counts the query's records, not linhas_, so it can be called without going through the grid.
    return Q_Inconsistencia.recordCount();
}

void TF_ProcessarContabilizacaoInconsistencia::reabrirConsulta() {
    // Closing and opening again runs the SQL anew, picking up rows recorded since the last read.
    Q_Inconsistencia.close();
    Q_Inconsistencia.open();
    carregarGrade();
}

void TF_ProcessarContabilizacaoInconsistencia::carregarGrade() {
    // The address of linhas_ does not change, so the model could keep its old pointer; definir is
    // still needed so the reset tells the grid that the size and contents changed.
    linhas_ = lerInconsistencias(Q_Inconsistencia);
    modelo_->definir(&linhas_);
    lblTotal->setText(textoTotal(quantidadeInconsistencias()));
    posicionarRodape();
}

void TF_ProcessarContabilizacaoInconsistencia::posicionarRodape() {
    const QHeaderView *h = cxGrid1->horizontalHeader();
    // sectionViewportPosition becomes negative as the grid scrolls right, so the label follows
    // column 0; with a frame of 1 and no scroll, a 76-pixel column puts the label at x = 1 with
    // width 73.
    const int x = cxGrid1->frameWidth() + h->sectionViewportPosition(0);
    // Takes the full height of the footer frame, so the text is centred vertically in it.
    lblTotal->setGeometry(x, 0, h->sectionSize(0) - 3, lblTotal->parentWidget()->height());
}

void TF_ProcessarContabilizacaoInconsistencia::showEvent(QShowEvent *e) {
    TF_Single_Form5::showEvent(e);
    // Column geometry is only final once the window is shown, so the label is placed again here.
    posicionarRodape();
}

relatorio::RelatorioBandas TF_ProcessarContabilizacaoInconsistencia::relatorio() const {
    // Built from the loaded rows with the company name and period computed in FormCreate.
    return relatorioInconsistencias(linhas_, sEmpresaContabil, sPeriodoContabil);
}

bool TF_ProcessarContabilizacaoInconsistencia::imprimir(QPagedPaintDevice &dispositivo) const {
    return relatorio().imprimir(dispositivo);
}

bool TF_ProcessarContabilizacaoInconsistencia::exportarPdf(const QString &arquivo) const {
    QPdfWriter pdf(arquivo);
    pdf.setTitle(QStringLiteral("Relação Inconsistências Contabilização"));
    pdf.setCreator(legendaProduto());
    // The writer is passed to the same painting path as a printer, so the PDF matches the printout
    // page for page.
    return imprimir(pdf);
}

void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick() {
    // The system's printer; the print dialog also offers printing to a PDF file.
    QPrinter impressora(QPrinter::HighResolution);
    impressora.setDocName(QStringLiteral("Relação Inconsistências Contabilização"));
    QPrintDialog dialogo(&impressora, this);
    // A cancelled dialog returns silently without printing.
    if (dialogo.exec() != QDialog::Accepted) return;
    // A printer that cannot be painted is reported by throwing Erro, not by a return value.
    if (!imprimir(impressora)) throw Erro(QStringLiteral("Não foi possível imprimir o relatório."));
}

} // namespace zelta
