#include "labels/fio/GeraEtiquetaTesteira.h"

#include "core/ThreadPrincipal.h"
#include "core/ThreadsContadas.h"
#include "labels/fio/AcompanhamentoEtiquetas.h"
#include "labels/fio/ArquivoEtiquetas.h"
#include "labels/fio/TravaImpressao.h"
#include "labels/numero/NumeroCaixa.h"
#include "labels/saida/PortaImpressora.h"

#include <QDebug>
#include <algorithm>
#include <thread>

namespace zelta::etiquetas {

std::chrono::milliseconds PrazoExecucaoEtiquetas(int etiquetas, std::chrono::milliseconds pausa) {
    const std::chrono::milliseconds saida(ConfiguracaoSaidaAtual().tempoLimiteMs);
    return std::max(etiquetas, 1) * (2 * saida + pausa);
}

bool ExecucaoEtiquetas::processoTerminado() const {
    std::lock_guard l(m_);
    return terminado_;
}

bool ExecucaoEtiquetas::aguardar(std::chrono::milliseconds limite) const {
    std::unique_lock l(m_);
    return cv_.wait_for(l, limite, [this] { return terminado_; });
}

void ExecucaoEtiquetas::Terminar() { parar_.store(true); }

void ExecucaoEtiquetas::terminou() {
    {
        std::lock_guard l(m_);
        terminado_ = true;
    }
    cv_.notify_all();
}

TGeraEtiquetaTesteira::TGeraEtiquetaTesteira(const TEtiqueta &etq, Ligacoes ligacoes,
                                             std::shared_ptr<ExecucaoEtiquetas> execucao)
    : etiqueta_(etq), ligacoes_(std::move(ligacoes)), execucao_(std::move(execucao)) {
    dataBaseNameThread_ = etiqueta_.dataBaseName.trimmed();
    if (dataBaseNameThread_.isEmpty()) dataBaseNameThread_ = QStringLiteral("data_base");
    if (!ligacoes_.imprimir)
        ligacoes_.imprimir = [](TGeraEtiquetaTesteira &t, bool secundario) { return t.ImprimirLayout(secundario); };
    if (!ligacoes_.gerarNumero) ligacoes_.gerarNumero = GerarNumeroCaixa;
}

std::shared_ptr<ExecucaoEtiquetas> TGeraEtiquetaTesteira::CriarEtq(const TEtiqueta &etq, bool /*etqInterna*/,
                                                                  Ligacoes ligacoes) {
    auto execucao = std::make_shared<ExecucaoEtiquetas>();
    // The thread owns the run and frees it as it ends; when the thread
    // cannot be made the run is freed here, unrun.
    std::shared_ptr<TGeraEtiquetaTesteira> fio(new TGeraEtiquetaTesteira(etq, std::move(ligacoes), execucao));
    IniciarThreadContada([fio]() mutable {
        fio->Execute();
        fio.reset();
    });
    return execucao;
}

std::shared_ptr<ExecucaoEtiquetas> TGeraEtiquetaTesteira::CriarEtq(const TEtiqueta &etq, bool etqInterna) {
    return CriarEtq(etq, etqInterna, Ligacoes{});
}

void TGeraEtiquetaTesteira::NaThreadPrincipal(const std::function<void()> &f) { ExecutarNaThreadPrincipal(f); }

void TGeraEtiquetaTesteira::MostrarMensagem(const QString &texto, int tamanhoFonte, bool somErro) {
    mensagemSincronizada = texto;
    tamanhoFonteMsg = tamanhoFonte;
    disparaSomErro = somErro;
    if (!ligacoes_.mostrarMensagem) {
        qWarning().noquote() << "etiquetas:" << mensagemSincronizada.trimmed();
        return;
    }
    // The operator may take any time: no other run waits on the lock for
    // that, and a station that stopped waiting for this run prints on.
    const bool comTrava = trava_.owns_lock();
    if (comTrava) trava_.unlock();
    struct Retomar {
        std::unique_lock<std::mutex> &t;
        bool retomar;
        ~Retomar() {
            if (retomar) t.lock();
        }
    } retomar{trava_, comTrava};
    NaThreadPrincipal(
        [this] { ligacoes_.mostrarMensagem(mensagemSincronizada.trimmed(), tamanhoFonteMsg, disparaSomErro); });
}

void TGeraEtiquetaTesteira::ArquivarLabel(const ColetaEnvios &coleta) noexcept {
    if (!etiqueta_.arquivar || coleta.envios.empty()) return;
    QString erro;
    const DonoEtiqueta dono{etiqueta_.arquivoIdLoteEntrada, etiqueta_.arquivoIdLog, etiqueta_.numeroCaixa};
    try {
        if (ArquivarEnvios(dataBaseNameThread_, dono, coleta.envios, &erro)) return;
    } catch (...) {
        erro = QStringLiteral("falha inesperada");
    }
    // The box goes on; whoever keeps the archive learns from the log.
    qWarning().noquote() << "etiquetas: arquivo de etiquetas não gravado (caixa" << etiqueta_.numeroCaixa << "):" << erro;
    if (ligacoes_.arquivoFalhou) {
        try {
            ligacoes_.arquivoFalhou(erro);
        } catch (...) {
        }
    }
}

void TGeraEtiquetaTesteira::Execute() {
    // Runs to ports hold the printing lock for their whole length, but for
    // the operator's messages.
    trava_ = std::unique_lock<std::mutex>(TravaImpressao(), std::defer_lock);
    if (!etiqueta_.usaSpoolImpressora) trava_.lock();
    try {
        Etiquetas();
    } catch (const FimExecucaoEtiquetas &) {
        // The print step said so (and told the operator why).
    } catch (const std::exception &e) {
        // Nothing else catches on this thread: the run ends, as it would
        // with any failure that escapes a stage.
        qWarning().noquote() << "etiquetas: execução interrompida:" << QString::fromUtf8(e.what());
    } catch (...) {
        qWarning() << "etiquetas: execução interrompida";
    }
    if (trava_.owns_lock()) trava_.unlock();
    execucao_->terminou();
}

void TGeraEtiquetaTesteira::Etiquetas() {
    TEtiqueta &etq = etiqueta_;
    AcompanhamentoEtiquetas *a = etq.acompanhamento.get();
    // A hook that fails is ignored: the labels matter more than the screen.
    const auto gancho = [&](const std::function<void()> &f) {
        if (!a) return;
        try {
            NaThreadPrincipal(f);
        } catch (...) {
        }
    };

    etq.iteracaoEtiquetas = 0;
    // The status shows the count as asked, before zero becomes one.
    gancho([&] { a->textoStatus(QStringLiteral("Etiquetas : 1 de %1").arg(etq.qtdEtiquetas)); });
    if (etq.qtdEtiquetas <= 0) etq.qtdEtiquetas = 1;
    const int total = etq.qtdEtiquetas;
    gancho([&] { a->progressoMaximo(total); });

    for (int i = 0; i < total; ++i) {
        if (execucao_->terminacaoPedida()) break;
        ++etq.iteracaoEtiquetas;

        // The first label keeps the number its caller gave; each further
        // one is a box of its own.
        if (etq.numeroCaixa.toUpper() != QLatin1String("ISENTO") &&
            (etq.numeroCaixa.isEmpty() || etq.iteracaoEtiquetas > 1))
            etq.numeroCaixa = ligacoes_.gerarNumero(dataBaseNameThread_, etq.idLinhaProducao, &etq.codigoFabricaCodBar);

        validouEtq = true;
        etq.retornoValidacaoTesteira = true;
        if (etq.imprimeTesteira) {
            ColetaEnvios coleta;
            // Kept also when the print step ends the run: what went out went out.
            struct Arquivar {
                TGeraEtiquetaTesteira &t;
                ColetaEnvios &coleta;
                ~Arquivar() { t.ArquivarLabel(coleta); }
            } arquivar{*this, coleta};
            if (ligacoes_.imprimir(*this, false)) ligacoes_.imprimir(*this, true);
        }
        etq.retornoValidacaoTesteira = validouEtq;

        gancho([&] { a->avancarProgresso(); });
        gancho([&] {
            a->textoStatus(QStringLiteral("Etiquetas Impressas: %1 de %2").arg(etq.iteracaoEtiquetas).arg(total));
        });
        gancho([&] { a->atualizarRastreabilidade(); });
        gancho([&] { a->atualizarResumo(); });
        if (a) {
            bool pallet = true;
            try {
                NaThreadPrincipal([&] { pallet = a->atualizarPallet(); });
            } catch (...) {
                pallet = false;
            }
            if (!pallet) MostrarMensagem(QStringLiteral("Problemas com a impressão da Etiqueta Pallet!"), 20, true);
        }
        gancho([&] { a->atualizarSaldoProducao(); });

        if (validouEtq && (etiquetaImpressa || !etq.imprimeTesteira)) {
            gancho([&] { a->mostrarConfirmacao(true); });
            std::this_thread::sleep_for(ligacoes_.pausaConfirmacao);
            gancho([&] { a->mostrarConfirmacao(false); });
        } else {
            etq.retornoValidacaoTesteira = etiquetaImpressa;
        }
    }
}

} // namespace zelta::etiquetas
