#pragma once
// What each stage of a box's cycle learns, as the stage returns it: the
// fields of the PLC string, the pre-label and its line, the line's process,
// the order and product, the weights, the lot and the recording. A stage
// takes the earlier results it needs and returns its own; none writes into
// another's.
#include "core/Variant.h"
#include "db/Transacao.h"
#include "station/core/CodigosErro.h"
#include "station/core/Registro.h"

#include <QString>
#include <memory>

namespace zelta::estacao {

// A coded error ending the box: its number (0: none) and the log text.
struct ErroCaixa {
    int codigo = 0;
    QString texto;

    static ErroCaixa De(int codigo) { return {codigo, MensagemErro(codigo)}; }
    static ErroCaixa De(int codigo, const QString &texto) { return {codigo, texto}; }
    bool existe() const { return codigo != 0; }
};

// A stage's result, or the coded error that ends the box. On an error the
// value holds what the stage had learnt before it (the log row and the error
// label may read it).
template <class T>
struct Resultado {
    T valor{};
    ErroCaixa erro;

    Resultado() = default;
    Resultado(T v) : valor(std::move(v)) {}
    Resultado(T v, ErroCaixa e) : valor(std::move(v)), erro(std::move(e)) {}

    bool ok() const { return !erro.existe(); }
    static Resultado Falha(ErroCaixa e, T parcial = {}) { return Resultado(std::move(parcial), std::move(e)); }
};

// Weight and pieces (positions 20 on) of the PLC string.
struct PesoEPecas {
    QString FTemperatura; // position 20, kept, not evaluated
    QString FTipoLinha;   // position 21, kept, not evaluated
    QString FPecas;       // positions 23-24
    QString FPeso;        // position 26 on, without its "g"
    double Peso_Gravar = 0; // gross, in kilograms
};

// The box's pre-label and its line.
struct PreEtiquetaCaixa {
    int vLinhaProducao = 0; // 0 when the pre-label does not exist
    double codigoEmpresaPreEtiqueta = 0;
    QString amostra; // pre-label's sample flag
    Variant dataColetaAmostra;
    Registro linhaProducao;       // the box's Q_LinhaProducao row
    bool linhaConsultada = false; // the line was looked up (its row may be empty: not active)
    int imprimeEtiquetaErro = -1; // the line's error-label flag, when the line was found
};

// The box's process, origin and storage location, from its line.
struct ProcessoCaixa {
    QString Operacao, v_origem, Origem;
    double codigo_almoxarifado = 0; // 0: left for the order item to fill
    bool producao = false, reprocessa = false, reimpressao = false;
};

// Order and product (step 10).
struct OrdemProduto {
    // Q_Parametros of the company of the run's line, read for this box: the
    // day's start, movement type, tares and SIF change without a restart.
    Registro parametros;
    QString numero_op;
    double vIdTabelaPcP = 0; // the order the search found first (-1: none)
    Registro ordemProducao;  // the box's Q_OrdemProducao row: the order, its item and storage
    Registro detalhesProduto; // the box's Q_DetalhesProduto row (the label reads it too)
    QString FSequencialProduto;
    QString numero_lote, sexo; // of the order item
    double idioma_padrao = 0;
    bool itemResolvido = false; // idioma_padrao is the item's (0 included)
    Variant parametro_lote; // the item's own lot parameter; null when it has none
    double vIdProcesso = 0;
    double codigo_almoxarifado = 0; // the line's, else the order item's
    bool utilizaControlePC = false; // pieces checked against the raw material
    double peca_minima = 0, peca_maxima = 0, peso_maximo = 0, peso_minimo = 0;
    double tipo_movimento = 0;
    Variant data_producao, data_impressa, data_Validade, data_abate; // null or a date
    double p_data = 0;
};

// Every part of a box's tare.
struct TaraCaixa {
    double p_tara = 0;                  // the whole tare subtracted from the gross weight
    double peso_embalagem_externa = 0;  // outer packaging (the order's tare when it gives one)
    double tara_embalagem = 0;          // the order item's packaging tare
    double taraAgregada = 0;            // outer packaging when a plastic one is used, else 0 (the label's gross weight adds it)
    double peso_embalagem_agregado = 0; // the plastic packaging
    bool vUtilizaEmbalagemPlastica = false;
    double p_pesoCarretilha = 0, p_pesoGancheira = 0; // carcass trolley and hook
};

// Weights (step 11).
struct PesosCaixa {
    TaraCaixa tara;
    double Peso_Gravar = 0;     // net, or the standard weight; kilograms
    double vPesoPadraoReal = 0; // the measured net weight of a standard-weight box
    double pesopadraoMinimo = 0, pesopadraoMaximo = 0;
};

// Sample lot (step 12).
struct LoteCaixa {
    double idLoteSeparacao = 0;
    bool caixaAmostra = false;
    // Open while a box that joined a lot goes on to be recorded: its lot and
    // pre-label writes commit with the entry or not at all. The recording
    // takes it over; dropping the result rolls back one left behind.
    std::shared_ptr<db::Transacao> transacaoRegistro;
};

// Recording (step 13).
struct RegistroCaixa {
    double vIdLoteEntrada = 0; // 0 when nothing was recorded
    QString v_especieMovimento;
    QString numeroCaixa; // empty when none could be made
};

} // namespace zelta::estacao
