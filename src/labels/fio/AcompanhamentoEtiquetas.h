#pragma once
// What a requesting screen may show while a run of labels goes on: a
// progress gauge, a status text, its data sets refreshed after each label,
// and a confirmation panel after each printed one. Every call runs on the
// main thread; each does nothing unless the screen overrides it.
#include <QString>

namespace zelta::etiquetas {

class AcompanhamentoEtiquetas {
public:
    virtual ~AcompanhamentoEtiquetas() = default;

    virtual void textoStatus(const QString &) {}
    virtual void progressoMaximo(int) {}
    virtual void avancarProgresso() {}
    // The screen's data sets after a label. A failure of the pallet set is
    // reported to the operator (the run shows the message): return false.
    virtual void atualizarRastreabilidade() {}
    virtual void atualizarResumo() {}
    virtual bool atualizarPallet() { return true; }
    virtual void atualizarSaldoProducao() {}
    virtual void mostrarConfirmacao(bool) {}
};

} // namespace zelta::etiquetas
