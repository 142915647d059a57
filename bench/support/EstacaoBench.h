#pragma once
// What the station benchmarks share: a run's context on one of the demo
// plant's lines as the window makes it, the event loop turned for a while,
// and a run stopped as the window stops it.
#include "station/montagem/MontagemExecucao.h"
#include "station/core/ExecucaoAutomacao.h"

namespace zelta::bench {

// The demo workstation's context on line idLinha: the line's row, its
// company's production parameters and the line's processes (as the window
// reads them on start), on "Data_Base".
estacao::ContextoExecucao contextoDemo(int idLinha);

// Turns the main thread's event loop for ms (the run's handshake writes and
// the devices' reads are posted to it).
void rodar(int ms);

// Stops the run as the window does and waits for its reported end (at once
// for a run that ended on its own); a run that does not end within 30 s ends
// the program with a message.
void parar(estacao::TThreadLeitura &t);

} // namespace zelta::bench
