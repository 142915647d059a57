#pragma once
// Where a run of the automation is assembled, on the main thread, for the
// window's start: on a PLC line the OPC library, the tag names, the
// connection and the 34 items (set-up failures recorded as ERROR_9994..9996);
// on a reader-and-scale line the devices; on both the cycle's steps. The
// run itself (station/ciclo) only runs what it is handed.
#include "station/ciclo/ThreadLeitura.h"
#include "station/core/ExecucaoAutomacao.h"

namespace zelta::estacao {

class PerifericosEstacao;

// One run with the given steps. A reader line whose set-up aborts (no scale
// item, no serial port) raises Abortar after its message; database errors
// of the devices' set-up propagate.
std::shared_ptr<TThreadLeitura> MontarThreadLeitura(const ContextoExecucao &contexto, std::shared_ptr<EtapasCaixa> etapas);

// A reader line's run's devices (null on a PLC line).
PerifericosEstacao *PerifericosDe(const TThreadLeitura &execucao);

// The window's factory: one run per start, with this build's steps.
FabricaExecucao FabricaThreadLeitura();
FabricaExecucao FabricaThreadLeitura(std::shared_ptr<EtapasCaixa> etapas);

} // namespace zelta::estacao
