#pragma once
// The station window: the line, the production day, the workstation, the
// start/stop panel, the status text and the day's log with coloured error
// rows. It drives one run of the automation at a time through the run's
// small interface, and frees itself when closed.
#include "db/Query.h"
#include "peripherals/Aviso.h"
#include "peripherals/Parametrizacao.h"
#include "station/core/ExecucaoAutomacao.h"
#include "station/core/Registro.h"
#include "station/window/RelatorioTabelaErros.h"

#include <QDialog>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QTableView;
class QTimer;
class QToolButton;

namespace zelta {

namespace estacao {
class ModeloLogProducao;
}

class TF_ProducaoAutomatizada : public QDialog {
    Q_OBJECT
public:
    // `fabrica` makes one run of the automation per start.
    TF_ProducaoAutomatizada(QWidget *parent, estacao::FabricaExecucao fabrica);
    ~TF_ProducaoAutomatizada() override;

    enum class Estado { Desabilitado, Parado, Executando };
    Estado estado() const;

    // The run in progress, or none.
    std::shared_ptr<estacao::ExecucaoAutomacao> ThreadLeitura() const { return ThreadLeitura_; }
    const std::shared_ptr<estacao::CamposCompartilhados> &campos() const { return campos_; }

    // The current row of Q_Empresa, and the window's other statements.
    estacao::Registro linhaAtual() const;
    const estacao::Registro &parametros() const { return parametros_; }
    const perifericos::TParametrizacaoPeriferico &parametrosProducao() const { return parametrosProducao_; }
    const std::vector<estacao::Registro> &processos() const { return processos_; }
    const estacao::ModeloLogProducao &log() const { return *modelo_; }

    // Selects a line by its id; false when the list has no such line.
    bool selecionarLinha(double idLinhaProducao);

    // Handlers, public so that the host and tests drive them as the user would.
    void btnInicioClick();
    void btnatualizarClick();
    void btnTabelaErrosClick();
    void AtualizarBotaoInicio();
    void AlternarProcesso(bool Iniciar);
    void ExecutarDepoisThread(estacao::ExecucaoAutomacao *Sender);
    void TimerThreadTimer();
    // A status text from the run.
    void DefinirProgresso(const QString &texto);

    // Components the tests and the host look at.
    QComboBox *DBLookupComboBox1;
    QDateEdit *cxDateEdit1;
    QLineEdit *edtestacao;
    QLineEdit *edtprogresso;
    QFrame *pnInicio;
    QToolButton *btnInicio;
    QToolButton *btnatualizar;
    QToolButton *btnTabelaErros;
    QTableView *cxGrid1;
    QFrame *pnLegenda;
    QCheckBox *cbReiniciaThread;
    QTimer *TimerThread;

    static QColor corVerde();
    static QColor corVermelha();
    static QColor corCinza();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void montarTela();
    void FormShow();
    void FormClose();
    void Q_EmpresaAfterScroll();
    void edtprogressoChange(const QString &texto);
    void abrirQ_Empresa();
    void abrirQ_Parametros();
    void abrirQ_Processo();
    void definirCorPainel(const QColor &cor);
    void atualizarCaption();
    void iniciarNovaExecucao();
    void definirBordas(bool podeFechar);

    estacao::FabricaExecucao fabrica_;
    std::shared_ptr<estacao::CamposCompartilhados> campos_;
    std::shared_ptr<estacao::ExecucaoAutomacao> ThreadLeitura_;
    std::vector<estacao::Registro> linhas_;
    estacao::Registro parametros_;
    perifericos::TParametrizacaoPeriferico parametrosProducao_;
    std::vector<estacao::Registro> processos_;
    estacao::ModeloLogProducao *modelo_;
    estacao::TabelaErrosEstacao tabelaErros_{this};
    bool mostrada_ = false;
    perifericos::ManipuladorAviso avisoAnterior_;
};

} // namespace zelta
