#pragma once
// Step 12: separation lots and samples, for destinations that group a
// product's boxes into lots of limited weight. Refuses a box whose order is
// complete or must wait for another order, puts the box into the current
// lot or opens a new one, writes the box's weighing and lot into its
// pre-label and decides whether the box is a sample.
//
// Transactions: the whole decision runs in one transaction on the run's
// connection, under an advisory lock on the product and day (so stations
// sharing a lot take turns). A box that ends here with a coded error
// commits what it wrote (a sample, or a box the lot would not sample);
// ERROR_0021/0022 write nothing. A box that goes on leaves the transaction
// open in its result (LoteCaixa::transacaoRegistro) for the recording to
// commit with the entry, or to roll back with it.
#include "station/ciclo/EtapasCaixa.h"

namespace zelta::estacao {

class EtapaLote {
public:
    // Reads the box's order, product, pre-label, pieces, net weight, tare,
    // production day, line and the pre-label's company. A box whose
    // destination keeps no lots gets an empty result.
    Resultado<LoteCaixa> Executar(const CaixaVerificada &caixa, ContextoCiclo &contexto) const;
};

} // namespace zelta::estacao
