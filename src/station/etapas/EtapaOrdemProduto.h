#pragma once
// Step 10 of the cycle: the production order and item the box belongs to,
// the product's and item's details (limits, lot, language, dates, validity),
// the destination's piece control and the storage location the line left
// open. Everything it learns is its result; the unit itself keeps nothing
// between boxes.
#include "core/DateTime.h"
#include "station/ciclo/EtapasCaixa.h"

#include <QDate>
#include <QString>
#include <functional>

namespace zelta::estacao {

class EtapaOrdemProduto {
public:
    // "Now" for tests; empty: the plant clock read with the parameters.
    using Relogio = std::function<DateTime()>;
    explicit EtapaOrdemProduto(Relogio relogio = {});

    // CarregarProduto with the box's product code: ERROR_0006, ERROR_0016
    // (with the order number).
    Resultado<OrdemProduto> Executar(const QString &codigo, const PreEtiquetaCaixa &preEtiqueta,
                                     const ProcessoCaixa &processo, ContextoCiclo &contexto) const;

    // The two halves of CarregarProduto, as the cycle runs them.
    // Candidate orders and the box's order row (ordemProducao) added to `o`
    // (which carries the box's parameters); ERROR_0006 when there is none.
    // Lines of process "RE" search nothing.
    Resultado<OrdemProduto> BuscarOrdemProducao(OrdemProduto o, const QString &codigo, const PreEtiquetaCaixa &preEtiqueta,
                                                const ProcessoCaixa &processo, ContextoCiclo &contexto,
                                                const DateTime &agora) const;
    // The item of the order found (a failed search is passed on): its
    // state, the product's details, limits, dates, validity and piece
    // control.
    Resultado<OrdemProduto> CarregarItem(Resultado<OrdemProduto> encontrada, const QString &codigo,
                                         const PreEtiquetaCaixa &preEtiqueta, const ProcessoCaixa &processo,
                                         ContextoCiclo &contexto, const DateTime &agora) const;

private:
    Relogio relogio_;
};

// Q_Parametros of the company of the run's line, and the plant clock read
// with them.
Registro ParametrosDaEmpresa(ContextoCiclo &contexto, DateTime &agora);

// The production day of a moment: the day before when the time of day
// ("HH:MM") sorts before the company's start of day, else its own date.
QDate DiaProducao(const DateTime &agora, const QString &horaInicioDia);

// After an entry on a reader line: closes the box's item once its produced
// quantity (boxes for unit 'U', else kilograms) reaches the planned one.
// Runs on the caller's transaction when there is one.
void VerificaQuantidadeProduzida(const QString &codigo, const OrdemProduto &ordem, ContextoCiclo &contexto);

} // namespace zelta::estacao
