#pragma once
// The box's process, origin and storage location, from its line.
#include "station/ciclo/EstadoCaixa.h"

#include <vector>

namespace zelta::estacao {

// Operacao and v_origem from the line's process type; Origem "P" for "D",
// and "E", "M", "I", "T" as they are.
void DefinirProcessoOrigem(EstadoCaixa &estado);

// The first process's storage location when above 0, else the line's
// production storage when set; else 0, left for the order item to fill.
void DefinirAlmoxarifado(EstadoCaixa &estado, const std::vector<Registro> &processos);

} // namespace zelta::estacao
