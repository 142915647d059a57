#pragma once
// Step 13: records a box that passed every check. The entry
// (zelta_pcp.lote_entrada), the closing of its order item (reader lines)
// and the success row of the log are written in one transaction, together
// with the lot step's writes when the box joined a lot (the lot step hands
// its open transaction over in its result). The database allows one entry
// per pre-label: a box already recorded by another station, or sent again,
// rolls all of it back and ends with ERROR_0005. The box's order item is
// locked before the entry: an item closed since the order step rolls the
// box back with ERROR_0016, and the item's produced count is taken under
// that lock, so an item closes at exactly its plan whatever the number of
// stations. The production label follows the commit, outside the
// transaction.
#include "station/ciclo/EtapasCaixa.h"

namespace zelta::estacao {

// On its own it records the entry and the success row only: no box number,
// no order item closed, no label. The station's recording
// (EtapaRegistroEstacao) adds them.
class EtapaRegistro {
public:
    virtual ~EtapaRegistro() = default;

    // The entry id (0 when nothing was recorded), its kind of movement and
    // the box number. Raises, with nothing recorded, for a box without
    // validity date. An error with an entry id: recorded, its label failed.
    Resultado<RegistroCaixa> Executar(const CaixaVerificada &caixa, LoteCaixa lote, ContextoCiclo &contexto);

protected:
    // The box number; empty when none could be made, and recorded so. Runs
    // inside the transaction, so it must not leave a failed statement
    // behind (etiquetas::GerarNumeroCaixa's draw cannot fail in the server).
    virtual QString GerarNumeroCaixa(const CaixaVerificada &, ContextoCiclo &) { return {}; }
    // Closes the order item when its planned quantity is produced; called
    // on reader lines only, inside the transaction, after the entry.
    virtual void VerificaQuantidadeProduzida(const CaixaVerificada &, ContextoCiclo &) {}
    // The production label after the commit. A failure returns ERROR_9992
    // and writes its own row.
    virtual ErroCaixa ImprimirEtiquetaProducao(const CaixaVerificada &, const RegistroCaixa &, ContextoCiclo &) {
        return {};
    }
};

} // namespace zelta::estacao
