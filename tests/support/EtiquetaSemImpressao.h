#pragma once
// Labels as the station makes them (layout, data, thread), printed nowhere:
// for whole-run tests that look at rows and entries, not at the printer.
#include "labels/fio/GeraEtiquetaTesteira.h"
#include "station/etapas/EtiquetasEstacao.h"

#include <chrono>

namespace zelta::teste {

inline estacao::CriadorEtiqueta EtiquetaSemImpressao() {
    return [](const etiquetas::TEtiqueta &etq) {
        etiquetas::TGeraEtiquetaTesteira::Ligacoes l;
        l.pausaConfirmacao = std::chrono::milliseconds(0);
        l.imprimir = [](etiquetas::TGeraEtiquetaTesteira &t, bool) { return t.etiquetaImpressa = true; };
        return etiquetas::TGeraEtiquetaTesteira::CriarEtq(etq, false, l);
    };
}

} // namespace zelta::teste
