#pragma once
// What the cycle knows about the box in hand. Cleared before every box, so
// no box is judged or recorded with another box's values.
#include "core/Variant.h"
#include "db/Transacao.h"
#include "station/core/CodigosErro.h"
#include "station/core/Registro.h"

#include <QString>
#include <memory>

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
    // The box's coded error: its number (0: none so far) and the log text.
    int codigoErro = 0;
    QString vERRO;

    double Peso_Gravar = 0;    // kilograms
    int vLinhaProducao = 0;    // the box's line (from its pre-label)
    double codigoEmpresaPreEtiqueta = 0;
    QString amostra;           // pre-label's sample flag
    Variant dataColetaAmostra;
    Registro linhaProducao;    // the box's Q_LinhaProducao row
    bool linhaConsultada = false; // the line was looked up (its row may be empty: not active)
    int vImprimiEtiquetaErroLinha = -1; // the box's line's error-label flag, when the reading found it

    QString Operacao, v_origem, Origem;
    double codigo_almoxarifado = 0;
    bool producao = false, reprocessa = false, reimpressao = false;

    Variant data_producao, data_impressa, data_Validade, data_abate; // null or a date
    double vIdLoteEntrada = 0;
    double vPesoPadraoReal = 0;
    double vIdProcesso = 0;

    // Order and product (step 10).
    Registro detalhesProduto;      // the box's Q_DetalhesProduto row (the label reads it too)
    QString numero_lote, sexo;     // of the order item
    double idioma_padrao = 0;
    double vIdTabelaPcP = 0;       // the order the search found first (-1: none)
    Variant parametro_lote;        // the item's own lot parameter; null when it has none
    double peso_embalagem_externa = 0, tara_embalagem = 0;
    double tipo_movimento = 0;
    QString v_especieMovimento;
    bool utilizaControlePC = false; // pieces checked against the raw material
    Registro ordemProducao;        // the box's Q_OrdemProducao row: the order, its item (the tare reads it) and storage
    // Limits and tare (steps 10, 11).
    double peca_minima = 0, peca_maxima = 0, peso_maximo = 0, peso_minimo = 0;
    double pesopadraoMinimo = 0, pesopadraoMaximo = 0;
    double p_tara = 0, p_data = 0;
    double taraAgregada = 0;       // outer packaging when a plastic one is used (the label's gross weight adds it)
    // Sample lot (step 12).
    double idLoteSeparacao = 0;
    bool caixaAmostra = false;
    // Open while a box that joined a lot goes on to be recorded: its lot and
    // pre-label writes commit with the entry or not at all. The recording
    // takes it over; clearing the box rolls back one left behind.
    std::shared_ptr<db::Transacao> transacaoRegistro;

    bool temErro() const { return codigoErro != 0; }
    // The first error of a box is its error; later ones are ignored.
    void definirErro(int codigo) { definirErro(codigo, MensagemErro(codigo)); }
    // With a text of its own (the code's text and a detail).
    void definirErro(int codigo, const QString &mensagem) {
        if (codigoErro != 0) return;
        codigoErro = codigo;
        vERRO = mensagem;
    }

    // The per-box part of LimparVariaveisCiclo. The line's error-label flag
    // and weighing window belong to the run and survive.
    void Limpar() { *this = EstadoCaixa{}; }
};

} // namespace zelta::estacao
