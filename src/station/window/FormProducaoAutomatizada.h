#pragma once
// The station window: the line, the production day, the workstation, the
// start/stop panel, the status text and the day's log with coloured error
// rows. It drives one run of the automation at a time through the run's
// small interface, and frees itself when closed. Every way of closing it
// (Esc, the close box, the host, unloading) goes through FormClose, which
// stops the run and waits for its end; while running, Esc and the close
// box are refused.
#include <QDate>
#include "db/Query.h"
#include "peripherals/Aviso.h"
#include "peripherals/Parametrizacao.h"
#include "station/core/ExecucaoAutomacao.h"
#include "station/core/Registro.h"
#include "station/window/RelatorioTabelaErros.h"

#include <QDialog>
#include <chrono>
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
class ReimpressaoEtiqueta;
}

class TF_ProducaoAutomatizada : public QDialog {
    Q_OBJECT
public:
    // `fabrica` makes one run of the automation per start.
    TF_ProducaoAutomatizada(QWidget *parent, estacao::FabricaExecucao fabrica);
    ~TF_ProducaoAutomatizada() override;

    enum class Estado { Desabilitado, Parado, Executando };
    Estado estado() const;
    // The start/stop button says "Parar" (also while the panel is disabled).
    bool emExecucao() const;

    // How long a close waits for its run to end before it lets it go (the
    // module still joins its thread before it is unloaded).
    static constexpr std::chrono::milliseconds kLimiteFimExecucao{5000};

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
    // The refresh a run asks for after each box: the rows added since the
    // grid's newest, merged (the whole day again when the grid shows
    // another day or line than its last full read).
    void AtualizarAposCaixa();
    void btnTabelaErrosClick();
    // The day summary of the selected day and line, in the preview.
    void btnResumoDiaClick();
    // "Reimprimir etiqueta" on the selected log row (context menu, Ctrl+P).
    void ReimprimirEtiquetaClick();
    estacao::ReimpressaoEtiqueta &reimpressao() { return *reimpressao_; }
    void AtualizarBotaoInicio();
    void AlternarProcesso(bool Iniciar);
    void ExecutarDepoisThread(estacao::ExecucaoAutomacao *Sender);
    void TimerThreadTimer();
    // A status text from the run.
    void DefinirProgresso(const QString &texto);
    // Esc ends here; refused while running.
    void reject() override;
    // Any end of the dialog (also of a modal exec()): refused while running,
    // otherwise through FormClose.
    void done(int r) override;

    // Components the tests and the host look at.
    QComboBox *DBLookupComboBox1;
    QDateEdit *cxDateEdit1;
    QLineEdit *edtestacao;
    QLineEdit *edtprogresso;
    QFrame *pnInicio;
    QToolButton *btnInicio;
    QToolButton *btnatualizar;
    QToolButton *btnTabelaErros;
    QToolButton *btnResumoDia;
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
    void mostrarBotaoFechar(bool podeFechar);
    // "0" to the PLC on its lines, the devices released, the run told to stop.
    void pararExecucao();

    estacao::FabricaExecucao fabrica_;
    std::shared_ptr<estacao::CamposCompartilhados> campos_;
    std::shared_ptr<estacao::ExecucaoAutomacao> ThreadLeitura_;
    std::vector<estacao::Registro> linhas_;
    estacao::Registro parametros_;
    perifericos::TParametrizacaoPeriferico parametrosProducao_;
    std::vector<estacao::Registro> processos_;
    estacao::ModeloLogProducao *modelo_;
    estacao::ReimpressaoEtiqueta *reimpressao_;
    // What the grid's last full read was of (day, line).
    QDate diaLido_;
    double linhaLida_ = -1;
    estacao::TabelaErrosEstacao tabelaErros_{this};
    bool mostrada_ = false;
    bool aguardandoFim_ = false; // FormClose waits for the run's end
    bool inicioSemBanco_ = false; // the last start failed on a lost database
    perifericos::ManipuladorAviso avisoAnterior_;
};

} // namespace zelta
