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
// open in EstadoCaixa::transacaoRegistro for the recording to commit with
// the entry, or to roll back with it.
#include "station/ciclo/EtapaCiclo.h"

namespace zelta::estacao {

class EtapaLote : public EtapaCiclo {
public:
    // Reads numero_op, FSequencialProduto, FNumeroCaixa, FPecas,
    // Peso_Gravar (net), p_tara, data_producao, vLinhaProducao and
    // codigoEmpresaPreEtiqueta. Leaves idLoteSeparacao, caixaAmostra and,
    // for a box that goes on, transacaoRegistro.
    void Executar(EstadoCaixa &estado, ContextoCiclo &contexto) override;
};

} // namespace zelta::estacao
