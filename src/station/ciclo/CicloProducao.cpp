#include "station/ciclo/CicloProducao.h"

#include "station/ciclo/DadosLinha.h"
#include "station/ciclo/DecomposicaoPlc.h"
#include "station/ciclo/RegistroLog.h"
#include "station/ciclo/VerificacaoPreEtiqueta.h"
#include "station/ciclo/Consulta.h"
#include "station/core/ConsultasRegistro.h"
#include "db/DatabaseError.h"

namespace zelta::estacao {
namespace {

// The recording as the cycle sees it: the same step, noting that it began.
class RegistroAcompanhado : public EtapaCiclo {
public:
    RegistroAcompanhado(std::shared_ptr<EtapaCiclo> registro, bool &iniciado)
        : registro_(std::move(registro)), iniciado_(iniciado) {}
    void Executar(EstadoCaixa &estado, ContextoCiclo &contexto) override {
        iniciado_ = true;
        registro_->Executar(estado, contexto);
    }

private:
    std::shared_ptr<EtapaCiclo> registro_;
    bool &iniciado_;
};

} // namespace

CicloProducao::CicloProducao(ContextoCiclo contexto, EntradaCaixa &entrada, EtapasCiclo etapas,
                             std::function<void(std::function<void()>)> postar, int imprimeEtiquetaErro)
    : contexto_(contexto), entrada_(entrada), etapas_(std::move(etapas)), postar_(std::move(postar)),
      vImprimiEtiquetaErro_(imprimeEtiquetaErro) {
    if (etapas_.registro) etapas_.registro = std::make_shared<RegistroAcompanhado>(etapas_.registro, registroIniciado_);
}

void CicloProducao::LimparVariaveisCiclo() {
    if (contexto_.execucao.campos) {
        // A reading that reached the window before the box is discarded.
        contexto_.execucao.campos->vRetornoComPortLeitor.definir({});
        contexto_.execucao.campos->vRetornoComPortBalanca.definir({});
    }
    estado_.Limpar();
}

void CicloProducao::Aguardando() {
    EntradaCaixa *e = &entrada_;
    postar_([e] { e->Aguardando(); });
}

void CicloProducao::Sincronizar() {
    EntradaCaixa *e = &entrada_;
    postar_([e] { e->Sincronizar(); });
}

void CicloProducao::ExecutaBotaoAtualizar() {
    if (contexto_.execucao.atualizar) contexto_.execucao.atualizar();
}

bool CicloProducao::esperavel(const std::exception &x) const {
    return esperaBanco_ && db::conexaoPerdida(x);
}

bool CicloProducao::entradaGravada(const QString &preEtiqueta) {
    bool ok = false;
    const qlonglong id = preEtiqueta.trimmed().toLongLong(&ok);
    if (!ok || id == 0) return false;
    db::Query q = Consulta(contexto_.execucao.nomeBanco, sql::Q_PreEtiquetaComEntrada);
    q.paramByName(QStringLiteral("id_pre_etiqueta")).setInteger(id);
    q.open();
    return !q.eof() && q.fieldByName(QStringLiteral("ENTRADAS")).value().toDouble() > 0;
}

bool CicloProducao::Executar() {
    LimparVariaveisCiclo();
    EstadoCaixa &e = estado_;

    // A reader line's input looks its reading up in the database: a loss
    // there keeps the reading (only the box's state is cleared) and reads
    // it again once the database is back.
    for (;;) {
        try {
            e.FRetorno = entrada_.LerDadosEsteira(e);
            break;
        } catch (const std::exception &x) {
            if (!esperavel(x)) throw;
            estado_.Limpar();
            if (!esperaBanco_()) return false;
        }
    }
    if (e.linhaConsultada) contexto_.ultimaLinhaProducao = e.linhaProducao; // a reader line's reading looks it up
    // A reader line knows the box's line before the checks below.
    if (e.vImprimiEtiquetaErroLinha >= 0) vImprimiEtiquetaErro_ = e.vImprimiEtiquetaErroLinha;
    if (e.FRetorno.isEmpty()) {
        if (!e.temErro()) return false;
        // The row is written once: a loss while writing it wrote nothing.
        for (;;) {
            try {
                FinalizarComErro();
                return true;
            } catch (const std::exception &x) {
                if (!esperavel(x)) throw;
                if (!esperaBanco_()) return false;
            }
        }
    }
    Sincronizar();

    // The box as its input left it: a box whose database went away is run
    // again from here, whole, once the database is back. Nothing of the
    // lost attempt stays: its transaction (dropped with the state) was
    // rolled back by the server, and no "ready" went to the line.
    const EstadoCaixa lida = estado_;
    bool verificarEntrada = false;
    QString preEtiqueta;
    for (;;) {
        try {
            // Lost during or after the recording's commit: the entry may be
            // there (the checks before the recording found none). Then the
            // box is recorded, with its success row, and goes on from after
            // the recording; running it again would only find it produced.
            if (verificarEntrada && entradaGravada(preEtiqueta)) {
                Aguardando();
                ExecutaBotaoAtualizar();
                return true;
            }
            verificarEntrada = false;
            registroIniciado_ = false;
            ProcessarCaixa();
            return true;
        } catch (const std::exception &x) {
            if (!esperavel(x)) throw;
            if (!verificarEntrada) {
                verificarEntrada = registroIniciado_;
                preEtiqueta = estado_.FNumeroCaixa;
            }
            estado_ = lida;
            if (!esperaBanco_()) return false;
        }
    }
}

void CicloProducao::ProcessarCaixa() {
    EstadoCaixa &e = estado_;
    LerCodigoProduto(e);
    if (!e.temErro()) {
        const int imprime = VerificarPreEtiqueta(e, contexto_.execucao.nomeBanco);
        if (imprime >= 0) vImprimiEtiquetaErro_ = imprime;
    }
    if (e.linhaConsultada) contexto_.ultimaLinhaProducao = e.linhaProducao;
    LerPesoEPecas(e, contexto_.linhaComClp);
    if (!e.temErro()) {
        DefinirProcessoOrigem(e);
        DefinirAlmoxarifado(e, contexto_.execucao.processos);
        e.producao = e.reprocessa = e.reimpressao = false;
    }
    for (const auto &etapa : etapas_.verificacoes) {
        if (e.temErro()) break;
        etapa->Executar(e, contexto_);
    }
    // A box's data are its own; only the error label falls back on the
    // language of the last item the run resolved.
    if (e.idioma_padrao != 0) ultimoIdioma_ = e.idioma_padrao;

    if (!e.temErro()) {
        if (etapas_.registro) etapas_.registro->Executar(e, contexto_);
        // A box that lost its pre-label to another record ends like any
        // refused box: one "ready" for it, from the error ending.
        const bool registrada = !e.temErro() || e.vIdLoteEntrada > 0;
        if (registrada) {
            Aguardando();
            ExecutaBotaoAtualizar();
            // A failed label leaves its own error set: the error ending follows.
            if (!e.temErro()) return;
        }
    }
    FinalizarComErro();
}

void CicloProducao::FinalizarComErro() {
    const double idLog = GravarLinhaErro(estado_, contexto_.execucao.nomeBanco, LinhaDaExecucao(contexto_.execucao));
    if (vImprimiEtiquetaErro_ == 1 && etapas_.ImpressaoErro)
        etapas_.ImpressaoErro(estado_, idLog, estado_.idioma_padrao != 0 ? estado_.idioma_padrao : ultimoIdioma_,
                              contexto_);
    Aguardando();
    ExecutaBotaoAtualizar();
}

} // namespace zelta::estacao
