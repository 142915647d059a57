#include "station/ciclo/EntradaPlc.h"

#include "station/core/CodigosErro.h"

#include <chrono>

namespace zelta::estacao {
namespace {

using Relogio = std::chrono::steady_clock;

int msAte(Relogio::time_point t) {
    return int(std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(t - Relogio::now()).count()));
}

} // namespace

EntradaPlc::EntradaPlc(std::shared_ptr<LinkPlc> link) : link_(std::move(link)) {}

bool EntradaPlc::aguardarMudancaOciosa() {
    switch (link_->AguardarMudanca(kEsperaOciosaMs)) {
    case LinkPlc::Espera::Cancelada: return true;
    case LinkPlc::Espera::Falhou: cochilar(kEsperaBaixaMs); break;
    default: break;
    }
    return false;
}

QString EntradaPlc::LerDadosEsteira(EstadoCaixa &estado) {
    // The subscription only says that something changed; what the PLC holds
    // is read from the server, identifier and data in one request, so a
    // data item the server reports late is never taken for the box's.
    for (;;) {
        if (parado()) return {};
        // A "ready" or "busy" lost while the PLC's server was down is said
        // again first: the PLC waits for it as long as we wait for a box.
        link_->RepetirConfirmacao();
        if (Relogio::now() < pausaAte_) {
            // After a box (or a failed reading) the same raise is read again
            // only when something changes or the pause is over.
            const LinkPlc::Espera e = link_->AguardarMudanca(msAte(pausaAte_));
            if (e == LinkPlc::Espera::Cancelada) return {};
            if (e == LinkPlc::Espera::Falhou) cochilar(msAte(pausaAte_));
        }
        const LinkPlc::ResultadoLeitura r = link_->LerStringPlc(true);
        if (r.tipo != LinkPlc::Leitura::LinkFora) falhasSeguidas_ = 0;
        switch (r.tipo) {
        case LinkPlc::Leitura::Texto:
            if (r.texto.isEmpty()) {
                // Identifier up, every data item empty: no box and no error.
                // The PLC is waited for again, as while its identifier is down.
                leiturasVazias_.fetch_add(1);
                if (aguardarMudancaOciosa()) return {};
                continue;
            }
            if (r.texto == ultimaCaixa_) {
                if (Relogio::now() < pausaAte_) continue; // not lowered yet
                // Our "busy" for it has not reached the PLC: the raise is
                // still that box's, however long the main thread takes.
                if (palavrasACaminho_.load() > 0) {
                    pausaAte_ = Relogio::now() + std::chrono::milliseconds(kEsperaBaixaMs);
                    continue;
                }
                // The PLC's server went away since we took it: its "busy"
                // may have gone with it, and the PLC holds the box up
                // waiting for it. The box is done; it gets its "busy" and
                // "ready" again (once), not a second outcome.
                if (!fimRepetido_ && (linkCaiu_ || link_->Reconexoes() != sessaoCaixa_)) {
                    fimRepetido_ = true;
                    link_->RepetirFimDeCaixa();
                    pausaAte_ = Relogio::now() + std::chrono::milliseconds(kEsperaBaixaMs);
                    continue;
                }
            }
            ultimaCaixa_ = r.texto;
            sessaoCaixa_ = link_->Reconexoes();
            linkCaiu_ = fimRepetido_ = false;
            pausaAte_ = Relogio::now() + std::chrono::milliseconds(kEsperaBaixaMs);
            return r.texto;
        case LinkPlc::Leitura::ErroDados:
            pausaAte_ = Relogio::now() + std::chrono::milliseconds(kEsperaBaixaMs);
            estado.definirErro(9997);
            return r.texto;
        case LinkPlc::Leitura::ErroIdentificador:
            if (parado()) return {};
            pausaAte_ = Relogio::now() + std::chrono::milliseconds(kEsperaBaixaMs);
            estado.definirErro(9996);
            return {};
        case LinkPlc::Leitura::LinkFora:
            if (parado()) return {};
            if (link_->NoAr()) {
                // The link looks up but the request failed: a server going
                // down, or one that keeps failing reads.
                if (++falhasSeguidas_ >= kFalhasAteErro) {
                    falhasSeguidas_ = 0;
                    pausaAte_ = Relogio::now() + std::chrono::milliseconds(kEsperaBaixaMs);
                    estado.definirErro(9996);
                    return {};
                }
                cochilar(kPausaFalhaMs);
                break;
            }
            // The link is being repaired (the wait sleeps until it is
            // back). Whether the PLC still holds the last box up is seen
            // once it is back.
            linkCaiu_ = true;
            pausaAte_ = {};
            if (aguardarMudancaOciosa()) return {};
            break;
        case LinkPlc::Leitura::Nada:
            // The identifier is down: the next box is new whatever its
            // string.
            ultimaCaixa_.clear();
            pausaAte_ = {};
            if (aguardarMudancaOciosa()) return {};
            break;
        }
    }
}

void EntradaPlc::Aguardando() { link_->EscreverTagOPC(LinkPlc::kCanalConfirmacao, QStringLiteral("1")); }

void EntradaPlc::Sincronizar() { link_->EscreverTagOPC(LinkPlc::kCanalConfirmacao, QStringLiteral("0")); }

void EntradaPlc::EscreverConfirmacao(const QString &valor) {
    link_->EscreverTagOPC(LinkPlc::kCanalConfirmacao, valor);
}

void EntradaPlc::Parar() {
    parada_.pedir();
    link_->Cancelar();
}

void EntradaPlc::DesconectarThread() { link_->Desconectar(); }

} // namespace zelta::estacao
