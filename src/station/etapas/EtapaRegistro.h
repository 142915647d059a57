#pragma once
// Step 13: records a box that passed every check. The entry
// (zelta_pcp.lote_entrada), the closing of its order item (reader lines)
// and the success row of the log are written in one transaction, together
// with the lot step's writes when the box joined a lot (the lot step leaves
// its transaction open in EstadoCaixa::transacaoRegistro). The database
// allows one entry per pre-label: a box already recorded by another
// station, or sent again, rolls all of it back and ends with ERROR_0005.
// The production label follows the commit, outside the transaction.
#include "station/ciclo/EtapaCiclo.h"

#include <functional>

namespace zelta::estacao {

class EtapaRegistro : public EtapaCiclo {
public:
    struct Passos {
        // The box number (GerarNumeroCaixa for the box's line); empty when
        // none could be made, and recorded so. Runs inside the transaction.
        std::function<QString(EstadoCaixa &, ContextoCiclo &)> gerarNumeroCaixa;
        // Closes the order item when its planned quantity is produced
        // (VerificaQuantidadeProduzida); called on reader lines only, inside
        // the transaction, after the entry.
        std::function<void(EstadoCaixa &, ContextoCiclo &)> verificaQuantidadeProduzida;
        // The production label with one copy and the box number, after the
        // commit. A failure sets ERROR_9992 and writes its own row.
        std::function<void(EstadoCaixa &, ContextoCiclo &, const QString &numeroCaixa)> imprimirEtiquetaProducao;
    };

    EtapaRegistro() = default;
    explicit EtapaRegistro(Passos passos) : passos_(std::move(passos)) {}

    // Reads the box's fields of steps 1 to 12 (see Executar). Leaves
    // vIdLoteEntrada (0 when nothing was recorded) and v_especieMovimento.
    // Raises, with nothing recorded, for a box without validity date.
    void Executar(EstadoCaixa &estado, ContextoCiclo &contexto) override;

private:
    Passos passos_;
};

} // namespace zelta::estacao
