#include "station/ciclo/EntradaPlc.h"

#include "station/core/CodigosErro.h"

namespace zelta::estacao {

EntradaPlc::EntradaPlc(std::shared_ptr<LinkPlc> link) : link_(std::move(link)) {}

void EntradaPlc::cochilar(int ms) {
    std::unique_lock l(m_);
    cv_.wait_for(l, std::chrono::milliseconds(ms), [this] { return parar_.load(); });
}

QString EntradaPlc::LerDadosEsteira(EstadoCaixa &estado) {
    for (;;) {
        if (parado()) return {};
        if (esperarBaixa_) {
            // The box just handled raised the identifier; its lowering may
            // still be on its way from the PLC. Reading now would take the
            // same box again.
            esperarBaixa_ = false;
            if (link_->AguardarIdentificador(kEsperaBaixaMs) == LinkPlc::Espera::Cancelada) return {};
            continue;
        }
        const LinkPlc::ResultadoLeitura r = link_->LerStringPlc();
        switch (r.tipo) {
        case LinkPlc::Leitura::Texto:
            esperarBaixa_ = true;
            return r.texto;
        case LinkPlc::Leitura::ErroDados:
            esperarBaixa_ = true;
            estado.definirErro(MensagemErro(9997));
            return r.texto;
        case LinkPlc::Leitura::ErroIdentificador:
            if (parado()) return {};
            esperarBaixa_ = true;
            estado.definirErro(MensagemErro(9996));
            return {};
        case LinkPlc::Leitura::LinkFora:
        case LinkPlc::Leitura::Nada:
            // Sleep until the identifier changes (or the link is back and
            // delivers it again).
            switch (link_->AguardarIdentificador(kEsperaOciosaMs)) {
            case LinkPlc::Espera::Cancelada: return {};
            case LinkPlc::Espera::Falhou: cochilar(kEsperaBaixaMs); break;
            default: break;
            }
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
    {
        std::lock_guard l(m_);
        parar_ = true;
    }
    cv_.notify_all();
    link_->Cancelar();
}

void EntradaPlc::DesconectarThread() { link_->Desconectar(); }

} // namespace zelta::estacao
