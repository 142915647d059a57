#pragma once
// What the box's log row says about it: what the input read (the PLC
// string, and on a reader line the pre-label and its line), then what the
// cycle learns from the stages' results as they return. Cleared before every
// box, so no box is logged with another box's values. The stages themselves
// read and return their own results (ResultadosCaixa.h).
#include "core/Variant.h"
#include "station/ciclo/ResultadosCaixa.h"
#include "station/core/CodigosErro.h"
#include "station/core/Registro.h"

#include <QString>

namespace zelta::estacao {

struct EstadoCaixa {
    QString FRetorno;     // the PLC string
    QString FNumeroCaixa; // positions 10-19: the pre-label id
    int vLinhaProducao = 0; // the box's line (from its pre-label)
    Registro linhaProducao; // the box's Q_LinhaProducao row
    bool linhaConsultada = false; // the line was looked up (its row may be empty: not active)
    int vImprimiEtiquetaErroLinha = -1; // the box's line's error-label flag, when the reading found it
    // The box's coded error: its number (0: none so far) and the log text.
    int codigoErro = 0;
    QString vERRO;

    // From the order and the recording, for the log row.
    QString numero_op;
    Variant data_producao;
    double vIdLoteEntrada = 0;

    bool temErro() const { return codigoErro != 0; }
    // The first error of a box is its error; later ones are ignored.
    void definirErro(int codigo) { definirErro(codigo, MensagemErro(codigo)); }
    // With a text of its own (the code's text and a detail).
    void definirErro(int codigo, const QString &mensagem) {
        if (codigoErro != 0) return;
        codigoErro = codigo;
        vERRO = mensagem;
    }
    void definirErro(const ErroCaixa &erro) {
        if (erro.existe()) definirErro(erro.codigo, erro.texto);
    }

    void Limpar() { *this = EstadoCaixa{}; }
};

} // namespace zelta::estacao
