#pragma once
// The accounting inconsistencies that the server recorded when an operation
// failed in the on-line accounting: a grid and a printed listing. The error
// dialog creates it for one error, shows it modally when it has rows and
// releases it.
#include "db/Query.h"
#include "forms/Inconsistencias.h"
#include "forms/SingleForm5.h"

class QLabel;
class QPagedPaintDevice;
class QTableView;

namespace zelta {

class ModeloInconsistencias;

class TF_ProcessarContabilizacaoInconsistencia : public TF_Single_Form5 {
    Q_OBJECT
public:
    // Opens Q_Inconsistencia; its database errors propagate
    // (zelta::db::DatabaseError) and no window is left behind.
    explicit TF_ProcessarContabilizacaoInconsistencia(QWidget *parent = nullptr);
    ~TF_ProcessarContabilizacaoInconsistencia() override;

    // Rows of Q_Inconsistencia.
    int quantidadeInconsistencias() const;
    // Closes and reopens Q_Inconsistencia and refills the grid.
    void reabrirConsulta();

    // The report as it prints now, and its output to any paged device
    // (a QPrinter, a QPdfWriter). False when the device cannot be painted.
    relatorio::RelatorioBandas relatorio() const;
    bool imprimir(QPagedPaintDevice &dispositivo) const;
    bool exportarPdf(const QString &arquivo) const;

    db::Query Q_Inconsistencia;
    QToolButton *B_Imprime;
    QTableView *cxGrid1;
    QLabel *lblTotal; // footer under "Empresa"

protected:
    virtual void FormCreate();
    virtual void B_ImprimeClick();
    void showEvent(QShowEvent *e) override;

private:
    void carregarGrade();
    void posicionarRodape();

    QString sEmpresaContabil;
    QString sPeriodoContabil;
    std::vector<InconsistenciaContabil> linhas_;
    ModeloInconsistencias *modelo_;
};

} // namespace zelta
