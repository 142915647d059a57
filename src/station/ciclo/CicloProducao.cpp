#include "station/ciclo/CicloProducao.h"

#include "station/ciclo/DadosLinha.h"
#include "station/ciclo/DecomposicaoPlc.h"
#include "station/ciclo/RegistroLog.h"
#include "station/ciclo/VerificacaoPreEtiqueta.h"
#include "station/ciclo/Consulta.h"
#include "station/core/ConsultasRegistro.h"
#include "db/DatabaseError.h"

namespace zelta::estacao {
CicloProducao::CicloProducao(ContextoCiclo contexto, EntradaCaixa &entrada, std::shared_ptr<EtapasCaixa> etapas,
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
    e->PalavraPostada();
    postar_([e] {
        e->Aguardando();
        e->PalavraEntregue();
    });
}

void CicloProducao::Sincronizar() {
    EntradaCaixa *e = &entrada_;
    e->PalavraPostada();
    postar_([e] {
        e->Sincronizar();
        e->PalavraEntregue();
    });
}

void CicloProducao::ExecutaBotaoAtualizar() {
    if (contexto_.execucao.atualizar) contexto_.execucao.atualizar();
}

bool CicloProducao::esperavel(const std::exception &x) const {
    return esperaBanco_ && db::conexaoPerdida(x);
}

std::optional<RegistroCaixa> CicloProducao::entradaGravada(const QString &preEtiqueta) {
    bool ok = false;
    const qlonglong id = preEtiqueta.trimmed().toLongLong(&ok);
    if (!ok || id == 0) return std::nullopt;
    db::Query q = Consulta(contexto_.execucao.nomeBanco, sql::Q_EntradaDaPreEtiqueta);
    q.paramByName(QStringLiteral("id_pre_etiqueta")).setInteger(id);
    q.open();
    if (q.eof()) return std::nullopt;
    RegistroCaixa r;
    r.vIdLoteEntrada = q.fieldByName(QStringLiteral("ID_LOTE_ENTRADA")).value().toDouble();
    r.numeroCaixa = q.fieldByName(QStringLiteral("NUMERO_CAIXA")).asString();
    return r;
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
    for (;;) {
        try {
            // Lost during or after the recording's commit: the entry may be
            // there (the checks before the recording found none). Then the
            // box is recorded, with its success row, and goes on from after
            // the recording with its label, which the loss kept from
            // printing; running it again would only find it produced.
            if (verificarEntrada) {
                if (const auto registrada = entradaGravada(caixaEmRegistro_->FNumeroCaixa)) {
                    estado_ = caixaEmRegistro_->paraLog(registrada->vIdLoteEntrada);
                    const ErroCaixa etiqueta =
                        etapas_->ImprimirEtiquetaProducao(*caixaEmRegistro_, *registrada, contexto_);
                    Concluir();
                    if (etiqueta.existe()) Recusar(etiqueta);
                    return true;
                }
            }
            verificarEntrada = false;
            caixaEmRegistro_.reset();
            ProcessarCaixa();
            return true;
        } catch (const std::exception &x) {
            if (!esperavel(x)) throw;
            if (!verificarEntrada) verificarEntrada = caixaEmRegistro_.has_value();
            estado_ = lida;
            if (!esperaBanco_()) return false;
        }
    }
}

void CicloProducao::ProcessarCaixa() {
    EstadoCaixa &e = estado_;
    // A reading that failed and still handed its string is only logged.
    if (e.temErro()) return FinalizarComErro();
    CaixaVerificada c;
    c.FRetorno = e.FRetorno;

    // Step 4: the product code.
    const auto codigo = LerCodigoProduto(e.FRetorno);
    if (!codigo.ok()) return Recusar(codigo.erro);
    c.FCodigoProduto = codigo.valor;

    // The pre-label and its line.
    const auto numero = LerNumeroCaixa(e.FRetorno);
    e.FNumeroCaixa = numero.valor;
    if (!numero.ok()) return Recusar(numero.erro);
    c.FNumeroCaixa = numero.valor;
    auto preEtiqueta = VerificarPreEtiqueta(c.FNumeroCaixa, contexto_.execucao.nomeBanco);
    e.vLinhaProducao = preEtiqueta.valor.vLinhaProducao;
    if (preEtiqueta.valor.imprimeEtiquetaErro >= 0) vImprimiEtiquetaErro_ = preEtiqueta.valor.imprimeEtiquetaErro;
    if (preEtiqueta.valor.linhaConsultada) contexto_.ultimaLinhaProducao = preEtiqueta.valor.linhaProducao;
    if (!preEtiqueta.ok()) return Recusar(preEtiqueta.erro);
    c.preEtiqueta = std::move(preEtiqueta.valor);

    // Step 6: weight and pieces; the line's process and storage.
    auto lido = LerPesoEPecas(e.FRetorno, contexto_.linhaComClp);
    if (!lido.ok()) return Recusar(lido.erro);
    c.lido = std::move(lido.valor);
    c.processo = DadosDaLinha(c.preEtiqueta.linhaProducao, contexto_.execucao.processos);

    if (!etapas_) return Concluir();

    // Steps 10 to 12.
    auto ordem = etapas_->OrdemEProduto(c.FCodigoProduto, c.preEtiqueta, c.processo, contexto_);
    e.numero_op = ordem.valor.numero_op;
    e.data_producao = ordem.valor.data_producao;
    // A box's data are its own; only the error label falls back on the
    // language of the last item the run resolved, whatever it holds (an
    // item without one gives 0, which the label request turns into 14).
    if (ordem.valor.itemResolvido) ultimoIdioma_ = ordem.valor.idioma_padrao;
    if (!ordem.ok()) return Recusar(ordem.erro);
    c.ordem = std::move(ordem.valor);

    auto pesos = etapas_->Pesos(c.FCodigoProduto, c.lido, c.ordem, contexto_);
    if (!pesos.ok()) return Recusar(pesos.erro);
    c.pesos = std::move(pesos.valor);

    auto lote = etapas_->Lote(c, contexto_);
    if (!lote.ok()) return Recusar(lote.erro);

    // Step 13. From here a lost database may have left the box recorded.
    // The box is kept for that case.
    const CaixaVerificada &emRegistro = caixaEmRegistro_.emplace(std::move(c));
    const auto registro = etapas_->Registrar(emRegistro, std::move(lote.valor), contexto_);
    e.vIdLoteEntrada = registro.valor.vIdLoteEntrada;
    // A box that lost its pre-label to another record ends like any refused
    // box: one "ready" for it, from the error ending. A box whose label
    // failed is recorded, then ends with its error too.
    if (registro.ok() || registro.valor.vIdLoteEntrada > 0) {
        Concluir();
        if (registro.ok()) return;
    }
    Recusar(registro.erro);
}

void CicloProducao::Concluir() {
    Aguardando();
    ExecutaBotaoAtualizar();
}

void CicloProducao::Recusar(const ErroCaixa &erro) {
    estado_.definirErro(erro);
    FinalizarComErro();
}

void CicloProducao::FinalizarComErro() {
    const double idLog = GravarLinhaErro(estado_, contexto_.execucao.nomeBanco, LinhaDaExecucao(contexto_.execucao));
    if (vImprimiEtiquetaErro_ == 1 && etapas_) etapas_->ImprimirEtiquetaErro(idLog, ultimoIdioma_, contexto_);
    Concluir();
}

} // namespace zelta::estacao
