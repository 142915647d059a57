#pragma once
// The box's process, origin and storage location, from its line.
#include "station/ciclo/ResultadosCaixa.h"

#include <vector>

namespace zelta::estacao {

// Operacao and v_origem from the line's process type; Origem "P" for "D",
// and "E", "M", "I", "T" as they are. The storage location is the first
// process's when above 0, else the line's production storage when set; else
// 0, left for the order item to fill.
ProcessoCaixa DadosDaLinha(const Registro &linhaProducao, const std::vector<Registro> &processos);

} // namespace zelta::estacao
