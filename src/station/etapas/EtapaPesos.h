#pragma once
// Pieces, tare, net weight, standard weight and weight limits of a box, and
// its pieces against what the raw material that entered production allows.
#include "station/ciclo/EtapasCaixa.h"

namespace zelta::estacao {

// Tare of the box from the product and order item of the order's product
// details (Q_Tara for the box's pieces `FPecas`) and, for a carcass without
// its own trolley or hook tare, the company's (the box's parameters). Without a product row the tare is 0.
TaraCaixa CalcularTara(const QString &FPecas, const OrdemProduto &ordem, db::Query &Q_Tara);

// The checks after the order and product are known, in this order: pieces
// below the item's minimum (ERROR_0011) or above its maximum (ERROR_0012; an
// item without a maximum takes no box with pieces), net weight (gross of
// `lido` minus the tare), then either the product's standard weight
// (ERROR_0015; the box is recorded with it and the measured net weight is
// kept in vPesoPadraoReal) or the weight limits (ERROR_0008, ERROR_0009),
// and, when the destination controls pieces, the pieces still available from
// the raw material (ERROR_0017).
Resultado<PesosCaixa> VerificarPecasEPeso(const QString &FCodigoProduto, const PesoEPecas &lido,
                                          const OrdemProduto &ordem, const TaraCaixa &tara,
                                          db::Query &Q_ValidarEtiqueta);

// Step 11: the tare first, then the checks.
class EtapaPesos {
public:
    Resultado<PesosCaixa> Executar(const QString &FCodigoProduto, const PesoEPecas &lido, const OrdemProduto &ordem,
                                   ContextoCiclo &contexto) const;
};

} // namespace zelta::estacao
