#pragma once
// What the cycle knows about the box in hand. Cleared before every box, so
// no box is judged or recorded with another box's values.
#include "core/Variant.h"
#include "station/core/Registro.h"

#include <QString>

namespace zelta::estacao {

struct EstadoCaixa {
    QString FRetorno;          // the PLC string
    QString FCodigoProduto;    // positions 1-9, without leading zeros
    QString FSequencialProduto;
    QString FNumeroCaixa;      // positions 10-19: the pre-label id
    QString FTemperatura;      // position 20, kept, not evaluated
    QString FTipoLinha;        // position 21, kept, not evaluated
    QString FPecas;            // positions 23-24
    QString FPeso;             // position 26 on, without its "g"
    QString FPesoUN;
    QString numero_op;
    QString vERRO;             // empty: no error so far

    double Peso_Gravar = 0;    // kilograms
    int vLinhaProducao = 0;    // the box's line (from its pre-label)
    double codigoEmpresaPreEtiqueta = 0;
    QString amostra;           // pre-label's sample flag
    Variant dataColetaAmostra;
    Registro linhaProducao;    // the box's Q_LinhaProducao row
    int vImprimiEtiquetaErroLinha = -1; // the box's line's error-label flag, when the reading found it

    QString Operacao, v_origem, Origem;
    double codigo_almoxarifado = 0;
    bool producao = false, reprocessa = false, reimpressao = false;

    Variant data_producao, data_impressa, data_Validade, data_abate; // null or a date
    double vIdLoteEntrada = 0;
    double vPesoPadraoReal = 0;
    double vIdProcesso = 0;

    bool temErro() const { return !vERRO.isEmpty(); }
    void definirErro(const QString &mensagem) {
        if (vERRO.isEmpty()) vERRO = mensagem;
    }

    // The per-box part of LimparVariaveisCiclo. The line's error-label flag
    // and weighing window belong to the run and survive.
    void Limpar() { *this = EstadoCaixa{}; }
};

} // namespace zelta::estacao
