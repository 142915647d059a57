#pragma once
// Pieces, tare, net weight, standard weight and weight limits of a box, and
// its pieces against what the raw material that entered production allows.
#include "station/ciclo/EtapaCiclo.h"

namespace zelta::estacao {

// Every part of a box's tare; CalcularTara keeps the ones later steps read
// in the box's state.
struct TaraCaixa {
    double p_tara = 0;                  // the whole tare subtracted from the gross weight
    double peso_embalagem_externa = 0;  // outer packaging (the order's tare when it gives one)
    double tara_embalagem = 0;          // the order item's packaging tare
    double taraAgregada = 0;            // outer packaging when a plastic one is used, else 0
    double peso_embalagem_agregado = 0; // the plastic packaging
    bool vUtilizaEmbalagemPlastica = false;
    double p_pesoCarretilha = 0, p_pesoGancheira = 0; // carcass trolley and hook
};

// Tare of the box from the product and order item of estado.detalhesProduto
// (Q_Tara for the box's pieces) and, for a carcass without its own trolley
// or hook tare, the company's (`parametros`, a Q_Parametros row). Without a
// product row the tare is 0. Fills p_tara, peso_embalagem_externa,
// tara_embalagem and taraAgregada.
TaraCaixa CalcularTara(EstadoCaixa &estado, db::Query &Q_Tara, const Registro &parametros);

// The checks after the order and product are known, in this order, each
// only while the box has no error: pieces below the item's minimum
// (ERROR_0011) or above its maximum (ERROR_0012; an item without a maximum
// takes no box with pieces), net weight, then either the product's standard
// weight (ERROR_0015; the box is recorded with it and the measured net
// weight is kept in vPesoPadraoReal) or the weight limits (ERROR_0008,
// ERROR_0009), and, when the destination controls pieces, the pieces still
// available from the raw material (ERROR_0017). The tare is computed first.
class EtapaPesos : public EtapaCiclo {
public:
    void Executar(EstadoCaixa &estado, ContextoCiclo &contexto) override;
};

// The checks without the tare (p_tara as the box has it).
void VerificarPecasEPeso(EstadoCaixa &estado, db::Query &Q_ValidarEtiqueta);

} // namespace zelta::estacao
