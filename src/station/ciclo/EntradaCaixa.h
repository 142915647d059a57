#pragma once
// Where a box's data comes from: the conveyor's PLC, or a barcode reader and
// a scale. The cycle is the same from the PLC string on.
#include "station/ciclo/EstadoCaixa.h"

#include <QString>

namespace zelta::estacao {

class EntradaCaixa {
public:
    virtual ~EntradaCaixa() = default;

    // True when the PLC counts the pieces (pieces "00" are then an error).
    virtual bool LinhaComClp() const = 0;

    // Automation thread. Sleeps until a box is there or Parar(); returns its
    // PLC string, or empty: nothing (told to stop) or, with vERRO set, a
    // reading that failed. A reading may end with vERRO set and a string
    // (the error ending then logs it).
    virtual QString LerDadosEsteira(EstadoCaixa &estado) = 0;

    // Main thread, posted by the cycle: ready for the next box / busy with
    // one.
    virtual void Aguardando() = 0;
    virtual void Sincronizar() = 0;
    // The cycle tells, on its thread, that it posted one of those, and the
    // posted call tells, on the main thread, that it ran: a PLC's box seen
    // again while a word for it is still on its way is not a new box (the
    // PLC cannot have lowered its identifier for a "busy" it never got).
    virtual void PalavraPostada() {}
    virtual void PalavraEntregue() {}
    // Main thread: the PLC's confirmation item (lines with a PLC).
    virtual void EscreverConfirmacao(const QString &valor) = 0;

    // Any thread: wakes every wait at once; the run is ending.
    virtual void Parar() = 0;
    // Main thread: releases the devices (idempotent).
    virtual void DesconectarThread() = 0;
};

} // namespace zelta::estacao
