#include "station/ciclo/CicloProducao.h"

#include "station/ciclo/DadosLinha.h"
#include "station/ciclo/DecomposicaoPlc.h"
#include "station/ciclo/RegistroLog.h"
#include "station/ciclo/VerificacaoPreEtiqueta.h"

namespace zelta::estacao {

CicloProducao::CicloProducao(ContextoCiclo contexto, EntradaCaixa &entrada, EtapasCiclo etapas,
                             std::function<void(std::function<void()>)> postar, int imprimeEtiquetaErro)
    : contexto_(contexto), entrada_(entrada), etapas_(std::move(etapas)), postar_(std::move(postar)),
      vImprimiEtiquetaErro_(imprimeEtiquetaErro) {}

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

bool CicloProducao::Executar() {
    LimparVariaveisCiclo();
    EstadoCaixa &e = estado_;

    e.FRetorno = entrada_.LerDadosEsteira(e);
    if (e.linhaConsultada) contexto_.ultimaLinhaProducao = e.linhaProducao; // a reader line's reading looks it up
    // A reader line knows the box's line before the checks below.
    if (e.vImprimiEtiquetaErroLinha >= 0) vImprimiEtiquetaErro_ = e.vImprimiEtiquetaErroLinha;
    if (e.FRetorno.isEmpty()) {
        if (!e.temErro()) return false;
        FinalizarComErro();
        return true;
    }
    Sincronizar();
    ProcessarCaixa();
    return true;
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
