#pragma once
// (stub: filled by its own change)
#include "station/ciclo/EtapaCiclo.h"

namespace zelta::estacao {

class EtapaPesos : public EtapaCiclo {
public:
    void Executar(EstadoCaixa &estado, ContextoCiclo &contexto) override;
};

} // namespace zelta::estacao
